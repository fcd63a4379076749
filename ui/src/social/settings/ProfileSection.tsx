// Settings › Profil: the account status card, pictures (with the crop
// dialog), emoji avatar, nickname, bio, place and the name style.
import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import Markdown from 'react-markdown';
import { accountsApi } from '../../accounts/api';
import { normaliseStaffRole, normaliseTier, usePermissionsStore, STAFF_LABEL, TIER_INFO } from '../../accounts';
import { errorText } from '../../shell/bridge';
import { pickFileToOpen } from '../../shell/fileDialogs';
import { Avatar, Button, CharacterCounter, Input, TextArea, resolveAvatarUrl } from '../../shell/kit';
import { COUNTRY_CODES, FRENCH_NAMES, normaliseCountry } from '../../shell/kit/countries';
import { cssUrl } from '../../shell/cssUrl';
import { useAuthStore } from '../../shell/stores/auth';
import { showToast } from '../../shell/toasts';
import type { ProfileSaveDTO } from '../../generated/social.records';
import { profilesApi } from '../api';
import { announceProfileUpdate, minimalProfile, profileFromRow, useProfilesStore, type Profile } from '../stores/profiles';
import { CITY_NAMES } from '../globe/places';
import { CropModal } from './CropModal';
import { cropArgs, type CropKind, type Rect } from './crop';
import { StyleEditor } from './StyleEditor';
import '../../styles/settings.css';

export const IMAGE_EXTENSIONS = ['png', 'jpg', 'jpeg', 'webp', 'bmp', 'gif', 'avif'];
export const EMOJIS = ['😎', '🎮', '🔥', '⚡', '🎯', '🏆', '💀', '👾', '🤖', '🦊', '🐺', '🐉', '🦁', '🐱', '🦅', '🦋', '🌙', '⭐', '💎', '🎲', '⚔️', '🛡️', '🚀', '🎸', '🍕', '🌊', '❄️', '🌪️', '🎭', '🧩', '🔮', '🎪'];
export const LIMITS = { nickname: 32, bio: 280, country: 100, city: 120 };
export const isImagePath = (path: string) => IMAGE_EXTENSIONS.includes((path.split('.').pop() ?? '').toLowerCase());
/** A two-letter entry is taken as a code, else the name is looked up. */
export function countryCodeOf(country: string): string | null {
  const t = country.trim();
  if (/^[a-z]{2}$/i.test(t)) return t.toUpperCase();
  return COUNTRY_CODES.get(normaliseCountry(t)) ?? null;
}
const withVersion = (url: string) => `${url}${url.includes('?') ? '&' : '?'}v=${Date.now()}`;

type Rights = { tier: string; staff: string | null };

function AccountCard({ onTrust, onRights }: { onTrust(): void; onRights(rights: Rights): void }) {
  const { t } = useTranslation();
  const tier = usePermissionsStore((s) => s.tier);
  const staff = usePermissionsStore((s) => s.staffRole);
  const trust = usePermissionsStore((s) => s.trustScore);
  const [syncing, setSyncing] = useState(true);
  useEffect(() => {
    let live = true;
    Promise.allSettled([accountsApi.tier(), accountsApi.staffRole()]).then(([t, r]) => {
      if (!live) return;
      const actions = usePermissionsStore.getState().actions;
      if (t.status === 'fulfilled' && Array.isArray(t.value)) {
        actions.setTier(normaliseTier(t.value[0]));
        if (typeof t.value[1] === 'number') actions.setTrustScore(t.value[1]);
      }
      if (r.status === 'fulfilled') actions.setStaffRole(normaliseStaffRole(r.value));
      // The back end's answer decides the colouring right, whatever an older
      // stored session says about the tier.
      if (t.status === 'fulfilled' && Array.isArray(t.value)) onRights({ tier: normaliseTier(t.value[0]), staff: r.status === 'fulfilled' ? normaliseStaffRole(r.value) : null });
      setSyncing(false);
    });
    return () => {
      live = false;
    };
  }, []);
  const info = TIER_INFO[tier];
  const colour = trust >= 70 ? '#22c55e' : trust >= 40 ? '#f59e0b' : '#ef4444';
  return (
    <div className="qzn-account-card" data-testid="account-card">
      <span style={{ color: info.colour }}>{info.emoji} {info.label}</span>
      <span>{staff ? STAFF_LABEL[staff] : '—'}</span>
      <button type="button" className="qzn-link" style={{ color: colour }} onClick={onTrust}>{trust} / 100</button>
      {syncing && <small>{t('profileSettings.syncing', 'syncing…')}</small>}
    </div>
  );
}

