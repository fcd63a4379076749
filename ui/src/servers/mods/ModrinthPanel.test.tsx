import { cleanup, render, screen } from '@testing-library/react';
import { afterEach, beforeAll, describe, expect, it, vi } from 'vitest';
import { initI18n } from '../../shell/i18n';
import { inLanguage } from '../../shell/i18n/testing';
import { partyFromRow } from '../../parties';
import type { ServerCtx } from '../tools/types';
import { ModrinthPanel } from './ModrinthPanel';
import { groupParty } from '../../parties/testing';

const party = partyFromRow(groupParty({ id: 42, group_id: 'G1', party_type: 'dedicated_local', host_user_id: 7, host_pseudo: 'me', title: 'Srv', status: 'open', capacity: 8, current_count: 1, visibility: 'group', public_code: 'ABCD2345', game_slug: 'minecraft' }));
const ctx: ServerCtx = {
  party, channel: { id: 3, name: 'serveur' } as ServerCtx['channel'], mask: 0, token: 'tok', isAdmin: true, isHost: true,
  rconConfig: null, setRconConfig: () => undefined, sftpConfig: null, setSftpConfig: () => undefined, access: null,
};

beforeAll(() => {
  initI18n();
});
afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
});

describe('Modrinth search', () => {
  it.each([
    ['fr', '1 234 567 téléchargements'],
    ['en', '1,234,567 downloads'],
    ['de', '1.234.567'],
    ['ja', '1,234,567'],
  ])('counts a mod\'s downloads the %s way', (language, want) =>
    inLanguage(language, async () => {
      const answer = { hits: [{ project_id: 'AANobbMI', slug: 'sodium', title: 'Sodium', description: 'Rendu rapide', downloads: 1234567 }] };
      vi.stubGlobal('fetch', vi.fn(async () => new Response(JSON.stringify(answer), { status: 200, headers: { 'Content-Type': 'application/json' } })));
      render(<ModrinthPanel ctx={ctx} />);
      const hit = await screen.findByTestId('modrinth-hit');
      expect((hit.textContent ?? '').replace(/\s/g, ' ')).toContain(want);
    }));
});
