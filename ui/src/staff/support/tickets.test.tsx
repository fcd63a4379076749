import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { BridgeDouble } from '../../shell/bridge/double';
import { globalSearchResult, globalSearchUser } from '../../groups/testing';
import { capText, checkTicketForm, type TicketForm } from './tickets';


afterEach(() => cleanup());
beforeEach(() => {
  localStorage.clear();
  vi.resetModules();
});

const form = (over: Partial<TicketForm> = {}): TicketForm => ({ ticketType: 'bug', pseudo: '', subject: 'Écran noir', body: 'Le jeu plante', ...over });

describe('ticket form checks', () => {
  it.each([
    { name: 'no session comes first', session: false, f: form({ subject: '' }), text: 'Session expirée, reconnecte-toi.' },
    { name: 'a 2-character subject', session: true, f: form({ subject: ' ab ' }), text: 'Le sujet doit faire au moins 3 caractères.' },
    { name: 'subject before message', session: true, f: form({ subject: 'ab', body: '' }), text: 'Le sujet doit faire au moins 3 caractères.' },
    { name: 'a 4-character message', session: true, f: form({ body: '  abcd  ' }), text: 'Le message doit faire au moins 5 caractères.' },
    { name: 'a user ticket without pseudo', session: true, f: form({ ticketType: 'user', pseudo: ' b ' }), text: "Indique le pseudo de l'utilisateur concerné." },
    { name: 'a pseudo is not asked for a bug', session: true, f: form({ pseudo: '' }), text: null },
    { name: 'three accented letters make a subject', session: true, f: form({ subject: 'éèà' }), text: null },
    { name: 'a user ticket with a pseudo', session: true, f: form({ ticketType: 'user', pseudo: 'bo' }), text: null },
  ])('$name', ({ session, f, text }) => {
    expect(checkTicketForm(session, f)?.text ?? null).toBe(text);
  });

  it('stops typed texts at their maximum in characters', () => {
    expect(Array.from(capText('é'.repeat(200), 180))).toHaveLength(180);
    expect(capText('court', 180)).toBe('court');
  });
});

async function setUp(search: (q: string) => unknown = () => globalSearchResult()) {
  const { initI18n } = await import('../../shell/i18n');
  initI18n();
  const { installBridgeDouble } = await import('../../shell/bridge/double');
  const b: BridgeDouble = installBridgeDouble();
  const { useAuthStore } = await import('../../shell/stores/auth');
  useAuthStore.setState({ token: 'tok', user: { id: '1', displayName: 'alice', nickname: 'Alice' }, status: 'connected', hydrated: true });
  const mine: Record<string, unknown>[] = [];
  b.handle('search_global', (a) => search(String(a?.query)))
    .handle('my_tickets_list', () => mine.map((x) => ({ ...x })))
    .handle('support_ticket_create', (a) => {
      const input = a?.input as Record<string, unknown>;
      const t = { id: String(40 + mine.length), ticketType: input.ticketType, targetUsername: input.targetUserId === 2 ? 'Bob' : null, subject: input.subject, body: input.body, status: 'open', createdAt: '2026-06-23T10:00:00Z', updatedAt: '2026-06-23T10:00:00Z' };
      mine.unshift(t);
      return t;
    })
    .handle('bug_report', () => null);
  const mod = await import('./tickets');
  const { TicketsSection } = await import('./TicketsSection');
  return { b, mine, mod, TicketsSection };
}

describe('target resolution', () => {
  const users = globalSearchResult({ users: [globalSearchUser({ user_id: 2, username: 'Bob' }), globalSearchUser({ user_id: 3, username: 'bobby' }), globalSearchUser({ user_id: 4, username: 'BOBINETTE' })] });
  it.each([
    { typed: 'bob', found: 2 },
    { typed: '  BOB ', found: 2 },
    { typed: 'bobby', found: 3 },
    { typed: 'bobi', found: null },
    { typed: 'bo', found: null },
  ])('"$typed" resolves to $found', async ({ typed, found }) => {
    const { b, mod } = await setUp(() => users);
    expect(await mod.resolveTarget(typed)).toBe(found);
    expect(b.callsOf('search_global')[0]).toMatchObject({ query: typed.trim(), limit: 8 });
  });

  it('finds nobody when the search fails or answers no list', async () => {
    const failing = await setUp(() => {
      throw new Error('Erreur de recherche');
    });
    expect(await failing.mod.resolveTarget('bob')).toBeNull();
    const odd = await setUp(() => ({ users: 'x' }));
    expect(await odd.mod.resolveTarget('bob')).toBeNull();
  });
});

