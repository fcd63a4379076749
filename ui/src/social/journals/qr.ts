// QR links of the product: what a code holds, the token a scanned or pasted
// text carries, and where a resolved link leads.
import { useNavigationStore } from '../../shell/stores/navigation';
import { groupLinks, mediaLinks } from '../served';
import { useProfilesStore } from '../stores/profiles';

export type QrEntityType = 'profile' | 'group' | 'stream' | 'video' | 'tv_channel' | 'journal' | 'event' | 'tournament';
export const QR_ENTITY_FR: Record<QrEntityType, string> = {
  profile: 'profil',
  group: 'groupe',
  stream: 'stream',
  video: 'vidéo',
  tv_channel: 'chaîne TV',
  journal: 'journal',
  event: 'événement',
  tournament: 'tournoi',
};

export const entityQrLink = (token: string) => `qu3nzo://q/${token}`;
export const journalQrLink = (token: string) => `qu3nzo://journal/${token}`;

const HEX16 = /^[0-9a-f]{16}$/i;
const IN_LINK = /qu3nzo:\/\/q\/([0-9a-f]{16})(?![0-9a-f])/i;

/** The token of a pasted or scanned text: the 16 hexadecimal digits after
 *  "qu3nzo://q/" anywhere in it, or the whole trimmed text when it is 16
 *  hexadecimal digits; lower-cased. Null for anything else. */
export function extractQrToken(text: string): string | null {
  const found = IN_LINK.exec(text);
  if (found) return found[1].toLowerCase();
  const whole = text.trim();
  return HEX16.test(whole) ? whole.toLowerCase() : null;
}

export interface QrTarget { entityType: string; entityId: string }

/** Opens what a resolved link names. False for a type this client cannot open. */
export function openQrTarget({ entityType, entityId }: QrTarget): boolean {
  const nav = useNavigationStore.getState().actions;
  const media = (section: string) => {
    nav.setScope('media');
    mediaLinks().openSection(section);
  };
  switch (entityType) {
    case 'profile':
      useProfilesStore.getState().actions.openModal(entityId);
      return true;
    case 'group':
      groupLinks().open(entityId);
      nav.closeMainView();
      nav.setNavTab('groupes');
      return true;
    case 'stream':
    case 'video':
      media('discover');
      return true;
    case 'event':
    case 'tournament':
      nav.setScope('calendar');
      return true;
    case 'tv_channel':
      media('watchparty');
      return true;
    case 'journal':
      media('journals');
      return true;
    default:
      return false;
  }
}
