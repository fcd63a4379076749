import { render, within } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import type { Party } from '../../parties';
import { inLanguage } from '../../shell/i18n/testing';
import { PartyServerState } from './PartyServerState';

// The row reads only the party's type, status, count and console configuration.
const party = (rconConfigId: number | null) => ({ id: 900 + (rconConfigId ?? 0), partyType: 'dedicated', status: 'open', currentCount: 0, rconConfigId }) as unknown as Party;

describe('server state in a party row', () => {
  it.each([
    ['fr', null, 'RCON non config'],
    ['fr', 1, 'vérif…'],
    ['en', null, 'RCON not set up'],
    ['en', 2, 'checking…'],
    ['ja', null, 'RCON 未設定'],
    ['ar', 3, 'جارٍ التحقق…'],
  ])('reads in %s (console configuration %s)', (language, rconConfigId, text) =>
    inLanguage(language, () => {
      const { container } = render(<PartyServerState party={party(rconConfigId)} />);
      expect(within(container).getByTestId('party-server-state').textContent).toBe(text);
    }));
});
