// The "Admin" tab of the group page: the frame and its tabs.
import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { EmptyState, Tabs } from '../../shell/kit';
import { preloadSlot, Slot } from '../../shell/slots';
import { AdminChannels } from '../channels/AdminChannels';
import { useGroupPermission } from '../permissions';
import type { GroupSummary } from '../stores/groups';
import { BannerTab } from './BannerTab';
import { GeneralTab } from './GeneralTab';
import { MembersAdmin } from './MembersAdmin';
import { RolesTab } from './RolesTab';
import { GamesTab, OfficialTab, SecurityTab } from './SettingsTabs';
import { HomeTab, ThemeTab } from './HomeTheme';
import { adminTabLabel, adminTabs, offeredTab, type AdminTab } from './logic';
import { refreshSharedMembers } from './sharedMembers';
import './admin.css';

declare module '../../shell/slots' {
  interface SlotProps {
    /** A tab of a group's admin panel, by its id in the panel's tabs. */
    groupAdminTab: { group: GroupSummary };
  }
}

/** Fills the shared member list the permission checks read. */
function useSharedMembers(groupId: string) {
  useEffect(() => {
    if (groupId) refreshSharedMembers(groupId).catch(() => undefined);
  }, [groupId]);
}

export function AdminPanel({ group }: { group: GroupSummary | undefined }) {
  const { t } = useTranslation();
  const groupId = group?.id ?? '';
  useSharedMembers(groupId);
  const allowed = useGroupPermission(groupId, 'manage_guild');
  const [tab, setTab] = useState<AdminTab>('general');
  // The other areas' tabs load with the panel, not when first opened.
  useEffect(() => void preloadSlot('groupAdminTab'), []);
  if (!group) return <EmptyState title={t('groupAdminPanel.notFound', 'Groupe introuvable')} description={t('groupAdminPanel.notFoundHint', "Le groupe n'existe pas ou n'est plus accessible.")} />;
  if (!allowed) return <EmptyState title={t('groupAdminPanel.denied', 'Permission insuffisante')} description={t('groupAdminPanel.deniedHint', 'Tu dois avoir la permission manage_guild (owner ou admin custom) pour accéder à cette section.')} />;
  const shown = offeredTab(tab, group.isOfficial);
  return (
    <div className="qzn-admin" data-testid="group-admin">
      <Tabs ariaLabel={t('groupAdminTabs.ariaLabel', 'Administration du groupe')} variant="pill" size="sm" value={shown} onChange={(v) => setTab(v as AdminTab)} items={adminTabs(group.isOfficial).map(([value, label]) => ({ value, label: adminTabLabel(value, label) }))} />
      <div className="qzn-admin-body" data-admin-tab={shown}>
        {shown === 'general' && <GeneralTab group={group} />}
        {shown === 'members' && <MembersAdmin group={group} />}
        {shown === 'roles' && <RolesTab group={group} />}
        {shown === 'channels' && <AdminChannels groupId={group.id} />}
        {shown === 'games' && <GamesTab group={group} />}
        {shown === 'parties' && <Slot name="groupAdminTab" id="parties" props={{ group }} />}
        {shown === 'stats' && <Slot name="groupAdminTab" id="stats" props={{ group }} />}
        {shown === 'banner' && <BannerTab group={group} />}
        {shown === 'theme' && <ThemeTab group={group} />}
        {shown === 'home' && <HomeTab group={group} />}
        {shown === 'official' && <OfficialTab group={group} />}
        {shown === 'security' && <SecurityTab group={group} />}
      </div>
    </div>
  );
}
