import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { initI18n } from '../../shell/i18n';
import { switchAccount } from '../../shell/stores/accountScope';
import { useAuthStore } from '../../shell/stores/auth';
import { useToastStore } from '../../shell/stores/toast';
import { usePermissionsStore, resetTrustForTests } from '../../accounts';
import { AntiCheat } from './AntiCheat';
import { resetIntegrityForTests, setIntegrityDrawsForTests, useIntegrityStore } from './integrity';
import { Matchmaking } from './Matchmaking';
import { resetMatchmakingForTests, setMatchmakingDrawsForTests, useMatchmakingStore } from './store';

const seeded = (seed: number) => () => ((seed = (seed * 1103515245 + 12345) % 2147483648) / 2147483648);
const PRACTICE = 'Entraînement local : joueurs, serveur et contrôles simulés sur cet appareil.';
const pass = (ms: number) => act(() => vi.advanceTimersByTime(ms));
const passAsync = (ms: number) => act(() => vi.advanceTimersByTimeAsync(ms));

beforeAll(() => {
  initI18n();
});
beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(new Date('2026-12-19T20:00:00Z'));
  localStorage.clear();
  switchAccount('11');
  resetMatchmakingForTests();
  resetIntegrityForTests();
  resetTrustForTests();
  useToastStore.getState().actions.reset();
  usePermissionsStore.setState({ trustScore: 55 });
  useAuthStore.setState({ user: { id: '11', displayName: 'Aline', nickname: 'Aline' } });
  setMatchmakingDrawsForTests(seeded(3), () => Date.now());
  setIntegrityDrawsForTests(seeded(5));
});
afterEach(() => {
  cleanup();
  switchAccount(null);
  vi.useRealTimers();
});

/** Queues for `game` and waits for the match. */
async function untilFound(game: string) {
  fireEvent.click(document.querySelector(`[data-game="${game}"]`)!);
  fireEvent.click(screen.getByTestId('mm-join'));
  expect(screen.getByTestId('mm-queue').textContent).toContain('Recherche en cours…');
  expect(screen.getByTestId('mm-bracket').textContent).toBe('Bracket : ±100 ELO');
  await pass(5000);
  return screen.getByTestId('mm-found');
}

describe('Matchmaking screen', () => {
  it('goes from the queue through the veto, the server log and the scan to the result and its details', async () => {
    render(<Matchmaking />);
    expect(screen.getByTestId('practice-notice').textContent).toBe(PRACTICE);
    expect(screen.getAllByTestId('mm-ticket').length).toBeGreaterThan(0);
    const found = await untilFound('cs2');
    expect(screen.getByText('Match trouvé')).toBeTruthy();
    expect(within(found).getByTestId('mm-countdown').textContent).toMatch(/^Lancement dans 1[0-5] s$/);
    fireEvent.click(screen.getByTestId('mm-accept'));
    const lobby = screen.getByTestId('mm-lobby');
    expect(within(lobby).getByText('Lobby de match')).toBeTruthy();
    expect(screen.getByTestId('mm-server-log').textContent).toBe('En attente de la map (veto en cours).');

    const map = (name: string) => document.querySelector(`[data-testid="mm-map"][data-map="${name}"]`) as HTMLElement;
    fireEvent.click(map('Mirage'));
    // B's step: a click bans nothing.
    fireEvent.click(map('Nuke'));
    expect([map('Mirage').dataset.bannedBy, map('Nuke').dataset.bannedBy]).toEqual(['A', '']);
    await pass(600);
    const bannedByB = [...document.querySelectorAll('[data-testid="mm-map"][data-banned-by="B"]')];
    expect(bannedByB).toHaveLength(1);
    for (let i = 0; i < 2; i++) {
      fireEvent.click(document.querySelector('[data-testid="mm-map"][data-banned-by=""]') as HTMLElement);
      await pass(600);
    }
    expect(document.querySelectorAll('[data-testid="mm-map"][data-banned-by="A"]')).toHaveLength(3);
    expect(document.querySelectorAll('[data-testid="mm-map"][data-selected="true"]')).toHaveLength(1);
    expect((screen.getByTestId('mm-launch') as HTMLButtonElement).disabled).toBe(true);

    await passAsync(3200);
    expect(screen.getByTestId('mm-server-log').textContent).toMatch(/Match server READY on port \d+$/);
    expect(screen.getByTestId('mm-integrity').dataset.phase).toBe('clean');
    fireEvent.click(screen.getByTestId('mm-launch'));

    const result = screen.getByTestId('mm-result');
    expect(['Victoire', 'Défaite']).toContain(within(result).getByRole('heading').textContent);
    expect(screen.getByTestId('mm-rating-before').textContent).toBe('Rating avant 1500');
    expect(screen.getByTestId('mm-rating-after').textContent).toMatch(/^Rating après \d+ [+-]\d+$/);
    const row = screen.getByTestId('mm-history-row');
    expect(row.textContent).toContain("à l'instant");
    fireEvent.click(row);
    const details = screen.getByTestId('mm-details');
    expect(within(details).getAllByRole('table')).toHaveLength(2);
    expect(within(details).getByText('Évolution round par round')).toBeTruthy();
    expect(within(details).getAllByText('ADR').length).toBe(2);
    fireEvent.click(within(details).getAllByRole('button', { name: 'K/D' })[0]);
    expect(within(details).getAllByRole('columnheader').find((h) => h.getAttribute('aria-sort') === 'descending')?.textContent).toBe('K/D');
    fireEvent.click(screen.getByTestId('mm-download'));
    expect(useToastStore.getState().toasts[0]).toMatchObject({ title: 'Téléchargement démo' });
    fireEvent.keyDown(window, { key: 'Escape' });
    expect(screen.queryByTestId('mm-details')).toBeNull();
    fireEvent.click(screen.getByTestId('mm-continue'));
    expect(screen.queryByTestId('mm-result')).toBeNull();
  });

  it('leaves the queue when the match dialog is closed with Escape', async () => {
    render(<Matchmaking />);
    await untilFound('apex');
    fireEvent.keyDown(window, { key: 'Escape' });
    expect(screen.queryByTestId('mm-found')).toBeNull();
    expect(useMatchmakingStore.getState().selfTicket).toBeNull();
    expect(screen.getByTestId('mm-join')).toBeTruthy();
  });

  it('accepts by itself after 15 s and keeps the launch disabled while the scan is flagged', async () => {
    useIntegrityStore.getState().actions.setSimulateFlagged(true);
    render(<Matchmaking />);
    await untilFound('rocketl');
    await pass(15_000);
    expect(screen.getByTestId('mm-lobby')).toBeTruthy();
    await passAsync(3200);
    expect(screen.getByTestId('mm-server').dataset.phase).toBe('ready');
    expect(screen.getByTestId('mm-integrity').dataset.phase).toBe('flagged');
    expect((screen.getByTestId('mm-launch') as HTMLButtonElement).disabled).toBe(true);
    expect(useMatchmakingStore.getState().actions.resolveLobby('Aline')).toBeNull();
    expect(usePermissionsStore.getState().trustScore).toBe(15);
  });
});

