// The French texts the preset and image catalogues and the Docker engine's
// answers hold are all found in the dictionaries, and read in the chosen
// language; an unknown text is shown as it came.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { i18next, initI18n } from '../../shell/i18n';
import { CATALOG, catalogText } from '../docker/catalog';
import { dockerSentence } from '../docker/sentences';
import { PRESETS } from './presets';
import { presetText } from './presetText';

const presetTexts = [
  ...new Set(
    PRESETS.flatMap((p) => [
      p.description,
      ...p.notes,
      ...p.vars.flatMap((v) => [v.label, v.description ?? '', ...(v.options ?? []).filter((o) => o.label !== o.value).map((o) => o.label)]),
    ]).filter(Boolean),
  ),
];
const catalogTexts = [...new Set(CATALOG.flatMap((e) => [e.description, ...e.env.map((v) => v.hint)]).filter((s) => /[a-zé]/.test(s) && !/^[A-Z_, ]+…?$|^[a-z, ]+$/.test(s)))];

beforeAll(() => {
  initI18n();
});
afterAll(() => i18next.changeLanguage('fr'));

describe('catalogue texts', () => {
  it('are all held by the dictionaries', () => {
    expect(presetTexts.filter((s) => !presetText.knows(s))).toEqual([]);
    expect(catalogTexts.filter((s) => !catalogText.knows(s))).toEqual([]);
  });

  it('stay the same in French and change in English', async () => {
    await i18next.changeLanguage('fr');
    expect(presetTexts.map(presetText)).toEqual(presetTexts);
    await i18next.changeLanguage('en');
    expect(presetTexts.filter((s) => presetText(s) === s)).toEqual([]);
    expect(catalogTexts.filter((s) => catalogText(s) === s)).toEqual([]);
  });

  it.each([
    ['Serveur dédié Left 4 Dead 2 (SRCDS) en conteneur.', 'Dedicated Left 4 Dead 2 server (SRCDS) in a container.'],
    ['Serveur Project Zomboid en conteneur avec RCON.', 'Project Zomboid server in a container with RCON.'],
    ['Serveur ET: Legacy (Wolfenstein: Enemy Territory) en conteneur.', 'ET: Legacy (Wolfenstein: Enemy Territory) server in a container.'],
    ['Port RCON (BattlEye)', 'RCON port (BattlEye)'],
    ['Un texte inconnu', 'Un texte inconnu'],
  ])('reads %s in English', async (french, english) => {
    await i18next.changeLanguage('en');
    expect(presetText(french)).toBe(english);
  });
});

describe("the Docker engine's sentences", () => {
  it.each([
    ['Démon Docker arrêté — `sudo systemctl start docker`.', 'fr', 'Démon Docker arrêté : démarre-le avec la commande sudo systemctl start docker.'],
    ['Démon Docker arrêté — `sudo systemctl start docker`.', 'en', 'Docker daemon stopped: start it with the command sudo systemctl start docker.'],
    ['Docker introuvable dans le PATH.', 'ja', 'PATH に Docker が見つかりません。'],
    ['  Docker est déjà en marche.  ', 'de', 'Docker läuft bereits.'],
    ['docker: permission denied', 'en', 'docker: permission denied'],
  ])('%s in %s', async (said, lang, shown) => {
    await i18next.changeLanguage(lang);
    expect(dockerSentence(said)).toBe(shown);
  });

  it('never shows backticks', async () => {
    for (const lang of ['fr', 'en', 'ar', 'ru']) {
      await i18next.changeLanguage(lang);
      expect(dockerSentence('Démon Docker arrêté — `sudo systemctl start docker`.')).not.toContain('`');
    }
  });
});
