// Slash commands typed in the studio's chat box: they act on the studio
// (title, slow mode, local mutes, the display) and are never sent.
import { tr as t } from '../../shell/i18n/tr';
import { useStreamMetaStore } from '../broadcast/metaStore';
import { useStreamChatStore } from './chatStore';

export interface CommandOutcome {
  variant: 'success' | 'warning' | 'default';
  title: string;
  description?: string;
}

export const TITLE_MAX = 120;

const usage = (text: string): CommandOutcome => ({ variant: 'warning', title: t('streamPanels.cmd.usage', 'Usage'), description: text });

/** Runs a command (the text starts with "/") and says what it did. */
export function runChatCommand(text: string): CommandOutcome {
  const [head = '', ...rest] = text.trim().slice(1).split(/\s+/);
  const cmd = head.toLowerCase();
  const arg = rest.join(' ').trim();
  const chat = useStreamChatStore.getState().actions;
  switch (cmd) {
    case 'rename':
      if (!arg) return usage('/rename {nouveau_titre}');
      useStreamMetaStore.getState().actions.setTitle(arg.slice(0, TITLE_MAX));
      return { variant: 'success', title: t('streamPanels.cmd.renamed', 'Titre mis à jour') };
    case 'slow': {
      const sec = arg === '' ? NaN : Number(arg);
      if (!Number.isFinite(sec) || sec < 0) return usage('/slow {secondes}');
      const n = Math.round(sec);
      chat.setSlowmodeMs(n * 1000);
      return { variant: 'success', title: t('streamPanels.cmd.slowOn', 'Slowmode activé'), description: t('streamPanels.cmd.slowOnBody', '{{n}}s par utilisateur', { n }) };
    }
    case 'slowoff':
      chat.setSlowmodeMs(0);
      return { variant: 'success', title: t('streamPanels.cmd.slowOff', 'Slowmode désactivé') };
    case 'ban':
      if (!arg) return usage('/ban {pseudo}');
      chat.mute(arg);
      return { variant: 'success', title: t('streamPanels.cmd.muted', 'Utilisateur muté'), description: arg };
    case 'unban':
      if (!arg) return usage('/unban {pseudo}');
      chat.unmute(arg);
      return { variant: 'success', title: t('streamPanels.cmd.unmuted', 'Utilisateur démuté'), description: arg };
    case 'clear':
      chat.clear();
      return { variant: 'success', title: t('streamPanels.cmd.cleared', 'Chat vidé') };
    default:
      return { variant: 'warning', title: t('streamPanels.cmd.unknown', 'Commande inconnue'), description: t('streamPanels.cmd.unknownBody', '/{{cmd}} — voir l’onglet Mod', { cmd }) };
  }
}

/** The commands listed in the Mod tab. */
export const COMMAND_HELP: [string, string][] = [
  ['/rename {titre}', 'streamPanels.cmd.helpRename'],
  ['/slow {sec}', 'streamPanels.cmd.helpSlow'],
  ['/slowoff', 'streamPanels.cmd.helpSlowoff'],
  ['/ban {pseudo}', 'streamPanels.cmd.helpBan'],
  ['/unban {pseudo}', 'streamPanels.cmd.helpUnban'],
  ['/clear', 'streamPanels.cmd.helpClear'],
];
