// Banner of the main layout that warns about stored videos and clips close to
// deletion, and renews them all in one go.
import { useCallback, useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { TriangleAlert } from 'lucide-react';
import { mediaExpiry, type ExpiringMedia } from './api';
import { fr } from './texts';
import { useAuthStore } from '../shell/stores/auth';
import { parseServerTime } from './stores/notifications';
import { showToast } from '../shell/toasts';
import { usePolling } from '../shell/usePolling';
import './expiringMediaBanner.css';

export const EXPIRING_POLL_MS = 300_000;
const DAY_MS = 86_400_000;
const texts = fr.expiringMedia;

/** What the banner's count reads of an item: whether it expired and the end
 *  of its grace (a server date, or a time in milliseconds). */
type Expiry = Pick<ExpiringMedia, 'expired'> & { grace_until: string | number | null };

export function daysLeft(graceUntil: Expiry['grace_until'], now: number): number {
  return Math.max(0, Math.ceil((parseServerTime(graceUntil, now) - now) / DAY_MS));
}

/** What the banner says: expired items with the shortest delay, else the
 *  count of items about to expire. */
export function expirySummary(items: Expiry[], now: number): { expired: number; days: number } | { soon: number } {
  const expired = items.filter((m) => m.expired);
  if (expired.length === 0) return { soon: items.length };
  return { expired: expired.length, days: Math.min(...expired.map((m) => daysLeft(m.grace_until, now))) };
}

export function ExpiringMediaBanner() {
  const { t } = useTranslation();
  const token = useAuthStore((s) => s.token);
  const [items, setItems] = useState<ExpiringMedia[]>([]);
  const [renewing, setRenewing] = useState(false);
  // Answers for an earlier session (or an earlier load) are dropped.
  const generation = useRef(0);

  const load = useCallback(async () => {
    if (!token) return;
    const mine = ++generation.current;
    try {
      const list = await mediaExpiry.list();
      if (mine === generation.current) setItems(list);
    } catch {
      /* the previous list stays */
    }
  }, [token]);

  useEffect(() => {
    generation.current++;
    setItems([]);
    void load();
  }, [load]);
  usePolling(load, EXPIRING_POLL_MS, !!token);

  if (!token || items.length === 0) return null;

  const summary = expirySummary(items, Date.now());
  const headline =
    'expired' in summary
      ? t('expiringMedia.expired', texts.expired, { n: summary.expired, days: summary.days })
      : t('expiringMedia.soon', texts.soon, { n: summary.soon });

  const renewAll = async () => {
    if (renewing) return;
    setRenewing(true);
    let ok = 0;
    let failed = 0;
    // One after the other, each answer counted as it comes.
    for (const m of items) {
      try {
        await mediaExpiry.renew(m.kind, m.id);
        ok++;
      } catch {
        failed++;
      }
    }
    await load();
    setRenewing(false);
    if (failed === 0) showToast({ variant: 'success', title: t('expiringMedia.renewed', texts.renewed), description: t('expiringMedia.renewedBody', texts.renewedBody, { n: ok }) });
    else showToast({ variant: 'danger', title: t('expiringMedia.partial', texts.partial), description: t('expiringMedia.partialBody', texts.partialBody, { ok, failed }) });
  };

  return (
    <div className="qzn-expiring-banner" role="status" data-testid="expiring-media-banner">
      <TriangleAlert size={16} aria-hidden />
      <div>
        <strong>{headline}</strong>
        <p>{t('expiringMedia.warning', texts.warning)}</p>
      </div>
      <button type="button" className="qzn-btn qzn-btn-secondary qzn-btn-sm" disabled={renewing} onClick={() => void renewAll()}>
        {renewing ? t('expiringMedia.renewing', texts.renewing) : t('expiringMedia.renewAll', texts.renewAll)}
      </button>
    </div>
  );
}