describe('AntiCheat screen', () => {
  it('scans, shows Process Scan failing under simulation, and restores trust on appeal', async () => {
    render(<AntiCheat />);
    expect(screen.getByTestId('practice-notice').textContent).toBe(PRACTICE);
    expect(screen.getByText('Aucun incident')).toBeTruthy();
    expect(screen.getByText("Ton compte n'a aucune sanction ni alerte d'intégrité.")).toBeTruthy();
    expect(screen.getByText('Jamais')).toBeTruthy();
    fireEvent.click(screen.getByTestId('ac-simulate'));
    fireEvent.click(screen.getByTestId('ac-rescan'));
    expect(screen.getByTestId('ac-phase').textContent).toBe('Scan en cours');
    expect((screen.getByTestId('ac-rescan') as HTMLButtonElement).disabled).toBe(true);
    await passAsync(3000);
    expect(screen.getByTestId('ac-phase').textContent).toBe('Anomalie active');
    const states = [...document.querySelectorAll<HTMLElement>('[data-testid="ac-check"]')].map((c) => `${c.dataset.check}:${c.dataset.state}`);
    expect(states).toEqual(['hwid:ok', 'secure_boot:ok', 'kernel_mode:ok', 'process_scan:fail', 'overlay_check:ok', 'vm_detect:ok']);
    expect(screen.getByText('Signature DLL d3xploit.dll détectée en mémoire', { selector: '.qzn-ac-fail' })).toBeTruthy();
    const incident = screen.getByTestId('ac-incident');
    expect(within(incident).getByText('Critique')).toBeTruthy();
    expect(within(incident).getByText('Global')).toBeTruthy();
    expect(within(incident).getByText('Trust -40')).toBeTruthy();
    expect(within(incident).getByText('Ban 7 j')).toBeTruthy();
    expect(screen.getByTestId('ac-trust').textContent).toBe('15');
    fireEvent.click(within(incident).getByTestId('ac-appeal'));
    expect(screen.getByTestId('ac-trust').textContent).toBe('55');
    expect(screen.getByTestId('ac-incident').dataset.status).toBe('dismissed');
    expect(screen.queryByTestId('ac-appeal')).toBeNull();
    expect(screen.getByTestId('ac-applied').textContent).toBe('0');
  });

  it('counts the confirmed impacts as "Trust appliqué" and empties the history', () => {
    const a = useIntegrityStore.getState().actions;
    a.postMatchAnalyze('cs2', 1, 60_000);
    vi.advanceTimersByTime(5);
    a.postMatchAnalyze('lol', 1, 60_000);
    render(<AntiCheat />);
    const rows = screen.getAllByTestId('ac-incident');
    expect(rows.map((r) => within(r).getByText(/^(CS2|LOL)$/).textContent)).toEqual(['LOL', 'CS2']);
    fireEvent.click(within(rows[0]).getByTestId('ac-confirm'));
    expect(screen.getByTestId('ac-applied').textContent).toBe('-10');
    expect(screen.getByTestId('ac-count').textContent).toBe('2');
    fireEvent.click(screen.getByTestId('ac-clear'));
    expect(screen.getByText('Aucun incident')).toBeTruthy();
  });
});
