// The profile dialog opened from anywhere (search results, member lists,
// the globe's players): the profile panel of `openProfileId`.
import { lazy, Suspense } from 'react';
import { useTranslation } from 'react-i18next';
import { Dialog, Spinner } from '../shell/kit';
import { useProfilesStore } from './stores/profiles';
import './ProfileModal.css';

const ProfilePanel = lazy(() => import('./profile/ProfilePanel'));

export function ProfileModal() {
  const { t } = useTranslation();
  const modalUserId = useProfilesStore((s) => s.modalUserId);
  const profileId = useProfilesStore((s) => s.openProfileId);
  const open = modalUserId !== null && profileId !== null;
  const close = () => useProfilesStore.getState().actions.closeModal();
  return (
    <Dialog open={open} onClose={close} title={t('profileModal.title', 'Profil utilisateur')} size="xl">
      <div className="qzn-profile-modal" data-testid="profile-modal">
        {open && (
          <Suspense fallback={<Spinner />}>
            <ProfilePanel userId={profileId} />
          </Suspense>
        )}
      </div>
    </Dialog>
  );
}
