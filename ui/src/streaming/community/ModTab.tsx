// The streamer's tab of the viewer shell: who is watching, with marks kept
// on this screen only (a mute for five minutes, a ban) and the counters, and
// gems to award to a viewer.
import { useEffect, useReducer, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Gem, RefreshCw, RotateCcw } from 'lucide-react';
import { Button } from '../../shell/kit';
import { GemsDialog } from './GemsDialog';
import './community.css';

export interface ModTabViewer {
  /** The viewer's socket on the signalling server, when known. */
  socketId?: string;
  userId: number | string | null;
  name: string;
  role?: string;
}

export interface ModTabProps {
  viewers: ModTabViewer[];
  streamerUserId: number | string;
  streamId: string;
  /** Asks the signalling server for the viewer list again. */
  onRefresh?: () => void;
}

/** How long a local mute lasts. */
export const MUTE_MS = 5 * 60_000;

const keyOf = (v: ModTabViewer) => String(v.userId ?? v.socketId ?? v.name.toLowerCase());

export function ModTab({ viewers, streamerUserId, streamId, onRefresh }: ModTabProps) {
  const { t } = useTranslation();
  const [muted, setMuted] = useState<Record<string, number>>({});
  const [banned, setBanned] = useState<Set<string>>(() => new Set());
  const [award, setAward] = useState<ModTabViewer | null>(null);
  const [ticks, tick] = useReducer((n: number) => n + 1, 0);
  // The marks come off by themselves when their five minutes are over.
  useEffect(() => {
    const ends = Object.values(muted).filter((at) => at > Date.now());
    if (!ends.length) return;
    const timer = setTimeout(tick, Math.min(...ends) - Date.now() + 10);
    return () => clearTimeout(timer);
  }, [muted, ticks]);
  const now = Date.now();
  const isMuted = (k: string) => (muted[k] ?? 0) > now;
  const keys = viewers.map(keyOf);
  const mutedCount = keys.filter(isMuted).length;
  const bannedCount = keys.filter((k) => banned.has(k)).length;

  const toggleMute = (k: string) =>
    setMuted((m) => {
      const next = { ...m };
      if ((next[k] ?? 0) > Date.now()) delete next[k];
      else next[k] = Date.now() + MUTE_MS;
      return next;
    });
  const toggleBan = (k: string) =>
    setBanned((b) => {
      const next = new Set(b);
      if (next.has(k)) next.delete(k);
      else next.add(k);
      return next;
    });

  return (
    <section className="qzn-modtab" data-testid="mod-tab">
      <div className="qzn-modtab-counters">
        <span data-testid="mod-count-online">{t('streaming.community.modTab.online', 'Connectés')} <strong>{viewers.length}</strong></span>
        <span data-testid="mod-count-muted">{t('streaming.community.modTab.muted', 'Mutés')} <strong>{mutedCount}</strong></span>
        <span data-testid="mod-count-banned">{t('streaming.community.modTab.banned', 'Bannis')} <strong>{bannedCount}</strong></span>
        {onRefresh && <Button size="sm" variant="ghost" leftIcon={<RefreshCw size={14} />} onClick={onRefresh}>{t('streaming.community.mod.refresh', 'Rafraîchir')}</Button>}
        <Button size="sm" variant="ghost" leftIcon={<RotateCcw size={14} />} onClick={() => { setMuted({}); setBanned(new Set()); }} data-testid="mod-reset">
          {t('streaming.community.modTab.reset', 'Reset')}
        </Button>
      </div>
      {viewers.length === 0 && <p className="qzn-modpanel-note">{t('streaming.community.modTab.empty', 'Aucun spectateur pour le moment.')}</p>}
      <ul className="qzn-modpanel-list">
        {viewers.map((v, i) => {
          const k = keys[i]!;
          const m = isMuted(k);
          const b = banned.has(k);
          return (
            <li key={`${k}-${i}`} data-testid="mod-viewer" data-viewer={v.name}>
              <span className="qzn-modpanel-grow">
                <strong>{v.name}</strong>
                {m && <small>{t('streaming.community.modTab.muteFor', 'timeout 5 min')}</small>}
              </span>
              <Button size="sm" variant={m ? 'secondary' : 'ghost'} aria-pressed={m} onClick={() => toggleMute(k)} data-testid="mod-mute">
                {m ? t('streaming.community.modTab.isMuted', 'Muté') : t('streaming.community.modTab.mute', 'Mute')}
              </Button>
              <Button size="sm" variant={b ? 'danger' : 'ghost'} aria-pressed={b} onClick={() => toggleBan(k)} data-testid="mod-ban">
                {b ? t('streaming.community.modTab.isBanned', 'Banni') : t('streaming.community.modTab.ban', 'Ban')}
              </Button>
              <Button size="sm" variant="secondary" leftIcon={<Gem size={14} />} disabled={v.userId === null || v.userId === ''} onClick={() => setAward(v)} data-testid="mod-gems">
                {t('streaming.community.modTab.gems', 'Gems')}
              </Button>
            </li>
          );
        })}
      </ul>
      {award && <GemsDialog mode="award" streamerUserId={streamerUserId} targetUserId={award.userId} targetName={award.name} streamId={streamId} onClose={() => setAward(null)} />}
    </section>
  );
}
