import { cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { groupEvent } from '../testing';

afterEach(() => cleanup());
beforeEach(() => {
  localStorage.clear();
  vi.resetModules();
});

const inTwoDays = new Date(Date.now() + 2 * 86400000);
const iso = `${inTwoDays.toISOString().slice(0, 19)}Z`;
const rows = [
  { id: 'ge-5', title: 'Soirée LAN', startsAt: iso, location: 'Lyon', city: null, country: null, category: 'meetup', host: 'Crew', confirmed: 1, description: null },
  { id: 'wp-9', title: 'Stream — mira', startsAt: iso, location: 'En ligne · youtube', city: null, country: null, category: 'stream', host: 'mira', confirmed: 3, description: null },
];

async function setUp() {
  const { initI18n } = await import('../../shell/i18n');
  initI18n();
  const { installBridgeDouble } = await import('../../shell/bridge/double');
  const b = installBridgeDouble();
  const { useAuthStore } = await import('../../shell/stores/auth');
  useAuthStore.setState({ token: 'tok', user: { id: '7', displayName: 'kai', nickname: 'Kai' }, status: 'connected', hydrated: true });
  b.handle('events_calendar_aggregate', () => rows).handle('group_event_respond', (a) => groupEvent({ id: 5, confirmed: a?.status === 'accepted' ? 2 : 1, myResponse: String(a?.status) }));
  const { Events } = await import('../screens/CalendarHub');
  render(<Events />);
  return b;
}

const card = async (id: string) => (await screen.findAllByTestId('calendar-event', {}, { timeout: 20000 })).find((c) => c.getAttribute('data-event-id') === id) as HTMLElement;

describe('calendar hub', () => {
  it('sends the answer on a group event to its group and keeps a watch party answer on the device', async () => {
    const b = await setUp();
    const lan = await card('ge-5');
    fireEvent.click(within(lan).getByRole('button', { name: 'RSVP Oui' }));
    await waitFor(() => expect(b.callsOf('group_event_respond')).toEqual([{ token: 'tok', eventId: 5, status: 'accepted' }]));
    await waitFor(() => expect(within(lan).getByTestId('calendar-confirmed').textContent).toBe('2 confirmés'));
    expect(within(lan).getByRole('button', { name: 'RSVP Oui' }).getAttribute('aria-pressed')).toBe('true');

    const stream = await card('wp-9');
    fireEvent.click(within(stream).getByRole('button', { name: 'RSVP Peut-être' }));
    expect(b.callsOf('group_event_respond')).toHaveLength(1);
    fireEvent.click(screen.getByRole('tab', { name: /Mes RSVP/ }));
    expect(screen.getAllByTestId('calendar-event')).toHaveLength(2);
    const { useEventsStore } = await import('./store');
    expect(useEventsStore.getState().rsvp).toEqual({ 'ge-5': 'yes', 'wp-9': 'maybe' });
  });

  it('takes an answer back when the group refuses it', async () => {
    const b = await setUp();
    b.fail('group_event_respond', "Tu n'es pas membre de ce groupe.");
    const lan = await card('ge-5');
    fireEvent.click(within(lan).getByRole('button', { name: 'RSVP Non' }));
    const { useToastStore } = await import('../../shell/stores/toast');
    await waitFor(() => expect(useToastStore.getState().toasts.map((t) => t.description)).toContain("Tu n'es pas membre de ce groupe."));
    expect(within(lan).getByRole('button', { name: 'RSVP Non' }).getAttribute('aria-pressed')).toBe('false');
  });
});
