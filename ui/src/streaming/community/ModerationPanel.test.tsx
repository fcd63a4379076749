import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { installBridgeDouble, type BridgeDouble } from '../../shell/bridge/double';
import { initI18n } from '../../shell/i18n';
import { useAuthStore } from '../../shell/stores/auth';
import { useToastStore } from '../../shell/stores/toast';
import { useMyGraphStore } from '../../social';
import type { StreamChatReportRow } from './api';
import { ModerationPanel, parseUserId } from './ModerationPanel';
import { ModTab } from './ModTab';

initI18n();

const toasts = () => useToastStore.getState().toasts.map((t) => [t.title, t.description]);
const flush = () => act(async () => undefined);
const tab = (name: string) => fireEvent.click(screen.getByRole('tab', { name }));

describe('user ids', () => {
  it.each([
    ['42', 42],
    [' 42 ', 42],
    ['+42', null],
    ['4.2', null],
    ['0', null],
    ['abc', null],
    ['2147483648', null],
  ])('"%s" is %s', (text, id) => expect(parseUserId(text)).toBe(id));
});

describe('moderation panel', () => {
  let bridge: BridgeDouble;
  let mods: Record<string, unknown>[];
  let reports: StreamChatReportRow[];
  let bans: Record<string, unknown>[];

  const report = (id: number, over: Partial<StreamChatReportRow> = {}): StreamChatReportRow => ({
    id, streamer_id: '12', streamer_pseudo: 'A', reporter_pseudo: 'B', target_pseudo: 'C', message_excerpt: 'sale ligne', reason: 'insulte', status: 'pending', created_at: 1_797_000_000_000, ...over,
  });

  beforeEach(() => {
    bridge = installBridgeDouble();
    bridge.handle('bug_report', () => null);
    mods = [
      { user_id: '20', pseudo: 'Bea', avatar_url: null, status: 'active', created_at: 1 },
      { user_id: '21', pseudo: 'Cid', avatar_url: null, status: 'pending', created_at: 2 },
    ];
    reports = [report(1), report(2, { status: 'actioned' }), report(3, { streamer_id: '99' })];
    bans = [{ user_id: '30', pseudo: 'Troll', avatar_url: null, reason: 'spam', created_at: 1_797_000_000_000 }];
    bridge.handle('stream_mod_list', () => mods);
    bridge.handle('stream_mod_invite', () => null);
    bridge.handle('stream_mod_revoke', (a) => {
      mods = mods.filter((m) => m.user_id !== String(a?.moderatorId));
      return null;
    });
    bridge.handle('stream_chat_reports_list', () => reports);
    bridge.handle('stream_chat_report_resolve', (a) => {
      reports = reports.map((r) => (r.id === a?.reportId ? { ...r, status: a?.status as StreamChatReportRow['status'] } : r));
      return null;
    });
    bridge.handle('stream_bans_list', () => bans);
    bridge.handle('stream_ban_lift', () => {
      bans = [];
      return null;
    });
    bridge.handle('stream_mod_log_list', () => [
      { id: 1, action: 'mod-invite', actor_pseudo: 'A', target_pseudo: 'Cid', detail: '', created_at: 1 },
      { id: 2, action: 'unban', actor_pseudo: 'A', target_pseudo: 'Troll', detail: '', created_at: 2 },
      { id: 3, action: 'gems_award', actor_pseudo: 'A', target_pseudo: 'Bea', detail: '25', created_at: 3 },
    ]);
    bridge.handle('relations_my_graph', () => ({ following: [], followers: [{ user_id: '20', pseudo: 'Bea' }, { user_id: '40', pseudo: 'Dan' }] }));
    useAuthStore.setState({ token: 'tok', user: { id: '12', displayName: 'A', nickname: 'A' } });
    useToastStore.getState().actions.reset();
    useMyGraphStore.getState().actions.reset();
  });
  afterEach(cleanup);

  it('lists the team with its statuses, invites by id or among followers, and revokes', async () => {
    render(<ModerationPanel streamerUserId={12} />);
    await flush();
    expect(bridge.callsOf('stream_mod_list')).toEqual([{ token: 'tok', streamerId: 12 }]);
    const rows = screen.getAllByTestId('mod-row');
    expect(rows.map((r) => r.textContent)).toEqual([expect.stringContaining('Modérateur actif'), expect.stringContaining('Invitation en attente')]);

    for (const bad of ['abc', '+7', '']) {
      fireEvent.change(screen.getByTestId('mod-invite-id'), { target: { value: bad } });
      fireEvent.click(screen.getByTestId('mod-invite-send'));
    }
    await flush();
    expect(toasts().at(-1)).toEqual(['ID invalide', 'Entre un identifiant utilisateur valide.']);
    expect(bridge.callsOf('stream_mod_invite')).toEqual([]);
    fireEvent.change(screen.getByTestId('mod-invite-id'), { target: { value: '77' } });
    fireEvent.click(screen.getByTestId('mod-invite-send'));
    await flush();
    expect(bridge.callsOf('stream_mod_invite')).toEqual([{ token: 'tok', targetUserId: 77 }]);
    expect(toasts().at(-1)).toEqual(['Invitation envoyée', null]);

    // Followers already in the team are not offered.
    const select = screen.getByTestId('mod-invite-follower') as HTMLSelectElement;
    expect(Array.from(select.options).map((o) => o.value)).toEqual(['', '40']);
    fireEvent.change(select, { target: { value: '40' } });
    fireEvent.click(screen.getByTestId('mod-invite-follower-send'));
    await flush();
    expect(bridge.callsOf('stream_mod_invite').at(-1)).toEqual({ token: 'tok', targetUserId: 40 });

    fireEvent.click(within(screen.getAllByTestId('mod-row')[1]!).getByTestId('mod-revoke'));
    await flush();
    expect(bridge.callsOf('stream_mod_revoke')).toEqual([{ token: 'tok', moderatorId: 21 }]);
    expect(screen.getAllByTestId('mod-row')).toHaveLength(1);
  });

  it("resolves this channel's reports: Ignorer dismisses, Traité actions", async () => {
    render(<ModerationPanel streamerUserId={12} initialTab="reports" />);
    await flush();
    expect(screen.getAllByTestId('report-row').map((r) => r.dataset.report)).toEqual(['1', '2']);
    expect(within(screen.getAllByTestId('report-row')[1]!).queryByTestId('report-action')).toBeNull();
    fireEvent.click(screen.getByTestId('report-action'));
    await flush();
    expect(bridge.callsOf('stream_chat_report_resolve')).toEqual([{ token: 'tok', reportId: 1, status: 'actioned' }]);
    expect(screen.getAllByTestId('report-row')[0]!.dataset.status).toBe('actioned');
    reports = [report(4)];
    fireEvent.click(screen.getByRole('button', { name: 'Rafraîchir' }));
    await flush();
    fireEvent.click(screen.getByTestId('report-dismiss'));
    await flush();
    expect(bridge.callsOf('stream_chat_report_resolve').at(-1)).toEqual({ token: 'tok', reportId: 4, status: 'dismissed' });
    bridge.fail('stream_chat_report_resolve', 'stream_chat_report_resolve: down');
    reports = [report(5)];
    fireEvent.click(screen.getByRole('button', { name: 'Rafraîchir' }));
    await flush();
    fireEvent.click(screen.getByTestId('report-action'));
    await flush();
    expect(toasts().at(-1)).toEqual(['Mise à jour impossible', 'stream_chat_report_resolve: down']);
  });

  it('shows the bans with their lift and the log with its labels, and the subscribers note', async () => {
    render(<ModerationPanel streamerUserId="12" />);
    await flush();
    tab('Historique');
    await flush();
    expect(screen.getAllByTestId('log-row').map((r) => r.firstElementChild?.textContent)).toEqual(['Mod +', 'Unban', 'gems_award']);
    fireEvent.click(screen.getByTestId('ban-lift'));
    await flush();
    expect(bridge.callsOf('stream_ban_lift')).toEqual([{ token: 'tok', bannedUserId: 30 }]);
    expect(screen.queryByTestId('ban-row')).toBeNull();
    expect(toasts().at(-1)).toEqual(['Ban levé', 'Troll']);
    tab('Abonnés');
    expect(screen.getByTestId('mod-subs').textContent).toBe("Les abonnés arriveront avec le système d'abonnement payant.");
    tab('Followers');
    await flush();
    expect(screen.getAllByTestId('follower-row')).toHaveLength(2);
    fireEvent.click(screen.getByTestId('follower-invite'));
    await flush();
    expect(bridge.callsOf('stream_mod_invite')).toEqual([{ token: 'tok', targetUserId: 40 }]);
  });

  it("a moderator of another's channel sees the team and the reports only", async () => {
    useAuthStore.setState({ user: { id: '20', displayName: 'Bea', nickname: 'Bea' } });
    render(<ModerationPanel streamerUserId={12} initialTab="history" />);
    await flush();
    expect(screen.getAllByRole('tab').map((t) => t.textContent)).toEqual(['Modérateurs', 'Signalements']);
    expect(screen.getByTestId('mod-reports')).toBeTruthy();
    expect(bridge.callsOf('stream_bans_list')).toEqual([]);
    tab('Modérateurs');
    await flush();
    expect(screen.queryByTestId('mod-invite-id')).toBeNull();
    expect(screen.queryByTestId('mod-revoke')).toBeNull();
  });
});