describe('Support & tickets', () => {
  it('sends a user ticket about the user typed in other capitals, then lists it', async () => {
    const { b, TicketsSection } = await setUp(() => globalSearchResult({ users: [globalSearchUser({ user_id: 2, username: 'Bob' })] }));
    render(<TicketsSection />);
    await screen.findByTestId('tickets-empty');
    expect(screen.getByTestId('tickets-empty').textContent).toBe("Tu n'as encore ouvert aucun ticket.");
    fireEvent.change(screen.getByTestId('ticket-type'), { target: { value: 'user' } });
    fireEvent.change(screen.getByTestId('ticket-target'), { target: { value: 'bob' } });
    fireEvent.change(screen.getByTestId('ticket-subject'), { target: { value: '  Insultes en vocal  ' } });
    fireEvent.change(screen.getByTestId('ticket-description'), { target: { value: ' Il insulte tout le monde. ' } });
    fireEvent.click(screen.getByTestId('ticket-submit'));
    await screen.findByTestId('ticket-40');
    expect(b.callsOf('support_ticket_create')[0]).toEqual({ token: 'tok', input: { ticketType: 'user', targetUserId: 2, subject: 'Insultes en vocal', body: 'Il insulte tout le monde.' } });
    expect(screen.getByTestId('ticket-40-status').textContent).toBe('🆕 Ouvert');
    expect(screen.getByTestId('ticket-40').textContent).toContain(' · cible : Bob');
    expect((screen.getByTestId('ticket-subject') as HTMLInputElement).value).toBe('');
  });

  it('refuses a prefix of a user name in the alert line and sends nothing', async () => {
    const { b, TicketsSection } = await setUp(() => globalSearchResult({ users: [globalSearchUser({ user_id: 3, username: 'bobby' })] }));
    render(<TicketsSection />);
    fireEvent.change(screen.getByTestId('ticket-type'), { target: { value: 'user' } });
    fireEvent.change(screen.getByTestId('ticket-target'), { target: { value: 'bob' } });
    fireEvent.change(screen.getByTestId('ticket-subject'), { target: { value: 'Triche' } });
    fireEvent.change(screen.getByTestId('ticket-description'), { target: { value: 'Aimbot visible' } });
    fireEvent.click(screen.getByTestId('ticket-submit'));
    await waitFor(() => expect(screen.getByTestId('ticket-message').textContent).toBe('Aucun utilisateur trouvé avec le pseudo « bob ».'));
    expect(b.callsOf('support_ticket_create')).toHaveLength(0);
  });

  it('shows the back end refusal and each status with its label', async () => {
    const { b, mine, TicketsSection } = await setUp();
    b.fail('support_ticket_create', 'Tu as déjà ouvert 8 tickets cette heure. Réessaie plus tard.');
    const statuses = [['resolved', '✅ Résolu'], ['in_progress', '⏳ En cours'], ['closed', '🔒 Fermé']] as const;
    statuses.forEach(([status], i) => mine.push({ id: String(i + 1), ticketType: 'bug', targetUsername: null, subject: 'Sujet', body: 'Corps', status, createdAt: '2026-06-23T10:00:00Z', updatedAt: '2026-06-23T10:00:00Z' }));
    render(<TicketsSection />);
    for (const [i, [, label]] of statuses.entries()) expect((await screen.findByTestId(`ticket-${i + 1}-status`)).textContent).toBe(label);
    fireEvent.change(screen.getByTestId('ticket-subject'), { target: { value: 'Encore un' } });
    fireEvent.change(screen.getByTestId('ticket-description'), { target: { value: 'Toujours le même souci' } });
    fireEvent.click(screen.getByTestId('ticket-submit'));
    await waitFor(() => expect(screen.getByTestId('ticket-message').textContent).toBe('Tu as déjà ouvert 8 tickets cette heure. Réessaie plus tard.'));
    expect((screen.getByTestId('ticket-subject') as HTMLInputElement).value).toBe('Encore un');
  });

  it('follows a status change made by staff without reopening', async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    try {
      const { mine, TicketsSection } = await setUp();
      mine.push({ id: '5', ticketType: 'user', targetUsername: 'Bob', subject: 'Insultes', body: 'En vocal', status: 'open', createdAt: '2026-06-23T10:00:00Z', updatedAt: '2026-06-23T10:00:00Z' });
      render(<TicketsSection />);
      expect((await screen.findByTestId('ticket-5-status')).textContent).toBe('🆕 Ouvert');
      mine[0] = { ...mine[0], status: 'resolved' };
      await vi.advanceTimersByTimeAsync(10_000);
      await waitFor(() => expect(screen.getByTestId('ticket-5-status').textContent).toBe('✅ Résolu'));
    } finally {
      vi.useRealTimers();
    }
  });
});
