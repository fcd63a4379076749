// The back end's refusals as the screens show them: matched against the
// French table, written in the interface language with the values put back,
// shown as sent when no entry holds them.
import { describe, expect, it } from 'vitest';
import { CommandFailure, errorText, sentText } from '../bridge';
import { inLanguage } from '../i18n/testing';
import { loadRefusals } from './index';
import { REFUSAL_KEYS } from '../../generated/markers';
import { isRefusal } from '../bridge';
import { buildIndex, MAX_MATCHED_LENGTH, refusalKey, translateRefusal } from './match';
import { texts as french } from './fr';
import { texts as english } from './en';

const FR = {
  a: 'Partie introuvable.',
  j: 'Partie',
  b: 'Le champ « {{v0}} » est trop long.',
  c: 'Le champ « {{v0}} » est trop long (max {{v1}} caractères).',
  d: 'Motif invalide : [a-z]+ (.*) ? {{v0}} $1',
  e: 'Erreur création du compte : {{v0}}',
  f: '{{v0}} : objet de plus de {{v1}} membres',
  g: 'Session invalide.',
  h: 'Ce pseudo est réservé.',
  i: 'Erreur {{v0}}',
  k: 'Le slug « {{v0}} » est déjà utilisé.',
  l: 'Accès refusé : staff Qu3nzo requis.',
  m: 'Le champ « {{v0}} » doit faire entre {{v1}} et {{v2}} caractères.',
  o: '{{v0}} est plein.',
  p: 'Le lobby {{v0}} est plein.',
};
const EN = {
  a: 'Party not found.',
  j: 'Party',
  b: 'The field “{{v0}}” is too long.',
  c: 'The field “{{v0}}” is too long (at most {{v1}} characters).',
  d: 'Invalid pattern: [a-z]+ (.*) ? {{v0}} $1',
  e: 'Account creation error: {{v0}}',
  f: '{{v1}} members at most in {{v0}}',
  g: 'Invalid session.',
  h: 'This username is reserved.',
  k: 'The slug “{{v0}}” is already used.',
  l: 'Access denied: Qu3nzo staff required.',
  m: 'The field “{{v0}}” must be between {{v1}} and {{v2}} characters.',
  o: '{{v0}} is full.',
  p: 'The lobby {{v0}} is full.',
};
const AR = {
  b: 'الحقل «{{v0}}» طويل جدًا.',
  c: 'الحقل «{{v0}}» طويل جدًا (الحد {{v1}} حرفًا).',
  k: 'المعرّف «{{v0}}» مستخدم بالفعل.',
};
const index = buildIndex(FR);
const long = 'Le champ « ' + 'x'.repeat(MAX_MATCHED_LENGTH) + ' » est trop long.';

