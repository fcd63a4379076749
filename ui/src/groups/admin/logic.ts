// Pure helpers of the group administration panel.
import type { GroupInviteCode } from '../../generated/groups.records';
import type { HomeBlock, HomeItem } from '../logic';
import { tr } from '../../shell/i18n/tr';

export type AdminTab = 'general' | 'members' | 'roles' | 'channels' | 'games' | 'parties' | 'stats' | 'banner' | 'theme' | 'home' | 'official' | 'security';

/** The panel's tabs for a group. */
export function adminTabs(isOfficial: boolean): [AdminTab, string][] {
  const tabs: [AdminTab, string][] = [['general', 'Général'], ['members', 'Membres'], ['roles', 'Rôles'], ['channels', 'Channels'], ['games', 'Jeux'], ['parties', 'Parties'], ['stats', 'Stats'], ['banner', 'Bannière']];
  if (isOfficial) tabs.push(['theme', 'Thème'], ['home', 'Accueil']);
  else tabs.push(['official', 'Officiel']);
  tabs.push(['security', 'Sécurité']);
  return tabs;
}

/** A tab's label in the interface language. */
export const adminTabLabel = (tab: AdminTab, french: string) => tr(`groupAdminTabs.tab.${tab}`, french);

/** A tab no longer offered falls back to the general one. */
export const offeredTab = (tab: AdminTab, isOfficial: boolean): AdminTab => (adminTabs(isOfficial).some(([t]) => t === tab) ? tab : 'general');

export interface InviteCode { code: string; groupId: string; creatorId: string; creatorPseudo: string | null; uses: number; maxUses: number | null; expiresAt: string | null; createdAt: string | null }
const strOrNull = (v: string | null) => v || null;
/** An invite code as the invitations list shows it; a blank text reads as none. */
export const inviteFromRow = (r: GroupInviteCode): InviteCode => ({
  code: r.code,
  groupId: r.group_id,
  creatorId: r.creator_id,
  creatorPseudo: strOrNull(r.creator_pseudo),
  uses: r.uses,
  maxUses: r.max_uses,
  expiresAt: strOrNull(r.expires_at),
  createdAt: strOrNull(r.created_at),
});

export const MAX_USES_CHOICES: [string, number | null][] = [['1', 1], ['5', 5], ['10', 10], ['25', 25], ['100', 100], ['∞', null]];
export const EXPIRY_CHOICES: [string, number | null][] = [['30 min', 1800], ['1 h', 3600], ['6 h', 21600], ['24 h', 86400], ['7 j', 604800], ['Jamais', null]];
/** An expiry choice's label in the interface language. */
export const expiryChoiceLabel = (label: string, seconds: number | null) => tr(`groupAdminTabs.invites.choice.${seconds === null ? 'never' : `s${seconds}`}`, label);

/** How an invitation's expiry reads: minutes under an hour, hours under two days, else days, each rounded. */
export function expiryText(expiresAt: string | null, now = Date.now()): string {
  const never = () => tr('groupAdminTabs.invites.never', 'Jamais');
  if (!expiresAt) return never();
  const at = Date.parse(expiresAt.includes('T') ? expiresAt : `${expiresAt.replace(' ', 'T')}Z`);
  if (!Number.isFinite(at)) return never();
  const minutes = (at - now) / 60_000;
  if (minutes <= 0) return tr('groupAdminTabs.invites.expired', 'Expirée');
  if (minutes < 60) return tr('groupAdminTabs.invites.inMinutes', 'Expire dans {{count}} min', { count: Math.round(minutes) });
  if (minutes < 48 * 60) return tr('groupAdminTabs.invites.inHours', 'Expire dans {{count}} h', { count: Math.round(minutes / 60) });
  return tr('groupAdminTabs.invites.inDays', 'Expire dans {{count}} j', { count: Math.round(minutes / 1440) });
}

export const usesText = (uses: number, maxUses: number | null) => tr('groupAdminTabs.invites.uses', '{{uses}}/{{max}} util.', { uses, max: maxUses === null ? '∞' : maxUses });

export const ROLE_COLORS = ['#ef4444', '#f97316', '#eab308', '#22c55e', '#14b8a6', '#3b82f6', '#8b5cf6', '#ec4899', '#9ca3af'];
export const NEW_ROLE_KEYS = ['send_messages', 'invite_create'];

