// The product's QR codes: the image with the logo in its centre, the share
// dialog of an owned entity and the journal's share dialog.
import { useEffect, useState } from 'react';
import QRCode from 'qrcode';
import { errorText } from '../../shell/bridge';
import { Button, Dialog, Spinner } from '../../shell/kit';
import { useAuthStore } from '../../shell/stores/auth';
import { showToast } from '../../shell/toasts';
import type { JournalQrLink, QrLink } from '../../generated/social.records';
import { journals as journalsApi, qrApi } from '../api';
import { entityQrLink, journalQrLink, QR_ENTITY_FR, type QrEntityType } from './qr';
import { useJournalTexts } from './texts';

// The image format the code is saved in, named as it is everywhere.
const PNG_FORMAT = 'PNG';

const DARK = '#0f172a';

/** The code drawn at twice its display size, the logo on a white tile. */
export function Qu3nzoQrImage({ value, size = 240 }: { value: string; size?: number }) {
  const tj = useJournalTexts();
  const [src, setSrc] = useState<string | null>(null);
  const [failed, setFailed] = useState(false);
  useEffect(() => {
    let live = true;
    QRCode.toDataURL(value, { errorCorrectionLevel: 'H', margin: 1, width: size * 2, color: { dark: DARK, light: '#ffffff' } }).then(
      (url) => live && (setSrc(url), setFailed(false)),
      () => live && setFailed(true),
    );
    return () => {
      live = false;
    };
  }, [value, size]);
  if (failed) return <div className="qzn-qr-missing" style={{ width: size, height: size }}>{tj('qr.unavailable')}</div>;
  return (
    <div className="qzn-qr-image" style={{ width: size, height: size }} data-testid="qr-image" data-value={value}>
      {src ? <img src={src} alt={value} width={size} height={size} /> : <Spinner />}
      <span className="qzn-qr-logo" style={{ width: size * 0.24, height: size * 0.24 }}>
        <img src="/qu3nzo.png" alt="" style={{ width: size * 0.19, height: size * 0.19 }} />
      </span>
    </div>
  );
}

function download(href: string, name: string) {
  const a = document.createElement('a');
  a.href = href;
  a.download = name;
  a.click();
}

function useCopy() {
  const tj = useJournalTexts();
  const [copied, setCopied] = useState(false);
  const copy = (link: string) => {
    const done = navigator.clipboard?.writeText(link);
    if (!done) return showToast({ variant: 'danger', title: tj('qr.copyFailed'), userError: true });
    done.then(
      () => {
        setCopied(true);
        showToast({ variant: 'success', title: tj('qr.copied'), description: link });
        setTimeout(() => setCopied(false), 1500);
      },
      () => showToast({ variant: 'danger', title: tj('qr.copyFailed'), userError: true }),
    );
  };
  return { copied, copy };
}

interface Link { token: string; scans: number }
const readLink = (v: QrLink | JournalQrLink): Link => ({ token: v.token, scans: v.scan_count });

/** The link a dialog shows, asked for each time it opens (signed in only). */
function useQrLink(open: boolean, fetch: () => Promise<QrLink | JournalQrLink>, deps: unknown[]) {
  const tj = useJournalTexts();
  const token = useAuthStore((s) => s.token);
  const [link, setLink] = useState<Link | null>(null);
  const [error, setError] = useState<string | null>(null);
  useEffect(() => {
    if (!open) return;
    setLink(null);
    setError(null);
    if (!token) return setError(tj('qr.signIn'));
    let live = true;
    fetch().then(
      (v) => live && setLink(readLink(v)),
      (e) => live && setError(errorText(e) || tj('qr.unavailable')),
    );
    return () => {
      live = false;
    };
  }, [open, token, ...deps]);
  return { link, setLink, error };
}

function LinkDetails({ link, text, copied, onCopy }: { link: Link; text: string; copied: boolean; onCopy: () => void }) {
  const tj = useJournalTexts();
  return (
    <>
      <p className="qzn-qr-link">
        <code data-testid="qr-link">{text}</code>
        <Button size="sm" variant="secondary" onClick={onCopy}>{copied ? tj('qr.copiedShort') : tj('qr.copy')}</Button>
      </p>
      <p className="qzn-qr-meta">
        <span data-testid="qr-scans">{tj('qr.scans', { count: link.scans })}</span>
        <span>{tj('qr.token', { token: link.token })}</span>
      </p>
    </>
  );
}

