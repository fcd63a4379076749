import { describe, expect, it } from 'vitest';
import { inLanguage } from '../shell/i18n/testing';
import { sizeText } from './mods/modrinth';
import { unsupportedText } from './players/actions';
import { entityFromReply, nbtErrorText } from './players/minecraft';
import { lineClass, rconFormError, replyLines } from './rcon/logic';

const thrown = (run: () => unknown) => {
  try {
    run();
    return '';
  } catch (e) {
    return (e as Error).message;
  }
};
const noHost = { host: ' ', port: '25575', password: 'x', hasStored: false };

// The players panels, the console and the mods tabs write their sentences in
// the interface's language; the French ones are the defaults.
describe('server sections in the interface language', () => {
  it.each<[string, string, () => unknown, unknown]>([
    ['fr', 'an action without a command', () => unsupportedText('mute', 'minecraft'), 'Mute natif indisponible pour minecraft. Installe un plugin (SourceMod / Essentials / uMod) ou utilise la console RCON manuellement.'],
    ['en', 'an action without a command', () => unsupportedText('mute', 'minecraft'), 'Mute is not available natively for minecraft. Install a plugin (SourceMod / Essentials / uMod) or use the RCON console by hand.'],
    ['en', 'a player gone from the server', () => nbtErrorText('No entity was found'), 'Player not found on the server — they just disconnected or changed dimension.'],
    ['ja', 'a reply without entity data', () => thrown(() => entityFromReply('  ')), 'NBT を読めません（空の応答）'],
    ['en', 'entity data cut short', () => thrown(() => entityFromReply('Neo has the following entity data: {Health: "20')), 'Unreadable NBT (unterminated string at position 12)'],
    ['ar', 'a console form without host', () => rconFormError(noHost), 'عنوان المضيف مطلوب.'],
    ['en', 'a console form with a bad port', () => rconFormError({ ...noHost, host: 'mc.example.org', port: '70000' }), 'Invalid port (1–65535).'],
    ['ja', 'an empty reply', () => replyLines(''), ['（空の応答）']],
    ['en', 'a failed command in the console', () => lineClass('[error] not connected'), 'error'],
    ['ja', 'a failed command in the console', () => lineClass('[エラー] 未接続'), 'error'],
    ['ja', 'a failed command written before, in French', () => lineClass('[erreur] non connecté'), 'error'],
    ['fr', 'a mod size', () => [sizeText(1_572_864), sizeText(2048), sizeText(12)], ['1,5 Mo', '2 Ko', '12 o']],
    ['en', 'a mod size', () => [sizeText(1_572_864), sizeText(2048), sizeText(12)], ['1.5 MB', '2 KB', '12 B']],
  ])('in %s: %s', (language, _what, run, want) => inLanguage(language, () => expect(run()).toEqual(want)));
});