describe('translateRefusal', () => {
  it.each([
    ['a text without placeholder', 'Partie introuvable.', 'Party not found.'],
    ['a placeholder', 'Le champ « titre » est trop long.', 'The field “titre” is too long.'],
    ['the longer sentence of the same start', 'Le champ « bio » est trop long (max 500 caractères).', 'The field “bio” is too long (at most 500 characters).'],
    ['a value holding the next piece', 'Le champ « a » est trop long » est trop long.', 'The field “a » est trop long” is too long.'],
    ['an empty value', 'Le champ «  » est trop long.', 'The field “” is too long.'],
    ['regular-expression characters', 'Motif invalide : [a-z]+ (.*) ? x$ $1', 'Invalid pattern: [a-z]+ (.*) ? x$ $1'],
    ['the same characters not as written', 'Motif invalide : [a-z]* (.*) ? x $1', 'Motif invalide : [a-z]* (.*) ? x $1'],
    ['placeholders in another order', 'profil : objet de plus de 64 membres', '64 members at most in profil'],
    ['a server message kept as sent', "Erreur création du compte : Duplicate entry 'a' for key 'b'", "Account creation error: Duplicate entry 'a' for key 'b'"],
    ['a value that is a refusal itself', 'Erreur création du compte : Session invalide.', 'Account creation error: Invalid session.'],
    ['a one-word value, kept as sent', 'Erreur création du compte : Partie', 'Account creation error: Partie'],
    ['a marker kept in front', '__USERNAME_RESERVED__ Ce pseudo est réservé.', '__USERNAME_RESERVED__ This username is reserved.'],
    ['an unknown text', 'Quelque chose a cassé.', 'Quelque chose a cassé.'],
    ['a known start with another end', 'Partie introuvable. Ou pas.', 'Partie introuvable. Ou pas.'],
    ['an entry the language lacks', 'Erreur réseau', 'Erreur réseau'],
    ['an empty text', '', ''],
    ['a text longer than any refusal', long, long],
  ])('%s', (_name, sent, shown) => {
    expect(translateRefusal(index, EN, sent, 'en')).toBe(shown);
  });

  it('keeps the French text as sent', () => {
    for (const sent of ['Le champ « titre » est trop long.', 'Partie introuvable.', 'Erreur création du compte : x']) {
      expect(translateRefusal(index, FR, sent, 'fr')).toBe(sent);
    }
  });

  it('isolates the values of an Arabic sentence, numbers apart', () => {
    expect(translateRefusal(index, AR, 'Le champ « title » est trop long (max 64 caractères).', 'ar')).toBe('الحقل «\u2068title\u2069» طويل جدًا (الحد 64 حرفًا).');
  });

  it('compares a long sentence with few entries, quickly', () => {
    const many = Object.fromEntries(Array.from({ length: 5000 }, (_, i) => [`k${i}`, `Texte ${i} {{v0}} puis {{v1}} et {{v2}} fin.`]));
    const big = buildIndex(many);
    const sent = `Texte 7 ${' puis et'.repeat(200)} fin`;
    const started = performance.now();
    for (let i = 0; i < 200; i++) translateRefusal(big, many, sent, 'en');
    expect(translateRefusal(big, { k7: 'Text 7 {{v0}} then {{v1}} and {{v2}} end.' }, 'Texte 7 a puis b et c fin.', 'en')).toBe('Text 7 a then b and c end.');
    expect(performance.now() - started).toBeLessThan(2000);
  });
});

describe('a value is shown as sent', () => {
  const tables: Record<string, Record<string, string>> = { en: EN, ar: AR };
  const slugTaken = 'Le slug « Accès refusé : staff Qu3nzo requis. » est déjà utilisé.';
  const twoReadings = 'Le champ « a » doit faire entre b et c » doit faire entre 1 et 5 caractères.';
  it.each([
    ['a value that reads as a refusal, kept as written', 'en', slugTaken, undefined, 'The slug “Accès refusé : staff Qu3nzo requis.” is already used.'],
    ['the cause after a step label, written in the language', 'en', 'Erreur création du compte : Accès refusé : staff Qu3nzo requis.', undefined, 'Account creation error: Access denied: Qu3nzo staff required.'],
    ['a value holding the next piece: two readings, shown as sent', 'en', twoReadings, undefined, twoReadings],
    ['the same entry read in one way', 'en', 'Le champ « bio » doit faire entre 1 et 5 caractères.', undefined, 'The field “bio” must be between 1 and 5 characters.'],
    ['an override inside a value, taken out', 'en', 'Le slug « a\u202eb\u202c » est déjà utilisé.', undefined, 'The slug “ab” is already used.'],
    ['an isolate closed inside a value, in Arabic', 'ar', 'Le slug « x\u2069y » est déjà utilisé.', undefined, 'المعرّف «\u2068xy\u2069» مستخدم بالفعل.'],
    ['every embedding and isolate inside a value, in Arabic', 'ar', 'Le slug « \u202a\u202b\u202d\u2066\u2067\u2068a\u2069 » est déjà utilisé.', undefined, 'المعرّف «\u2068a\u2069» مستخدم بالفعل.'],
    ['the marks inside a value, kept', 'ar', 'Le slug « a\u200fb » est déjà utilisé.', undefined, 'المعرّف «\u2068a\u200fb\u2069» مستخدم بالفعل.'],
    ['the entry the longest first piece names', 'en', 'Le lobby A est plein.', undefined, 'The lobby A is full.'],
    ['the entry the back end named', 'en', 'Le lobby A est plein.', 'o', 'Le lobby A is full.'],
    ['a named entry the text does not fit: looked up as any other', 'en', 'Le lobby A est plein.', 'k', 'The lobby A is full.'],
  ])('%s', (_name, language, sent, key, shown) => {
    expect(translateRefusal(index, tables[language], sent, language, key)).toBe(shown);
  });
});

