// The co-stream dialog's lives, read from a media server on loopback: a
// failed read says why, never that nobody else is live, keeps those listed,
// and goes once the server answers again.
import { act, cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { initI18n } from '../../shell/i18n';
import { useAuthStore } from '../../shell/stores/auth';
import { useLiveStreamStore } from '../../shell/stores/liveStream';
import { loopbackMediaServer } from '../testing';
import { CostreamDialog } from './CostreamDialog';
import { useCostreamStore } from './costream';

type Answer = { status: number; body: string };
let server: Awaited<ReturnType<typeof loopbackMediaServer>>;
let answer: Answer = { status: 200, body: '{"streams": []}' };
const onAir = (...names: string[]): Answer => ({ status: 200, body: JSON.stringify({ streams: names.map((n, i) => ({ customStreamId: `${n}-1`, streamerName: n, streamerUserId: 20 + i, title: `Rust avec ${n}` })) }) });
const down: Answer = { status: 503, body: '{}' };
const NONE = 'Aucun autre streamer en direct.';
const FAILED = 'Impossible de lire les streamers en direct · HTTP 503';

beforeAll(async () => {
  server = await loopbackMediaServer(() => answer);
});
afterAll(() => server.close());
beforeEach(() => {
  initI18n();
  useAuthStore.setState({ token: 't', user: { id: '7', displayName: 'Zoé', nickname: 'zoe' } });
  useLiveStreamStore.setState({ status: 'live', streamId: 'zoe-1' });
  useCostreamStore.getState().actions.reset();
});
afterEach(() => {
  cleanup();
  useLiveStreamStore.setState({ status: 'idle', streamId: null });
});

describe('co-stream dialog lives', () => {
  // What the media server answers at the opening and at each refresh, and
  // what the dialog then shows.
  const CASES: { name: string; answers: Answer[]; alert: string | null; listed: string[] }[] = [
    { name: 'nobody else on air', answers: [onAir()], alert: null, listed: [] },
    { name: 'the media server failing', answers: [down], alert: FAILED, listed: [] },
    { name: 'the media server failing after a read', answers: [onAir('Yan'), down], alert: FAILED, listed: ['Yan'] },
  ];
  it.each(CASES)('$name: the dialog says so, and lists the lives once the server answers again', async ({ answers, alert, listed }) => {
    answer = answers[0];
    server.paths.length = 0;
    render(<CostreamDialog open onClose={() => undefined} />);
    const dialog = await screen.findByTestId('studio-costream');
    for (const [i, next] of answers.entries()) {
      answer = next;
      if (i > 0) fireEvent.click(within(dialog).getByTitle('Actualiser'));
      await waitFor(() => expect(server.paths).toHaveLength(i + 1), { timeout: 20000 });
    }
    await waitFor(() => expect(within(dialog).queryByRole('alert')?.textContent.replace(/\s*Réessayer$/, '') ?? null).toBe(alert), { timeout: 20000 });
    // Never "nobody" over a read that failed; what was listed stays.
    expect(within(dialog).queryByText(NONE) !== null).toBe(alert === null && !listed.length);
    for (const name of listed) expect(within(dialog).getByText(name)).toBeTruthy();

    answer = onAir('Yan', 'Ilse');
    const again = within(dialog).queryByRole('button', { name: 'Réessayer' }) ?? within(dialog).getByTitle('Actualiser');
    await act(async () => fireEvent.click(again));
    await within(dialog).findByText('Ilse', {}, { timeout: 20000 });
    expect(within(dialog).queryByRole('alert')).toBeNull();
    expect(within(dialog).queryByText(NONE)).toBeNull();
  });
});