describe('Mod tab', () => {
  beforeEach(() => {
    installBridgeDouble().handle('gems_get', () => ({ balance: 10, ledger: [] }));
    useAuthStore.setState({ token: 'tok' });
  });
  afterEach(cleanup);

  it('marks viewers locally, counts them, resets, and opens the award dialog', async () => {
    render(<ModTab streamId="s-12" streamerUserId={12} viewers={[{ userId: 1, name: 'kaibo' }, { userId: null, socketId: 'x', name: 'anon' }]} />);
    const count = (id: string) => screen.getByTestId(id).querySelector('strong')?.textContent;
    const [first, second] = screen.getAllByTestId('mod-viewer');
    fireEvent.click(within(first!).getByTestId('mod-mute'));
    fireEvent.click(within(second!).getByTestId('mod-ban'));
    expect(within(first!).getByTestId('mod-mute').textContent).toBe('Muté');
    expect(within(second!).getByTestId('mod-ban').textContent).toBe('Banni');
    expect([count('mod-count-online'), count('mod-count-muted'), count('mod-count-banned')]).toEqual(['2', '1', '1']);
    fireEvent.click(screen.getByTestId('mod-reset'));
    expect([count('mod-count-muted'), count('mod-count-banned')]).toEqual(['0', '0']);
    expect((within(second!).getByTestId('mod-gems') as HTMLButtonElement).disabled).toBe(true);
    fireEvent.click(within(first!).getByTestId('mod-gems'));
    await flush();
    expect(screen.getByTestId('gems-dialog').dataset.mode).toBe('award');
  });
});