export function ProfileSection({ onOpenSection }: { onOpenSection(id: string): void }) {
  const { t } = useTranslation();
  const user = useAuthStore((s) => s.user);
  const token = useAuthStore((s) => s.token);
  const uid = user?.id ?? '';
  const profile = useProfilesStore((s) => s.profilesById[uid]) as Profile | undefined;
  const tier = usePermissionsStore((s) => s.tier);
  const staff = usePermissionsStore((s) => s.staffRole);
  const [nickname, setNickname] = useState('');
  const [bio, setBio] = useState('');
  const [country, setCountry] = useState('');
  const [city, setCity] = useState('');
  const [preview, setPreview] = useState(false);
  const [crop, setCrop] = useState<{ kind: CropKind; path: string } | null>(null);
  const [busy, setBusy] = useState(false);
  const [rights, setRights] = useState<Rights | null>(null);

  useEffect(() => {
    if (!uid) return;
    const store = useProfilesStore.getState();
    if (!token) {
      if (!store.profilesById[uid]) store.actions.setProfile(minimalProfile(uid, user?.displayName ?? ''));
      return;
    }
    let live = true;
    profilesApi.get(null).then((row) => {
      if (!live) return;
      const held = useProfilesStore.getState().profilesById[uid];
      const fresh = profileFromRow(row);
      // Pictures held locally win over the server's.
      useProfilesStore.getState().actions.setProfile({ ...fresh, avatarUrl: held?.avatarUrl || fresh.avatarUrl, emoji: held?.emoji || '', bannerUrl: held?.bannerUrl || fresh.bannerUrl, games: held?.games ?? [], badges: held?.badges ?? [] });
    }, () => undefined);
    return () => {
      live = false;
    };
  }, [uid, token, user?.displayName]);

  useEffect(() => {
    setNickname(profile?.nickname ?? '');
    setBio(profile?.bio ?? '');
    setCountry(profile?.country ?? '');
    setCity(profile?.city ?? '');
  }, [profile?.nickname, profile?.bio, profile?.country, profile?.city]);

  if (!profile) return null;
  const update = (patch: Partial<Profile>) => useProfilesStore.getState().actions.updateProfile(uid, patch);
  const save = async (data: ProfileSaveDTO, done: () => void) => {
    try {
      await profilesApi.save(data);
      done();
      announceProfileUpdate(uid);
    } catch (e) {
      showToast({ variant: 'danger', title: t('profileSettings.saveFailed', 'Enregistrement impossible'), description: errorText(e), userError: true });
    }
  };
  const current = () => ({ bio: profile.bio || null, country: profile.country || null, city: profile.city || null });
  const saveNickname = () => {
    const trimmed = Array.from(nickname.trim()).slice(0, LIMITS.nickname).join('');
    if (Array.from(trimmed).length < 2) {
      showToast({ variant: 'warning', title: t('profileSettings.nicknameShort', 'Surnom trop court'), description: t('profileSettings.nicknameMin', 'Minimum 2 caractères.') });
      return;
    }
    void save({ ...current(), nickname: trimmed }, () => {
      update({ nickname: trimmed });
      showToast({ variant: 'success', title: t('profileSettings.nicknameSaved', 'Surnom mis à jour') });
    });
  };
  const saveBio = () => {
    const text = bio.trim();
    void save({ bio: text || null, country: profile.country || null, city: profile.city || null }, () => {
      update({ bio: text });
      showToast({ variant: 'success', title: t('profileSettings.bioSaved', 'Bio enregistrée'), description: t('profileSettings.bioSavedText', 'Elle apparaît maintenant sur ton profil.') });
    });
  };
  const savePlace = () => {
    const c = country.trim().slice(0, LIMITS.country);
    const v = city.trim().slice(0, LIMITS.city);
    void save({ bio: profile.bio || null, country: c || null, city: v || null, country_code: countryCodeOf(c) }, () => {
      update({ country: c, city: v });
      showToast({ variant: 'success', title: t('profileSettings.placeSaved', 'Localisation enregistrée'), description: [v, c].filter(Boolean).join(', ') });
    });
  };
  const pick = async (kind: CropKind) => {
    const path = await pickFileToOpen(kind === 'avatar' ? t('profileSettings.pickAvatar', 'Choisir un avatar') : t('profileSettings.pickWallpaper', 'Choisir un wallpaper'), t('profileSettings.images', 'Images'), IMAGE_EXTENSIONS);
    if (!path) return;
    if (!isImagePath(path)) {
      showToast({ variant: 'warning', title: t('profileSettings.badFormat', 'Format non supporté'), description: t('profileSettings.badFormatText', 'Glisse un PNG, JPG, WEBP, GIF ou AVIF.') });
      return;
    }
    setCrop({ kind, path });
  };
  const upload = async (rect: Rect) => {
    if (!crop) return;
    const r = cropArgs(rect);
    setBusy(true);
    try {
      const url = withVersion(await (crop.kind === 'avatar' ? profilesApi.uploadAvatar(crop.path, r) : profilesApi.uploadWallpaper(crop.path, r)));
      update(crop.kind === 'avatar' ? { avatarUrl: url, emoji: '' } : { bannerUrl: url });
      showToast({ variant: 'success', title: crop.kind === 'avatar' ? t('profileSettings.avatarSaved', 'Avatar mis à jour') : t('profileSettings.wallpaperSaved', 'Wallpaper mis à jour'), description: t('profileSettings.savedOnServer', 'Sauvegardé sur le serveur.') });
      setCrop(null);
    } catch (e) {
      showToast({ variant: 'danger', title: t('profileSettings.uploadFailed', "Échec de l'upload"), description: errorText(e), userError: true });
    } finally {
      setBusy(false);
    }
  };
  const removeAvatar = () => {
    update({ avatarUrl: '' });
    profilesApi.removeAvatar().catch(() => showToast({ variant: 'danger', title: t('profileSettings.removeAvatarFailed', "Impossible de retirer l'avatar côté serveur"), userError: true }));
  };
  const name = profile.nickname || profile.pseudo;
  const canStyle = rights ? rights.tier !== 'normal' || rights.staff !== null : tier !== 'normal' || staff !== null;
  const hue = typeof profile.accentHue === 'number' ? profile.accentHue : 25;
  const codes = [...FRENCH_NAMES.values()];
  return (
    <div className="qzn-settings-section" data-testid="settings-profile">
      <AccountCard onTrust={() => onOpenSection('trust')} onRights={setRights} />
      <div className="qzn-settings-banner" style={profile.bannerUrl ? { backgroundImage: cssUrl(profile.bannerUrl) } : { backgroundImage: `linear-gradient(135deg, oklch(38% 0.12 ${hue}), oklch(28% 0.10 ${(hue + 40) % 360}))` }}>
        <Button size="sm" variant="secondary" onClick={() => pick('wallpaper')}>{t('profileSettings.changeWallpaper', 'Changer le wallpaper')}</Button>
        {profile.bannerUrl && <Button size="sm" variant="ghost" onClick={() => update({ bannerUrl: '' })}>{t('profileSettings.remove', 'Retirer')}</Button>}
      </div>
      <div className="qzn-settings-row">
        {profile.emoji ? <span className="qzn-profile-emoji">{profile.emoji}</span> : <Avatar src={resolveAvatarUrl(profile.avatarUrl || null)} name={name} size="xl" />}
        <Button size="sm" variant="secondary" onClick={() => pick('avatar')}>{t('profileSettings.changeAvatar', "Changer l'avatar")}</Button>
        {profile.avatarUrl && <Button size="sm" variant="ghost" onClick={removeAvatar}>{t('profileSettings.removeAvatar', "Retirer l'avatar")}</Button>}
      </div>
      <div className="qzn-emoji-grid" role="group" aria-label={t('profileSettings.emojiAria', 'Avatar emoji')}>
        {EMOJIS.map((e) => (
          <button key={e} type="button" aria-pressed={profile.emoji === e} onClick={() => { update({ emoji: e, avatarUrl: '' }); showToast({ variant: 'success', title: t('profileSettings.emojiSet', 'Avatar emoji défini') }); }}>{e}</button>
        ))}
      </div>
      <label className="qzn-field-label">{t('profileSettings.pseudo', 'Pseudo')} <small>{t('profileSettings.immutable', 'Immuable')}</small></label>
      <div className="qzn-profile-muted"><bdi>@{profile.pseudo}</bdi></div>
      <Input label={t('profileSettings.nickname', 'Surnom')} value={nickname} maxLength={64} data-testid="settings-nickname" onChange={(e) => setNickname(e.target.value)}
        onKeyDown={(e) => { if (e.key === 'Enter') saveNickname(); if (e.key === 'Escape') setNickname(profile.nickname); }} />
      <Button size="sm" onClick={saveNickname} data-testid="settings-nickname-save">{t('profileSettings.saveNickname', 'Enregistrer le surnom')}</Button>
      <div className="qzn-settings-bio">
        <div className="qzn-field-label"><label htmlFor="settings-bio">{t('profileSettings.bio', 'Bio')}</label> <CharacterCounter value={bio} max={LIMITS.bio} />
          <button type="button" className="qzn-link" onClick={() => setPreview(!preview)}>{preview ? t('profileSettings.editBio', 'Éditer') : t('profileSettings.previewBio', 'Aperçu')}</button></div>
        {preview ? <div className="qzn-profile-bio"><Markdown skipHtml>{bio}</Markdown></div> : <TextArea id="settings-bio" value={bio} onChange={(e) => setBio(e.target.value)} data-testid="settings-bio" />}
        <Button size="sm" onClick={saveBio} disabled={Array.from(bio).length > LIMITS.bio} data-testid="settings-bio-save">{t('profileSettings.saveBio', 'Enregistrer la bio')}</Button>
      </div>
      <div className="qzn-settings-place">
        <Input label={t('profileSettings.country', 'Pays')} list="qzn-countries" value={country} maxLength={LIMITS.country} helperText={t('profileSettings.countryHelp', 'Aucun pays — saisie libre acceptée')} onChange={(e) => setCountry(e.target.value)} data-testid="settings-country" />
        <datalist id="qzn-countries">{codes.map((c) => <option key={c} value={c} />)}</datalist>
        <Input label={t('profileSettings.city', 'Ville')} list="qzn-cities" value={city} maxLength={LIMITS.city} onChange={(e) => setCity(e.target.value)} data-testid="settings-city" />
        <datalist id="qzn-cities">{CITY_NAMES.map((c) => <option key={c} value={c} />)}</datalist>
        <Button size="sm" onClick={savePlace} data-testid="settings-place-save">{t('profileSettings.savePlace', 'Enregistrer la localisation')}</Button>
      </div>
      <h3>{t('profileSettings.styleTitle', 'Style du pseudo')}</h3>
      {canStyle ? (
        <StyleEditor name={name} stored={typeof profile.usernameStyle === 'string' ? profile.usernameStyle : null} onSaved={(style) => { update({ usernameStyle: style }); announceProfileUpdate(uid); }} />
      ) : (
        <p className="qzn-profile-muted" data-testid="style-reserved">{t('profileSettings.styleReserved', 'Colorer ton pseudo est réservé aux comptes Contributeur et Officiel.')}</p>
      )}
      {crop && <CropModal open path={crop.path} kind={crop.kind} busy={busy} onCancel={() => setCrop(null)} onConfirm={upload} />}
    </div>
  );
}