/** "QR profil", "QR groupe"…: the entity's link, its scans and its PNG. */
export function EntityQrDialog({ open, onClose, entityType, entityId, title, canManage = true }: {
  open: boolean; onClose: () => void; entityType: QrEntityType; entityId: string; title: string; canManage?: boolean;
}) {
  const tj = useJournalTexts();
  const { link, setLink, error } = useQrLink(open, () => qrApi.getOrCreate(entityType, entityId, title || null), [entityType, entityId]);
  const { copied, copy } = useCopy();
  const text = link ? entityQrLink(link.token) : '';
  const png = () => {
    if (!link) return;
    QRCode.toDataURL(text, { errorCorrectionLevel: 'H', margin: 2, width: 512, color: { dark: DARK, light: '#ffffff' } }).then(
      (url) => download(url, `qu3nzo-${entityType}-${link.token}.png`),
      () => showToast({ variant: 'danger', title: tj('qr.pngFailed') }),
    );
  };
  const regenerate = () =>
    qrApi.regenerate(entityType, entityId, title || null).then(
      (v) => {
        setLink(readLink(v));
        showToast({ variant: 'success', title: tj('qr.regenerated'), description: tj('qr.regeneratedHint') });
      },
      (e) => showToast({ variant: 'danger', title: tj('qr.regenerateFailed'), description: errorText(e) }),
    );
  return (
    <Dialog open={open} onClose={onClose} title={tj('entityKinds.title', { defaultValue: 'QR {{kind}}', kind: tj(`entityKinds.${entityType}`, { defaultValue: QR_ENTITY_FR[entityType] }) })} description={title} size="sm">
      <div className="qzn-qr-dialog" data-testid="entity-qr-dialog">
        {error && <p className="qzn-qr-error" role="alert">{error}</p>}
        {!error && !link && <Spinner />}
        {link && (
          <>
            <Qu3nzoQrImage value={text} />
            <LinkDetails link={link} text={text} copied={copied} onCopy={() => copy(text)} />
            <div className="qzn-qr-actions">
              <Button size="sm" variant="secondary" onClick={png}>{PNG_FORMAT}</Button>
              {canManage && <Button size="sm" variant="ghost" onClick={regenerate} data-testid="qr-regenerate">{tj('qr.regenerate')}</Button>}
            </div>
          </>
        )}
      </div>
    </Dialog>
  );
}

/** "Partager le journal": the journal's own QR token, drawn as SVG. */
export function JournalQrDialog({ open, onClose, slug, title, coverUrl }: { open: boolean; onClose: () => void; slug: string; title: string; coverUrl: string | null }) {
  const tj = useJournalTexts();
  const { link, error } = useQrLink(open, () => journalsApi.qr(slug, title, coverUrl || null), [slug, title, coverUrl]);
  const [svg, setSvg] = useState<string | null>(null);
  const { copied, copy } = useCopy();
  const text = link ? journalQrLink(link.token) : '';
  useEffect(() => {
    if (!text) return setSvg(null);
    QRCode.toString(text, { type: 'svg', errorCorrectionLevel: 'M', margin: 1, color: { dark: DARK, light: '#ffffff' } }).then(setSvg, () => setSvg(null));
  }, [text]);
  const png = () =>
    QRCode.toDataURL(text, { errorCorrectionLevel: 'M', margin: 1, width: 512, color: { dark: DARK, light: '#ffffff' } }).then(
      (url) => download(url, `qu3nzo-journal-${slug}.png`),
      () => showToast({ variant: 'danger', title: tj('qr.pngFailed') }),
    );
  return (
    <Dialog open={open} onClose={onClose} title={tj('qr.journalTitle')} description={title} size="sm">
      <div className="qzn-qr-dialog" data-testid="journal-qr-dialog">
        {error && <p className="qzn-qr-error" role="alert">{error}</p>}
        {!error && !link && <Spinner />}
        {link && (
          <>
            {svg ? <div className="qzn-qr-svg" data-testid="qr-image" data-value={text} dangerouslySetInnerHTML={{ __html: svg }} /> : <p>{tj('qr.unavailable')}</p>}
            <LinkDetails link={link} text={text} copied={copied} onCopy={() => copy(text)} />
            <div className="qzn-qr-actions">
              <Button size="sm" variant="secondary" onClick={png}>{tj('qr.downloadPng')}</Button>
            </div>
          </>
        )}
      </div>
    </Dialog>
  );
}