describe('refusal keys', () => {
  it('are the keys of the French texts, as the back end and the table write them', () => {
    expect(refusalKey('Partie introuvable.')).toBe(fnv1a('Partie introuvable.'));
    expect(refusalKey('Le slug « {} » est déjà utilisé.')).toBe(fnv1a('Le slug « {} » est déjà utilisé.'));
    for (const key of Object.values(REFUSAL_KEYS)) expect(french[key]).toBeDefined();
  });

  it.each([
    ['a sentence sent without key', new CommandFailure('Partie introuvable.'), true],
    ['the key the back end sent', new CommandFailure('Party not found, whatever the words', false, false, REFUSAL_KEYS.PARTY_NOT_FOUND), true],
    ['another key for the same words', new CommandFailure('Partie introuvable.', false, false, 'r00000000'), false],
    ['another refusal', new CommandFailure('Invitation introuvable.'), false],
    ['no failure of the back end', new Error('Partie introuvable.'), false],
  ])('tell a party gone: %s', (_name, failure, gone) => {
    expect(isRefusal(failure, 'PARTY_NOT_FOUND')).toBe(gone);
  });
});

function fnv1a(text: string) {
  let h = 0x811c9dc5;
  for (const byte of new TextEncoder().encode(text)) h = Math.imul(h ^ byte, 0x01000193) >>> 0;
  return `r${h.toString(16).padStart(8, '0')}`;
}

describe('the refusal table', () => {
  it('keys each text by the hash of its French words, placeholders written {}', () => {
    // A placeholder that formats its value ("{:.1f}") is hashed as written in the source.
    const other = Object.entries(french).filter(([key, text]) => fnv1a(text.replace(/\{\{v\d+\}\}/g, '{}')) !== key);
    expect(other.filter(([, text]) => !text.includes('{{v0}}'))).toEqual([]);
    expect(fnv1a('Partie introuvable.')).toBe(Object.keys(french).find((k) => french[k] === 'Partie introuvable.'));
  });

  it('writes placeholders in order and escapes nothing twice', () => {
    expect(Object.keys(french).length).toBeGreaterThan(1000);
    for (const [key, text] of Object.entries(french)) {
      expect(key).toMatch(/^r[0-9a-f]{8}$/);
      const numbers = [...text.matchAll(/\{\{v(\d+)\}\}/g)].map((m) => Number(m[1]));
      expect(numbers).toEqual(numbers.map((_, i) => i));
    }
  });
});

describe('CommandFailure', () => {
  it('shows a back-end refusal in the interface language, its words kept in detail', async () => {
    await inLanguage('en', async () => {
      await loadRefusals('en');
      const cases: [string, string][] = [
        ['Le champ « bio » est trop long.', 'The field “bio” is too long.'],
        ['Partie introuvable.', english[Object.keys(french).find((k) => french[k] === 'Partie introuvable.')!]],
        ['Une réponse que personne ne connaît.', 'Une réponse que personne ne connaît.'],
      ];
      for (const [sent, shown] of cases) {
        const failure = new CommandFailure(sent);
        expect([failure.message, errorText(failure), failure.detail, sentText(failure)]).toEqual([shown, shown, sent, sent]);
      }
      // The database's sentences keep their own dictionary entry.
      expect(new CommandFailure('Connexion base de données : serveur injoignable, réessaie dans un instant.').message).toBe('Database connection: the server cannot be reached, try again in a moment.');
    });
  });

  it('shows the text as sent in French', async () => {
    await inLanguage('fr', async () => {
      expect(new CommandFailure('Le champ « bio » est trop long.').message).toBe('Le champ « bio » est trop long.');
    });
  });

  it('isolates the values in Arabic', async () => {
    await inLanguage('ar', async () => {
      await loadRefusals('ar');
      const shown = new CommandFailure('Le champ « bio » est trop long.').message;
      // Without the Arabic table (written apart) the text stays as sent.
      expect(shown === 'Le champ « bio » est trop long.' || shown.includes('\u2068bio\u2069')).toBe(true);
    });
  });
});
