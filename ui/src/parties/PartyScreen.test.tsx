import { act, cleanup, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { channelRecord, memberRecord, partyRecord, signedInBridge } from './testing';

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});
beforeEach(() => {
  localStorage.clear();
  sessionStorage.clear();
  vi.resetModules();
});

const partyRow = partyRecord({
  id: 42, group_id: 'G1', party_type: 'community', host_user_id: 9, host_pseudo: 'hote', host_nickname: 'Hôte', title: 'Soirée', status: 'full',
  capacity: 4, current_count: 2, visibility: 'group', public_code: 'ABCD2345', admin_user_ids: null, game_slug: null,
});
// What the screen polls, with the interval of each: the party, the members
// column (members, roles and assignments read together), the open channel's
// messages and its voice presences.
const POLLED = { group_party_get: 5, group_party_members: 10, party_roles_list: 10, party_role_members_list: 10, party_chat_list: 3, party_voice_list: 3 };

async function setUp() {
  const b = await signedInBridge();
  b.handle('group_party_get', () => partyRow)
    .handle('group_party_members', () => [memberRecord({ user_id: 9, pseudo: 'hote', is_host: true, is_admin: true }), memberRecord({ user_id: 7, pseudo: 'me', is_host: false, is_admin: false })])
    .handle('party_roles_list', () => [])
    .handle('party_role_members_list', () => [])
    .handle('party_my_permissions', () => 3)
    .handle('groups_list_my_official_games', () => [])
    .handle('party_channels_list', () => [channelRecord({ id: 3, party_id: 42, name: 'général', kind: 'hybrid', position: 0, is_default: true })])
    .handle('party_categories_list', () => [])
    .handle('party_channel_my_caps', () => ({ can_view: true, can_send: true, can_voice: true, can_stream: true }))
    .handle('party_chat_list', () => [])
    .handle('party_voice_list', () => []);
  const counts = () => Object.fromEntries(Object.keys(POLLED).map((c) => [c, b.callsOf(c).length])) as Record<keyof typeof POLLED, number>;
  return { b, counts };
}

describe('party screen polls', () => {
  it('run each at its own interval, all stop while the screen is hidden, come back with it and end with it', async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    const { b, counts } = await setUp();
    const { PartyScreen } = await import('./PartyScreen');
    const { ScreenShown } = await import('../shell/screenShown');
    const ui = (shown: boolean) => <ScreenShown shown={shown}><PartyScreen partyId={42} onClose={() => undefined} /></ScreenShown>;
    const view = render(ui(true));
    await screen.findByTestId('party-chat', {}, { timeout: 20000 });
    await screen.findAllByTestId('party-member');
    await act(() => vi.advanceTimersByTimeAsync(100));
    // The open channel's rights are read once, for its tabs and its voice connection.
    expect(b.callsOf('party_channel_my_caps')).toEqual([{ token: 'tok', channelId: 3 }]);

    const start = counts();
    await act(() => vi.advanceTimersByTimeAsync(30_000));
    const after = counts();
    for (const [command, seconds] of Object.entries(POLLED)) {
      const runs = after[command as keyof typeof POLLED] - start[command as keyof typeof POLLED];
      // Never faster than the command's interval, and never stopped.
      expect([command, runs >= 30 / seconds && runs <= 30 / seconds + 1]).toEqual([command, true]);
    }

    view.rerender(ui(false));
    const hidden = counts();
    await act(() => vi.advanceTimersByTimeAsync(60_000));
    expect(counts()).toEqual(hidden);

    // Shown again: every poll reads at once, then goes on.
    view.rerender(ui(true));
    await act(() => vi.advanceTimersByTimeAsync(100));
    const back = counts();
    for (const command of Object.keys(POLLED) as (keyof typeof POLLED)[]) expect([command, back[command] > hidden[command]]).toEqual([command, true]);

    view.unmount();
    const closed = counts();
    await act(() => vi.advanceTimersByTimeAsync(60_000));
    expect(counts()).toEqual(closed);
  });
});

