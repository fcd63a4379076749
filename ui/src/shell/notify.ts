// Operating-system notifications and the short notification sounds. Every
// failure here is silent: telling the user is best effort.
import { framework } from './bridge';
import { useSettingsStore } from './stores/settings';
import { cutText } from './toasts';
import { tr } from './i18n/tr';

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
export const notifySystemMention = (author: string, text: string) => notifySystem(tr('toasts.mentioned', "{{author}} t'a mentionné", { author }), cutText(text, 140));
export const notifySystemInvitation = (name: string) => notifySystem(tr('toasts.invitation', 'Nouvelle invitation'), tr('toasts.joined', 'Tu as rejoint « {{name}} »', { name }));
export const notifySystemEventToday = (title: string) => notifySystem(tr('toasts.today', "Aujourd'hui : {{title}}", { title: cutText(title, 80) }));
export const notifySystemUpdate = (version: string) =>
  notifySystem(
    tr('updates.systemTitle', 'Qu3nzo {{version}} disponible', { version }),
    tr('updates.systemBody', 'Une nouvelle version est prête. Ouvre Paramètres > À propos pour installer.'),
  );

export type SoundKind = 'message' | 'mention' | (string & {});

const clamp01 = (v: number) => Math.min(1, Math.max(0, v));

function soundSwitch(kind: SoundKind, s: ReturnType<typeof useSettingsStore.getState>): boolean {
  if (kind === 'message') return s.dmSoundEnabled;
  if (kind === 'mention') return s.mentionSoundEnabled;
  return s.notifSoundEnabled;
}

type AudioContextClass = new () => AudioContext;

export interface BeepShape {
  wave: OscillatorType;
  /** Loudest gain, reached 0.02 s in. */
  peak: number;
  attack: 'linear' | 'exponential';
}

/** A short tone made on the spot, so no sound file ships: 880 Hz falling to
 *  440 Hz over 0.18 s, fading out by 0.32 s, 0.34 s long; its audio context
 *  closes when it ends. Throws when the page has no audio. */
export function synthBeep({ wave, peak, attack }: BeepShape) {
  const w = window as unknown as { AudioContext?: AudioContextClass; webkitAudioContext?: AudioContextClass };
  const Ctor = w.AudioContext ?? w.webkitAudioContext;
  if (!Ctor) return;
  const ctx = new Ctor();
  const osc = ctx.createOscillator();
  const gain = ctx.createGain();
  const t0 = ctx.currentTime;
  osc.type = wave;
  osc.frequency.setValueAtTime(880, t0);
  osc.frequency.exponentialRampToValueAtTime(440, t0 + 0.18);
  // Exponential ramps cannot touch zero: the floor is 0.0001.
  gain.gain.setValueAtTime(0.0001, t0);
  if (attack === 'linear') gain.gain.linearRampToValueAtTime(peak, t0 + 0.02);
  else gain.gain.exponentialRampToValueAtTime(Math.max(0.0001, peak), t0 + 0.02);
  gain.gain.exponentialRampToValueAtTime(0.0001, t0 + 0.32);
  osc.connect(gain);
  gain.connect(ctx.destination);
  osc.onended = () => {
    ctx.close().catch(() => undefined);
  };
  osc.start(t0);
  osc.stop(t0 + 0.34);
}

/** Plays the sound of a kind of notification, honouring the settings: the
 *  user's own sound when one is chosen, else a synthesised beep. */
export function playNotificationSound(kind: SoundKind): void {
  try {
    const s = useSettingsStore.getState();
    const volume = s.notificationSoundVolume;
    if (!s.notificationsEnabled || !(volume > 0) || !soundSwitch(kind, s)) return;
    const custom = s.notificationSoundDataUrl;
    // The chosen sound is kept inline as a data URL; anything else would make
    // the page fetch an address, so it falls back to the beep.
    if (custom && custom.startsWith('data:')) {
      const audio = new Audio(custom);
      audio.volume = clamp01(volume);
      audio.play().catch(() => undefined);
      return;
    }
    synthBeep({ wave: 'sine', peak: Math.min(1, volume) * 0.35, attack: 'exponential' });
  } catch {
    /* a sound is never worth an error */
  }
}