export const BAN_DURATIONS: [string, number][] = [['1 jour', 1], ['3 jours', 3], ['7 jours', 7], ['30 jours', 30], ['90 jours', 90], ['Définitif', 0]];

export const HOME_BLOCK_INFO: Record<HomeBlock, [string, string]> = {
  hero: ['Bannière de bienvenue', 'Nom, description et tags'],
  stats: ['Statistiques rapides', 'Membres, channels, en ligne'],
  activity: ['Activité 24h', 'Arrivées et sujets récents'],
  members: ['Membres actifs', 'Top membres avec avatars'],
  parties: ['Parties en cours', 'CTA pour rejoindre'],
  forum: ['Forum', 'Derniers sujets du forum'],
  events: ['Événements à venir', 'Prochains événements'],
  journaux: ['Journaux', 'Journaux publiés du groupe'],
  tournois: ['Tournois', 'Tournois du groupe'],
  recruitment: ['Recrutement', 'Offres de recrutement'],
};
export const WIDTHS: [string, HomeItem['colSpan']][] = [['⅓', 4], ['½', 6], ['⅔', 8], ['Pleine', 12]];
/** A home block's name and hint in the interface language. */
export const homeBlockInfo = (block: HomeBlock): [string, string] => [
  tr(`groupAdminTabs.home.block.${block}.label`, HOME_BLOCK_INFO[block][0]),
  tr(`groupAdminTabs.home.block.${block}.hint`, HOME_BLOCK_INFO[block][1]),
];

/** The dragged block takes the place of the one it is dropped on. */
export function moveBlock(items: HomeItem[], from: HomeBlock, to: HomeBlock): HomeItem[] {
  const a = items.findIndex((i) => i.id === from);
  const b = items.findIndex((i) => i.id === to);
  if (a < 0 || b < 0 || a === b) return items;
  const next = [...items];
  const [moved] = next.splice(a, 1);
  next.splice(b, 0, moved);
  return next;
}

/** Swaps a block with its neighbour before (-1) or after (+1). */
export function stepBlock(items: HomeItem[], id: HomeBlock, step: -1 | 1): HomeItem[] {
  const a = items.findIndex((i) => i.id === id);
  const b = a + step;
  if (a < 0 || b < 0 || b >= items.length) return items;
  const next = [...items];
  [next[a], next[b]] = [next[b], next[a]];
  return next;
}

export const DEFAULT_THEME = {
  enabled: false,
  wallpaper: true,
  primary: '#00FF9D',
  secondary: '#57B6FF',
  slots: { acid: '#00FF9D', ice: '#57B6FF', hot: '#FF5A5A', gold: '#FFD166', violet: '#A78BFA' },
};
export type ThemeConfig = typeof DEFAULT_THEME;

export function themeFrom(v: unknown): ThemeConfig {
  const r = (v && typeof v === 'object' ? v : {}) as Record<string, unknown>;
  const hex = (x: unknown, d: string) => (typeof x === 'string' && /^#[0-9a-fA-F]{6}$/.test(x) ? x.toUpperCase() : d);
  const slots = (r.slots && typeof r.slots === 'object' ? r.slots : {}) as Record<string, unknown>;
  return {
    enabled: r.enabled === true,
    wallpaper: r.wallpaper !== false,
    primary: hex(r.primary, DEFAULT_THEME.primary),
    secondary: hex(r.secondary, DEFAULT_THEME.secondary),
    slots: {
      acid: hex(slots.acid, DEFAULT_THEME.slots.acid),
      ice: hex(slots.ice, DEFAULT_THEME.slots.ice),
      hot: hex(slots.hot, DEFAULT_THEME.slots.hot),
      gold: hex(slots.gold, DEFAULT_THEME.slots.gold),
      violet: hex(slots.violet, DEFAULT_THEME.slots.violet),
    },
  };
}

export const TIER_LABEL: Record<string, string> = { normal: 'Standard', contributor: 'Contributeur', official: 'Officiel', owner: 'Propriétaire' };
/** A subscription tier's label in the interface language; an unknown one as it is. */
export const tierLabel = (tier: unknown) => {
  const key = String(tier ?? '');
  return key in TIER_LABEL ? tr(`groupAdminTabs.official.tier.${key}`, TIER_LABEL[key]) : key;
};
