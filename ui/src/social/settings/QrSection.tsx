// Settings › Mon QR code: the profile's QR link with its scan count.
import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import QRCode from 'qrcode';
import { errorText } from '../../shell/bridge';
import { Button, EmptyState } from '../../shell/kit';
import { useAuthStore } from '../../shell/stores/auth';
import { showToast } from '../../shell/toasts';
import { profilesApi } from '../api';

export function QrSection() {
  const { t } = useTranslation();
  const user = useAuthStore((s) => s.user);
  const token = useAuthStore((s) => s.token);
  const [qr, setQr] = useState<{ token: string; scans: number } | null>(null);
  const [image, setImage] = useState<string | null>(null);
  const [error, setError] = useState<string | null>(null);
  const label = user?.displayName || 'Mon profil';
  const load = (regenerate: boolean) => {
    if (!user) return;
    (regenerate ? profilesApi.qrRegenerate(user.id, label) : profilesApi.qr(user.id, label)).then(
      (v) => {
        setError(null);
        setQr({ token: v.token, scans: v.scan_count });
        if (regenerate) showToast({ variant: 'success', title: t('profileSettings.qr.regenerated', 'QR régénéré'), description: t('profileSettings.qr.regeneratedText', "L'ancien QR ne fonctionne plus.") });
      },
      (e) => setError(errorText(e)),
    );
  };
  useEffect(() => {
    if (token) load(false);
    // Loaded once per opening of the section.
  }, [token]);
  const link = qr ? `qu3nzo://q/${qr.token}` : '';
  useEffect(() => {
    if (!link) return;
    QRCode.toDataURL(link, { errorCorrectionLevel: 'H', margin: 2, width: 512, color: { dark: '#0f172a', light: '#ffffff' } }).then(setImage, () => setImage(null));
  }, [link]);
  if (!token) return <EmptyState title={t('profileSettings.qr.title', 'Mon QR code')} description={t('profileSettings.qr.signIn', 'Connecte-toi pour afficher ton QR.')} />;
  if (error) return <EmptyState title={t('profileSettings.qr.unavailable', 'QR indisponible')} description={error} />;
  return (
    <div className="qzn-settings-section" data-testid="settings-qrcode">
      {image && <img src={image} alt={link} width={220} height={220} />}
      <p>{link}</p>
      <p>{t('profileSettings.qr.scans', '{{count}} scans', { count: qr?.scans ?? 0 })}</p>
      <div className="qzn-settings-row">
        <Button size="sm" onClick={() => navigator.clipboard?.writeText(link).then(() => showToast({ variant: 'success', title: t('profileSettings.qr.copied', 'Lien copié') }))}>{t('profileSettings.qr.copy', 'Copier')}</Button>
        <Button size="sm" variant="secondary" onClick={() => { if (!image || !qr) return; const a = document.createElement('a'); a.href = image; a.download = `qu3nzo-profil-${qr.token}.png`; a.click(); }}>{t('profileSettings.qr.download', 'Télécharger PNG')}</Button>
        <Button size="sm" variant="ghost" onClick={() => load(true)}>{t('profileSettings.qr.regenerate', 'Régénérer')}</Button>
      </div>
    </div>
  );
}