describe('party screen during an outage', () => {
  const LOST = 'Connexion base de données : serveur injoignable, réessaie dans un instant.';
  // Which reads fail: all of them (the database lost), or one column's own
  // refusal, which that column still shows itself.
  const CASES: { name: string; failing: (cmd: string) => string | null; alerts: string[]; where: string[] }[] = [
    { name: 'the database lost', failing: () => LOST, alerts: [LOST], where: ['party-outage'] },
    { name: 'the messages refused', failing: (cmd) => (cmd === 'party_chat_list' ? 'Permission refusée pour cette action.' : null), alerts: ['Permission refusée pour cette action.'], where: ['party-chat'] },
  ];
  it.each(CASES)('$name: each sentence shows once, and goes once calls answer again', async ({ failing, alerts, where }) => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    const { b } = await setUp();
    const { CommandFailure } = await import('../shell/bridge');
    const { PartyScreen } = await import('./PartyScreen');
    // Every command answers as set up until `down`.
    let down = false;
    const invoke = b.invoke.bind(b);
    b.invoke = async (cmd, args) => {
      const refusal = down ? failing(cmd) : null;
      if (refusal) {
        b.calls.push({ cmd, args });
        throw new CommandFailure(refusal);
      }
      return invoke(cmd, args);
    };
    render(<PartyScreen partyId={42} onClose={() => undefined} />);
    await screen.findByTestId('party-chat', {}, { timeout: 20000 });
    await screen.findAllByTestId('party-member');
    down = true;
    await act(() => vi.advanceTimersByTimeAsync(12_000));
    const shown = screen.queryAllByRole('alert');
    expect(shown.map((e) => e.textContent)).toEqual(alerts);
    expect(shown.map((e) => e.closest('[data-testid="party-outage"], [data-testid="party-chat"], [data-testid="party-members"]')?.getAttribute('data-testid'))).toEqual(where);
    // What the columns showed before stays.
    expect(screen.getAllByTestId('party-member')).toHaveLength(2);
    down = false;
    await act(() => vi.advanceTimersByTimeAsync(12_000));
    expect(screen.queryAllByRole('alert')).toEqual([]);
  });
});

describe("party screen's game-group button", () => {
  const LOST = 'Connexion base de données : serveur injoignable, réessaie dans un instant.';
  const RUST = { slug: 'rust', display_name: 'Rust', group_id: 'O7', icon_url: null };
  const NOT_FOUND = "Groupe-jeu officiel introuvable (tu n'en es peut-être pas membre)";
  // What the official games answer first, what the button then offers, and
  // what it offers once calls answer again (only a failed read runs again).
  const CASES: { name: string; games: unknown[] | null; title: string; alert: string | null; titleBack: string }[] = [
    { name: 'the game group found', games: [RUST], title: 'Aller au groupe-jeu Rust', alert: null, titleBack: 'Aller au groupe-jeu Rust' },
    { name: 'no group for the game', games: [], title: NOT_FOUND, alert: null, titleBack: NOT_FOUND },
    { name: 'the games not read', games: null, title: `Lecture impossible · ${LOST}`, alert: `Lecture impossible · ${LOST}`, titleBack: 'Aller au groupe-jeu Rust' },
  ];
  it.each(CASES)('$name: the button and its line say so, and a failed read runs again once calls answer', async ({ games, title, alert, titleBack }) => {
    const { b } = await setUp();
    b.handle('group_party_get', () => ({ ...partyRow, game_slug: 'rust' })).handle('friends_list', () => []);
    if (games) b.handle('groups_list_my_official_games', () => games);
    else b.fail('groups_list_my_official_games', LOST);
    const { PartyScreen } = await import('./PartyScreen');
    render(<PartyScreen partyId={42} onClose={() => undefined} />);
    const button = await screen.findByTestId('party-game-group', {}, { timeout: 20000 });
    await vi.waitFor(() => expect(button.getAttribute('title')).toBe(title), { timeout: 20000 });
    expect((button as HTMLButtonElement).disabled).toBe(title !== 'Aller au groupe-jeu Rust');
    expect(screen.queryByTestId('party-game-group-failure')?.textContent ?? null).toBe(alert);

    b.handle('groups_list_my_official_games', () => [RUST]);
    // Any call of the session answering again.
    const { invoke } = await import('../shell/bridge');
    await act(() => invoke('friends_list', { token: 'tok' }).then(() => undefined));
    await vi.waitFor(() => expect(button.getAttribute('title')).toBe(titleBack), { timeout: 20000 });
    expect(screen.queryByTestId('party-game-group-failure')).toBeNull();
  });

  it('while the games are read, the button does not say the group cannot be found', async () => {
    const { b } = await setUp();
    let answer: (games: unknown[]) => void = () => undefined;
    b.handle('group_party_get', () => ({ ...partyRow, game_slug: 'rust' })).handle('friends_list', () => [])
      .handle('groups_list_my_official_games', () => new Promise((resolve) => { answer = resolve; }));
    const { PartyScreen } = await import('./PartyScreen');
    render(<PartyScreen partyId={42} onClose={() => undefined} />);
    const button = await screen.findByTestId('party-game-group', {}, { timeout: 20000 });
    await vi.waitFor(() => expect(b.callsOf('groups_list_my_official_games')).toHaveLength(1), { timeout: 20000 });
    expect(button.getAttribute('title')).toBe('Chargement…');
    expect(button.getAttribute('aria-busy')).toBe('true');
    answer([]);
    await vi.waitFor(() => expect(button.getAttribute('title')).toBe(NOT_FOUND), { timeout: 20000 });
    expect(button.getAttribute('aria-busy')).toBeNull();
  });
});
