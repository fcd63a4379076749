// The profile dialog opened from anywhere (search results, member lists):
// the profile of `openProfileId`, read again from the back end when opened.
import { useEffect } from 'react';
import { useTranslation } from 'react-i18next';
import { profilesApi } from './api';
import { Avatar, Dialog } from '../shell/kit';
import { useAuthStore } from '../shell/stores/auth';
import { cssUrl } from '../shell/themeEffects';
import { minimalProfile, profileFromRow, useProfilesStore } from './stores/profiles';
import './ProfileModal.css';

export function ProfileModal() {
  const { t, i18n } = useTranslation();
  const modalUserId = useProfilesStore((s) => s.modalUserId);
  const profileId = useProfilesStore((s) => s.openProfileId);
  const profile = useProfilesStore((s) => (s.openProfileId ? s.profilesById[s.openProfileId] ?? null : null));
  const token = useAuthStore((s) => s.token);
  const ownId = useAuthStore((s) => s.user?.id ?? null);
  const open = modalUserId !== null && profileId !== null;

  useEffect(() => {
    if (!open || !token || !profileId) return;
    let live = true;
    // Oneself is read with a null target, everyone else by id.
    const targetUserId = profileId === ownId ? null : /^\d+$/.test(profileId) ? Number(profileId) : profileId;
    profilesApi.get(targetUserId).then(
      (row) => {
        if (!live || !row || typeof row !== 'object') return;
        const previous = useProfilesStore.getState().profilesById[profileId];
        useProfilesStore.getState().actions.setProfile({ ...(previous ?? {}), ...profileFromRow(row, profileId) });
      },
      () => {
        // The placeholder stays when the profile cannot be read.
        if (live && !useProfilesStore.getState().profilesById[profileId]) useProfilesStore.getState().actions.setProfile(minimalProfile(profileId, ''));
      },
    );
    return () => {
      live = false;
    };
  }, [open, token, profileId, ownId]);

  const close = () => useProfilesStore.getState().actions.closeModal();
  const name = profile?.nickname || profile?.pseudo || '';
  const place = [profile?.city, profile?.country].filter(Boolean).join(', ');
  const joined = profile && profile.joinedAt ? new Date(profile.joinedAt).toLocaleDateString(i18n.language) : '';

  return (
    <Dialog open={open} onClose={close} title={t('profileModal.title', 'Profil utilisateur')} size="md">
      <div className="qzn-profile-modal" data-testid="profile-modal">
        {profile?.bannerUrl ? <div className="qzn-profile-banner" style={{ backgroundImage: cssUrl(profile.bannerUrl) }} /> : null}
        <div className="qzn-profile-head">
          <Avatar src={profile?.avatarUrl || null} name={name || null} size="lg" />
          <div>
            <strong>{name || '…'}</strong>
            {profile?.pseudo && profile.pseudo !== name ? <div className="qzn-profile-muted">@{profile.pseudo}</div> : null}
            {profileId === ownId ? <div className="qzn-profile-muted">{t('profileModal.you', "C'est toi")}</div> : null}
          </div>
        </div>
        {place ? <div className="qzn-profile-muted">{place}</div> : null}
        {profile?.bio ? <p className="qzn-profile-bio">{profile.bio}</p> : null}
        {joined ? <div className="qzn-profile-muted">{t('profileModal.joined', 'Membre depuis le {{date}}', { date: joined })}</div> : null}
      </div>
    </Dialog>
  );
}
