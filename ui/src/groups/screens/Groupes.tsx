// The groups screen: the list of the user's and public groups on the left,
// the selected group's page on the right (one at a time on a narrow window).
import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { ArrowLeft } from '../../shell/kit/dirIcons';
import { ErrorBoundary } from '../../shell/ErrorBoundary';
import { useGroupsStore } from '../stores/groups';
import { GroupList } from '../page/GroupList';
import { GroupPage } from '../page/GroupPage';
import '../page/groups.css';

const NARROW_PX = 768;

function useNarrow() {
  const [narrow, setNarrow] = useState(() => typeof window !== 'undefined' && window.innerWidth < NARROW_PX);
  useEffect(() => {
    const onResize = () => setNarrow(window.innerWidth < NARROW_PX);
    window.addEventListener('resize', onResize);
    return () => window.removeEventListener('resize', onResize);
  }, []);
  return narrow;
}

export function Groupes() {
  const { t } = useTranslation();
  const narrow = useNarrow();
  const activeId = useGroupsStore((s) => s.activeGroupId);
  return (
    <ErrorBoundary>
      <div className={`qzn-groups${narrow ? ' narrow' : ''}`} data-testid="groups-screen" data-screen="Groupes">
        {narrow && activeId ? (
          <div className="qzn-groups-mobile">
            <button type="button" className="qzn-groups-back" aria-label={t('groupsScreen.backToList', 'Retour à la liste des groupes')} onClick={() => useGroupsStore.getState().actions.setActiveGroup(null)}>
              <ArrowLeft size={14} /> {t('groupsScreen.groupsTitle', 'Groupes')}
            </button>
            <GroupPage />
          </div>
        ) : narrow ? (
          <GroupList />
        ) : (
          <>
            <GroupList />
            <GroupPage />
          </>
        )}
      </div>
    </ErrorBoundary>
  );
}
