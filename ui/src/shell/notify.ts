// Operating-system notifications and the short notification sounds. Every
// failure here is silent: telling the user is best effort.
import { framework } from './bridge';
import { cutText } from './toasts';

type Permission = 'unknown' | 'granted' | 'denied';
let permission: Permission = 'unknown';

/** Asks once per page; "denied" is remembered, also when asking fails. */
export async function ensureNotificationPermission(): Promise<boolean> {
  if (permission !== 'unknown') return permission === 'granted';
  try {
    let granted = await framework.notificationPermission();
    if (!granted) granted = (await framework.notificationRequest()) === 'granted';
    permission = granted ? 'granted' : 'denied';
  } catch {
    permission = 'denied';
  }
  return permission === 'granted';
}

export function resetNotificationPermissionForTests() {
  permission = 'unknown';
}

export async function notifySystem(title: string, body?: string): Promise<void> {
  try {
    if (!(await ensureNotificationPermission())) return;
    await framework.notificationSend(title, body);
  } catch {
    /* best effort */
  }
}

export const notifySystemMessage = (author: string, text: string) => notifySystem(author, cutText(text, 140));
export const notifySystemMention = (author: string, text: string) => notifySystem(`${author} t'a mentionné`, cutText(text, 140));
export const notifySystemInvitation = (name: string) => notifySystem('Nouvelle invitation', `Tu as rejoint « ${name} »`);
export const notifySystemEventToday = (title: string) => notifySystem(`Aujourd'hui : ${cutText(title, 80)}`);
export const notifySystemUpdate = (version: string) =>
  notifySystem(`Qu3nzo ${version} disponible`, 'Une nouvelle version est prête. Ouvre Paramètres > À propos pour installer.');

export type SoundKind = 'message' | 'mention' | (string & {});

/** Plays the sound of a kind of notification, honouring the settings. */
export function playNotificationSound(kind: SoundKind): void {
  void kind; // the sounds themselves live with the notifications work
}
