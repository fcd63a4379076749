import { beforeEach, describe, expect, it, vi } from 'vitest';

beforeEach(() => {
  vi.resetModules();
});

describe('staff wrappers', () => {
  it('send a bug report signed in or not, the token empty without a session', async () => {
    const { installBridgeDouble } = await import('../shell/bridge/double');
    const b = installBridgeDouble().handle('bug_report', () => null).handle('bot_appeal_submit', () => null);
    const { useAuthStore } = await import('../shell/stores/auth');
    const { bugs, reviewApi } = await import('./api');
    const input = { source: 'app', page: 'accueil', feature: 'test', message: 'x' };
    await bugs.report(input);
    useAuthStore.setState({ token: 't' });
    await bugs.report(input);
    await reviewApi.appeal('a', 'b', 'c');
    expect(b.callsOf('bug_report')).toEqual([{ token: '', input }, { token: 't', input }]);
    expect(b.callsOf('bot_appeal_submit')).toEqual([{ token: 't', q1: 'a', q2: 'b', q3: 'c' }]);
  });
});
