// The banner tab: the group's banner, picked and cropped before upload, and
// its accent colour.
import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { errorText } from '../../shell/bridge';
import { pickFileToOpen } from '../../shell/fileDialogs';
import { Button } from '../../shell/kit';
import { tr } from '../../shell/i18n/tr';
import { showToast } from '../../shell/toasts';
import { CropModal } from '../../social/settings/CropModal';
import { cropArgs, type Rect } from '../../social';
import { IMAGE_EXTENSIONS, isImagePath } from '../../social/settings/ProfileSection';
import { adminApi } from '../api';
import { safeAccent } from '../logic';
import { useGroupsStore, type GroupSummary } from '../stores/groups';

export const ACCENTS: [string, string][] = [['Acid', '#00FF9D'], ['Cobalt', '#4285F4'], ['Magenta', '#D946EF'], ['Amber', '#F59E0B'], ['Vert', '#34A853'], ['Rose', '#EF4444']];
const HEX = /^#[0-9a-fA-F]{6}$/;

/** The store's copy of the group takes `patch`, and the group views reload. */
function patchGroup(id: string, patch: Partial<GroupSummary>) {
  const { groups, actions } = useGroupsStore.getState();
  actions.setGroups(groups.map((g) => (g.id === id ? { ...g, ...patch } : g)));
  actions.bumpRevision();
}

export function BannerTab({ group }: { group: GroupSummary }) {
  const { t } = useTranslation();
  const [path, setPath] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const accent = group.themeAccent ?? null;
  const [custom, setCustom] = useState(accent ?? '#00FF9D');
  useEffect(() => setCustom(accent ?? '#00FF9D'), [accent]);

  const pick = async () => {
    const picked = await pickFileToOpen(tr('groupAdmin.banner.dialogTitle', 'Choisir une bannière de groupe'), tr('groupAdmin.banner.images', 'Images'), IMAGE_EXTENSIONS);
    if (!picked) return;
    if (!isImagePath(picked)) {
      showToast({ variant: 'warning', title: tr('groupAdmin.banner.unsupported', 'Format non supporté'), description: tr('groupAdmin.banner.unsupportedBody', 'Glisse un PNG, JPG, WEBP, GIF ou AVIF.') });
      return;
    }
    setPath(picked);
  };
  const upload = async (rect: Rect) => {
    if (!path) return;
    setBusy(true);
    try {
      const url = await adminApi.uploadBanner(group.id, path, cropArgs(rect));
      patchGroup(group.id, { bannerUrl: typeof url === 'string' && url ? url : null });
      showToast({ variant: 'success', title: tr('groupAdmin.banner.updated', 'Bannière mise à jour'), description: tr('groupAdmin.banner.updatedBody', 'Sauvegardée sur le serveur.') });
      setPath(null);
    } catch (e) {
      showToast({ variant: 'danger', title: tr('groupAdmin.banner.failed', 'Échec upload bannière'), description: errorText(e), userError: true });
    } finally {
      setBusy(false);
    }
  };
  const clear = async () => {
    try {
      await adminApi.clearBanner(group.id);
      patchGroup(group.id, { bannerUrl: null });
      showToast({ variant: 'success', title: tr('groupAdmin.banner.removed', 'Bannière retirée') });
    } catch (e) {
      showToast({ variant: 'danger', title: tr('groupAdmin.banner.removeFailed', 'Échec retrait bannière'), description: errorText(e) });
    }
  };
  const setAccent = async (value: string | null) => {
    try {
      const stored = await adminApi.setAccent(group.id, value);
      patchGroup(group.id, { themeAccent: typeof stored === 'string' ? stored : null });
      showToast({ variant: 'success', title: tr('groupAdmin.banner.accentSaved', 'Accent enregistré') });
    } catch (e) {
      showToast({ variant: 'danger', title: tr('groupAdmin.banner.accentInvalid', 'Accent invalide'), description: errorText(e) });
    }
  };
  const shownAccent = safeAccent(accent, '#00FF9D');
  const layers = [group.bannerUrl ? `url(${JSON.stringify(group.bannerUrl)})` : null, `linear-gradient(135deg, ${shownAccent}, #02040a)`].filter(Boolean).join(', ');
  return (
    <div className="qzn-admin-banner" data-testid="group-banner-tab">
      <h3>{t('groupAdmin.banner.title', 'Bannière & accent')}</h3>
      <div className="qzn-admin-banner-preview" data-testid="group-banner-preview" style={{ aspectRatio: '1280 / 213', backgroundImage: layers, backgroundSize: 'cover', backgroundPosition: 'center' }}>
        <span>{t('groupAdmin.banner.preview', 'Aperçu 1280×213')}</span>
      </div>
      <div className="qzn-admin-row">
        <Button size="sm" onClick={() => void pick()} data-testid="group-banner-pick">{t('groupAdmin.banner.choose', 'Choisir une bannière')}</Button>
        {group.bannerUrl && <Button size="sm" variant="ghost" onClick={() => void clear()}>{t('groupAdmin.banner.remove', 'Retirer')}</Button>}
      </div>
      <h4>{t('groupAdmin.banner.accent', 'Accent')}</h4>
      <div className="qzn-admin-row" role="group" aria-label={t('groupAdmin.banner.accent', 'Accent')}>
        {ACCENTS.map(([name, hex]) => (
          <button key={hex} type="button" className="qzn-admin-swatch" title={name} aria-label={name} aria-pressed={accent?.toUpperCase() === hex} style={{ background: hex }} onClick={() => void setAccent(hex)} />
        ))}
        <input type="color" aria-label={t('groupAdmin.banner.custom', 'Couleur personnalisée')} value={HEX.test(custom) ? custom.toLowerCase() : '#00ff9d'} onChange={(e) => setCustom(e.target.value)}
          onBlur={() => { if (HEX.test(custom) && custom.toUpperCase() !== (accent ?? '').toUpperCase()) void setAccent(custom.toUpperCase()); }} />
        <Button size="sm" variant="ghost" onClick={() => void setAccent(null)}>{t('groupAdmin.banner.reset', 'Réinitialiser')}</Button>
      </div>
      {path && <CropModal open path={path} kind="banner" busy={busy} onCancel={() => !busy && setPath(null)} onConfirm={(r) => void upload(r)} />}
    </div>
  );
}
