// Kick, ban and mute as each game's own console command, and how the panel
// reads an RCON failure.
import { tr } from '../../shell/i18n/tr';
import { isSourceGame, type PlayerGame, type PlayerRow } from './parse';

export type PlayerAction = 'kick' | 'ban' | 'mute';

export const ACTION_LABEL: Record<PlayerAction, string> = { kick: 'Kick', ban: 'Ban', mute: 'Mute' };

/** A reason fit for a console line: no double quotes, no line breaks, 200 characters at most. */
export const cleanReason = (text: string | null | undefined) => (text ?? '').replace(/["\r\n]/g, '').slice(0, 200).trim();

export const MUTE_DEFAULT_SECONDS = 300;

export interface ActionInput {
  reason?: string;
  /** Ban length in minutes, 0 for a permanent ban. */
  minutes?: number;
  /** Mute length as the prompt gave it (cleaned like a reason). */
  muteSeconds?: string;
}

/** The console command for an action, or null when the game has no native one. */
export function buildActionCommand(game: PlayerGame, action: PlayerAction, player: PlayerRow, input: ActionInput = {}): string | null {
  const reason = cleanReason(input.reason);
  const minutes = Math.max(0, Math.floor(input.minutes ?? 0));
  const withReason = (head: string) => (reason ? `${head} ${reason}` : head);
  if (game === 'minecraft') {
    if (action === 'mute') return null;
    return withReason(`${action} ${player.name}`);
  }
  if (game === 'rust') {
    const target = player.steamId ?? player.name;
    if (action === 'kick') return `kick "${target}" "${reason}"`;
    if (action === 'ban') return `banid ${target} "${player.name.replace(/"/g, '')}" "${reason}" ${minutes * 60}`;
    return null;
  }
  if (isSourceGame(game)) {
    if (action === 'kick') return withReason(`kickid ${player.identifier}`);
    if (action === 'ban') return `banid ${minutes} ${player.identifier}; writeid`;
    const seconds = cleanReason(input.muteSeconds) || String(MUTE_DEFAULT_SECONDS);
    return `sm_mute #${player.identifier} ${seconds}`;
  }
  if (game === 'etlegacy') return action === 'kick' ? `clientkick ${player.identifier}` : null;
  if (game === 'palworld') {
    const target = player.steamId ?? player.playerUid;
    if (!target || action === 'mute') return null;
    return `${action === 'kick' ? 'KickPlayer' : 'BanPlayer'} ${target}`;
  }
  return null;
}

export const unsupportedText = (action: PlayerAction, game: string) =>
  tr('srvPlayers.online.unsupportedText', '{{action}} natif indisponible pour {{game}}. Installe un plugin (SourceMod / Essentials / uMod) ou utilise la console RCON manuellement.', { action: ACTION_LABEL[action], game });

/** The ban prompt's answer in minutes: blank is permanent (0), anything but a
 *  whole number is refused (null). */
export function banMinutes(answer: string): number | null {
  const text = answer.trim();
  if (!text) return 0;
  return /^\d{1,9}$/.test(text) ? Number(text) : null;
}

/** The confirmation toast's text: the short reply, else the command sent. */
export const actionFeedback = (reply: string, command: string) => {
  const text = reply.trim();
  return text && text.length < 140 ? text : command;
};

/** A dropped connection: the panel reconnects and tries once more. */
export const isConnectionLost = (message: string) => /not connected|non connecté|broken pipe|connection reset|\beof\b/i.test(message);
