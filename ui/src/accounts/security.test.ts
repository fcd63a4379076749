import { describe, expect, it } from 'vitest';
import { codeDigits, exportFileName, passwordProblem, readOAuthStart, totpAccountName } from './security';

describe('account security rules', () => {
  it.each([
    ['1234567', '1234567', 'short'],
    ['12345678', '12345678', null],
    ['12345678', '12345679', 'mismatch'],
    ['éééééééé', 'éééééééé', null],
  ])('password %s / %s → %s', (next, confirmation, problem) => {
    expect(passwordProblem(next, confirmation)).toBe(problem);
  });

  it.each([
    ['12 34 56', '123456'],
    ['1a2b3c4d5e6f7', '123456'],
    ['', ''],
  ])('code %j keeps %j', (typed, digits) => {
    expect(codeDigits(typed)).toBe(digits);
  });

  it('names the secret after the display name, else the id, else a fixed name', () => {
    expect(totpAccountName({ displayName: 'Zed', id: '4' })).toBe('Zed');
    expect(totpAccountName({ displayName: ' ', id: '4' })).toBe('4');
    expect(totpAccountName(null)).toBe('compte-quenzo');
  });

  it('names the export after the user and the generation time', () => {
    expect(exportFileName(42, 1782216000)).toBe('qu3nzo-export-42-2026-06-23T12-00-00-000Z.json');
  });

  it.each([
    ['https://id.example/authorize?client_id=__CLIENT_ID_NOT_CONFIGURED__&state=1', 'preview'],
    ['__PSN_MANUAL_NPSSO__', 'psn'],
    ['__PSN_MANUAL_NPSSO____CLIENT_ID_NOT_CONFIGURED__', 'preview'],
    ['https://id.example/authorize?client_id=abc', 'open'],
    ['__UNKNOWN_PROVIDER__medal', 'refused'],
    ['file:///etc/passwd', 'refused'],
    [null, 'refused'],
  ])('start answer %j reads as %s', (answer, kind) => {
    expect(readOAuthStart(answer).kind).toBe(kind);
  });
});
