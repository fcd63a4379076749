import { fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { beforeEach, describe, expect, it } from 'vitest';
import type { BridgeDouble } from '../../shell/bridge/double';
import { useAuthStore } from '../../shell/stores/auth';
import type { QuestRow, QuestSlot } from '../../generated/competition.records';
import { questRecord, signedInDouble, slotRecord } from '../testSupport';
import { useToastStore } from '../../shell/stores/toast';
import { ActiveQuests } from './ActiveQuests';
import { QuestsTab } from './QuestsTab';
import { TrophyWall } from './TrophyWall';
import { questFromRow } from './logic';
import { usePersonalQuestsStore, useQuestSlotsStore } from './store';
import { defaultTrophies, useTrophiesStore } from './trophies';

const double = signedInDouble();
let b: BridgeDouble;
beforeEach(() => {
  b = double();
  useQuestSlotsStore.getState().clear();
  usePersonalQuestsStore.setState({ progress: {}, active: {}, hydratedAt: null });
  useToastStore.setState({ toasts: [] });
});

const row = (uid: string, over: Partial<QuestSlot> = {}) =>
  slotRecord(uid, { city: 'Lyon', country: 'France', templateId: 'firstpost', kind: 'social', title: `Quête ${uid}`, description: 'Publie un post', reward: '50 XP', ...over });

describe('quests tab', () => {
  it('asks for the city with its country and shows each state', async () => {
    b.handle('quest_slots_list_city', () => [
      row('free'),
      row('mine', { lockedByUserId: 7, lockedByUsername: 'A', lockedAt: '2026-12-20 10:00:00' }),
      row('other', { lockedByUserId: 9, lockedByUsername: 'B', lockedAt: '2026-12-20 10:00:00' }),
      row('done', { completedByUserId: 9, completedByUsername: 'B', completedAt: '2026-12-20 11:00:00' }),
    ]);
    render(<QuestsTab place={{ type: 'city', city: 'Lyon', country: 'France' }} />);
    await screen.findAllByTestId('quest-slot');
    expect(b.calls[0]).toEqual({ cmd: 'quest_slots_list_city', args: { token: 'tok', input: { country: 'France', city: 'Lyon' } } });
    expect(screen.getByRole('heading').textContent).toBe('Lyon · City Quests');
    expect(screen.getByTestId('quests-count').textContent).toBe('1/4');
    const card = (uid: string) => screen.getAllByTestId('quest-slot').find((c) => c.getAttribute('data-uid') === uid)!;
    expect(card('free').getAttribute('data-state')).toBe('free');
    // The user holds a slot of this list: the free one cannot be taken.
    expect(within(card('free')).getAllByRole('button')[0].textContent).toBe('Quête active ailleurs');
    expect(card('free').textContent).toContain('Tu as déjà une quête active ici — termine ou abandonne d\'abord.');
    expect(card('mine').textContent).toContain('En cours chez @A');
    expect(within(card('mine')).getByRole('button').textContent).toBe('Abandonner');
    expect(card('other').textContent).toContain('Réservée par un autre joueur');
    expect(card('done').textContent).toContain('Terminée par @B');
    expect(card('done').textContent).toContain('De retour demain');
  });

  it('claims a free slot, then lists again; a refusal shows "Impossible d\'accepter"', async () => {
    let claimed = false;
    b.handle('quest_slots_list_city', () => [row('a', claimed ? { lockedByUserId: 7, lockedByUsername: 'A', lockedAt: '2026-12-20 10:00:00' } : {}), row('b')]);
    b.handle('quest_slots_claim', (a) => {
      if (a?.uid === 'b') throw new Error('Une quête est déjà active ici');
      claimed = true;
      return row('a', { lockedByUserId: 7 });
    });
    b.handle('quest_slots_my_active', () => []);
    render(<QuestsTab place={{ type: 'city', city: 'Lyon', country: 'France' }} />);
    const [first] = await screen.findAllByTestId('quest-slot');
    fireEvent.click(within(first).getByRole('button', { name: 'Accepter la quête' }));
    await waitFor(() => expect(screen.getAllByTestId('quest-slot')[0].getAttribute('data-state')).toBe('mine_active'));
    useQuestSlotsStore.setState({ version: 5 });
    b.handle('quest_slots_list_city', () => [row('b')]);
    await waitFor(() => expect(screen.getAllByTestId('quest-slot')).toHaveLength(1));
    fireEvent.click(within(screen.getAllByTestId('quest-slot')[0]).getByRole('button', { name: 'Accepter la quête' }));
    await waitFor(() => expect(useToastStore.getState().toasts.map((t) => t.title)).toContain('Impossible d\'accepter'));
  });

  it.each<[string, () => unknown, string]>([
    ['no slot', () => [], 'Aucune quête aujourd\'hui'],
    ['a failure', () => {
      throw new Error('Base indisponible');
    }, 'Erreur : Base indisponible'],
  ])('%s', async (_name, answer, text) => {
    b.handle('quest_slots_list_country', answer);
    render(<QuestsTab place={{ type: 'country', country: 'France' }} />);
    expect(await screen.findByText(text)).toBeTruthy();
  });
});

describe('personal quests in the quests tab', () => {
  const activeRow = (uid: string, city: string, over: Partial<QuestRow> = {}): QuestRow => ({
    id: '1', uid, city, templateId: 'firstpost', kind: 'creative', title: `Perso ${uid}`, description: '', reward: '30 XP', durationHours: 24,
    progressStep: 0, progressTotal: 1, acceptedAt: new Date(Date.now() - 1_800_000).toISOString().slice(0, 19) + 'Z', completedAt: null, cancelledAt: null, ...over,
  });
  const mountLyon = async (b: BridgeDouble, active: QuestRow[] = []) => {
    b.handle('quest_slots_list_city', () => [row('free'), row('other', { lockedByUserId: 9, lockedByUsername: 'B', lockedAt: '2026-12-20 10:00:00' }), row('mine', { lockedByUserId: 7, lockedAt: '2026-12-20 10:00:00' })]);
    b.handle('quests_list_active', () => active);
    render(<QuestsTab place={{ type: 'city', city: 'Lyon', country: 'France' }} />);
    await screen.findAllByTestId('quest-slot');
    await waitFor(() => expect(usePersonalQuestsStore.getState().hydratedAt).not.toBeNull());
  };
  const card = (uid: string) => screen.getAllByTestId('quest-slot').find((c) => c.getAttribute('data-uid') === uid)!;

  it('keeps the titles and descriptions of the slots and of the personal quests in their own direction', async () => {
    await mountLyon(b, [activeRow('perso:a', 'Lyon')]);
    const own = (text: string) => screen.getAllByText(text).every((el) => el.classList.contains('qzn-user-text'));
    expect([own('Quête free'), own('Publie un post'), own('Perso perso:a')]).toEqual([true, true, true]);
  });

  it('reads the running personal quests and shows those of the place only', async () => {
    // One ran out while the list was open: it reads "expirée" until the next read drops it.
    const expired = activeRow('perso:c', 'Lyon', { acceptedAt: new Date(Date.now() - 25 * 3_600_000).toISOString().slice(0, 19) + 'Z' });
    await mountLyon(b, [activeRow('perso:a', 'Lyon'), activeRow('perso:b', 'Paris'), expired]);
    expect(b.callsOf('quests_list_active')).toEqual([{ token: 'tok' }]);
    const items = screen.getAllByTestId('personal-quest');
    expect(items.map((q) => q.getAttribute('data-uid'))).toEqual(['perso:a', 'perso:c']);
    expect(screen.getByTestId('personal-quests').textContent).toContain('3/10 quêtes perso en cours');
    expect(items[0].textContent).toContain('Créatif');
    expect(items[0].textContent).toContain('30 XP · Reste 23 h');
    expect(items[1].textContent).toContain('30 XP · expirée');
  });

  it('signed out, reads nothing and shows none of the last user\'s personal quests', async () => {
    usePersonalQuestsStore.setState({ active: { 'perso:a': questFromRow(activeRow('perso:a', 'Lyon')) } });
    useAuthStore.setState({ token: null });
    b.handle('quest_slots_list_city', () => [row('free')]);
    render(<QuestsTab place={{ type: 'city', city: 'Lyon', country: 'France' }} />);
    await screen.findAllByTestId('quest-slot');
    expect(b.callsOf('quests_list_active')).toEqual([]);
    expect(screen.queryByTestId('personal-quests')).toBeNull();
  });

  it('offers a slot as a personal quest but not the one the user holds, and takes it', async () => {
    await mountLyon(b);
    expect(within(card('mine')).queryByRole('button', { name: 'Faire en perso' })).toBeNull();
    expect(within(card('other')).getByRole('button', { name: 'Faire en perso' })).toBeTruthy();
    b.handle('quests_activate', (a) => questRecord('perso:free', { id: '5', ...(a?.input as object), acceptedAt: new Date().toISOString().slice(0, 19) + 'Z', completedAt: null }));
    fireEvent.click(within(card('free')).getByRole('button', { name: 'Faire en perso' }));
    await waitFor(() => expect(within(card('free')).getByTestId('quest-perso').textContent).toBe('Perso en cours'));
    expect(b.callsOf('quests_activate')).toEqual([{
      token: 'tok', input: { uid: 'perso:free', city: 'Lyon', templateId: 'firstpost', kind: 'social', title: 'Quête free', description: 'Publie un post', reward: '50 XP', durationHours: 24, progressTotal: 1 },
    }]);
    expect(screen.getAllByTestId('personal-quest').map((q) => q.getAttribute('data-uid'))).toEqual(['perso:free']);
  });

  it('says why a quest cannot be taken past ten running ones, and keeps no record', async () => {
    await mountLyon(b, Array.from({ length: 10 }, (_, i) => activeRow(`perso:q${i}`, 'Paris')));
    fireEvent.click(within(card('free')).getByRole('button', { name: 'Faire en perso' }));
    await waitFor(() => expect(useToastStore.getState().toasts[0]).toMatchObject({ title: 'Impossible de prendre la quête', description: 'Quota atteint (10 quêtes actives max)' }));
    expect(b.callsOf('quests_activate')).toEqual([]);
    expect(usePersonalQuestsStore.getState().progress['perso:free']).toBeUndefined();
  });

  it.each<[string, string, Record<string, unknown> | null, string | null]>([
    ['Terminer', 'quests_progress', { token: 'tok', uid: 'perso:free', step: 1, progressTotal: 1 }, 'Perso terminée'],
    ['Passer', 'quests_cancel', null, null],
    ['Abandonner', 'quests_cancel', { token: 'tok', uid: 'perso:free' }, null],
  ])('"%s" leaves the list', async (button, cmd, args, cardText) => {
    b.handle('quests_progress', (a) => questRecord(String(a?.uid))).handle('quests_cancel', (a) => questRecord(String(a?.uid)));
    await mountLyon(b, [activeRow('perso:free', 'Lyon')]);
    expect(within(card('free')).getByTestId('quest-perso').textContent).toBe('Perso en cours');
    fireEvent.click(within(screen.getByTestId('personal-quest')).getByRole('button', { name: button }));
    await waitFor(() => expect(screen.queryByTestId('personal-quests')).toBeNull());
    expect(b.callsOf(cmd)).toEqual(args ? [args] : []);
    if (cardText) expect(within(card('free')).getByTestId('quest-perso').textContent).toBe(cardText);
    else expect(within(card('free')).getByRole('button', { name: 'Faire en perso' })).toBeTruthy();
  });
});

describe('trophy wall', () => {
  beforeEach(() => useTrophiesStore.setState({ trophies: defaultTrophies(Date.now()), gameFilter: 'all', showLocked: true }));

  it('counts unlocked trophies and filters by game and by unlocked', () => {
    render(<TrophyWall />);
    const total = useTrophiesStore.getState().trophies.length;
    const unlocked = useTrophiesStore.getState().trophies.filter((t) => t.unlockedAt !== null).length;
    expect(screen.getByTestId('trophy-count').textContent).toBe(`${unlocked}/${total} débloqués · Patine 3D temps`);
    fireEvent.click(screen.getByRole('button', { name: 'Rust' }));
    expect(screen.getAllByTestId('trophy').map((t) => t.getAttribute('data-id'))).toEqual(['rust-raid']);
    fireEvent.click(screen.getByRole('checkbox'));
    // Rust's only trophy is locked: the hint is to show the trophies in progress again.
    expect(screen.getByText('Active "Tous" pour voir les trophées en cours, ou joue pour en débloquer.')).toBeTruthy();
  });

  it.each<[string, Record<string, unknown>, string, string]>([
    ['a full reading', { game: 'cs2', kills: 12, deaths: 3, assists: 5, score: '13:7', raw_text: 'x', tesseract_available: true }, 'Scoreboard CS2', 'K 12 · D 3 · A 5 · Score 13:7'],
    ['no KDA', { game: 'generic', kills: null, deaths: null, assists: null, score: null, raw_text: 'abcdef', tesseract_available: true }, 'OCR sans match', 'Tesseract a lu 6 caractères mais aucun KDA détecté. Essaie d\'agrandir le scoreboard.'],
  ])('reads the scoreboard: %s', async (_name, reply, title, description) => {
    b.handle('ocr_check_tesseract', () => ({ available: true }));
    b.handle('capture_screenshot', () => '/tmp/shot.png');
    b.handle('ocr_scoreboard', () => reply);
    useTrophiesStore.setState({ gameFilter: 'cs2' });
    render(<TrophyWall />);
    fireEvent.click(screen.getByRole('button', { name: 'Lire le scoreboard' }));
    await waitFor(() => expect(useToastStore.getState().toasts).toHaveLength(1));
    expect(useToastStore.getState().toasts[0]).toMatchObject({ title, description });
    expect(b.callsOf('ocr_scoreboard')[0]).toEqual({ imagePath: '/tmp/shot.png', game: 'cs2' });
  });

  it('unlocks a locked trophy and resets an unlocked one by hand', () => {
    render(<TrophyWall />);
    const trophy = (id: string) => screen.getAllByTestId('trophy').find((x) => x.getAttribute('data-id') === id)!;
    fireEvent.click(within(trophy('rust-raid')).getByRole('button', { name: 'Débloquer' }));
    expect(within(trophy('rust-raid')).getByTestId('trophy-when').textContent).toBe('Débloqué aujourd’hui');
    expect(useTrophiesStore.getState().trophies.find((x) => x.id === 'rust-raid')).toMatchObject({ progress: 1 });
    fireEvent.click(within(trophy('cs2-ace')).getByRole('button', { name: 'Réinitialiser' }));
    expect(within(trophy('cs2-ace')).queryByTestId('trophy-when')).toBeNull();
    expect(useTrophiesStore.getState().trophies.find((x) => x.id === 'cs2-ace')).toMatchObject({ unlockedAt: null, progress: 0 });
  });

  it.each([true, false])('resets the whole wall only once confirmed (confirmed: %s)', async (ok) => {
    b.handle('plugin:dialog|message', () => (ok ? 'Ok' : 'Cancel'));
    useTrophiesStore.getState().unlockTrophy('rust-raid');
    useTrophiesStore.setState({ gameFilter: 'rust' });
    render(<TrophyWall />);
    fireEvent.click(screen.getByRole('button', { name: 'Tout réinitialiser' }));
    await waitFor(() => expect(b.callsOf('plugin:dialog|message')).toHaveLength(1));
    await waitFor(() => expect(useTrophiesStore.getState().gameFilter).toBe(ok ? 'all' : 'rust'));
    expect(useTrophiesStore.getState().trophies.find((x) => x.id === 'rust-raid')?.unlockedAt === null).toBe(ok);
  });

  it('says tesseract is missing without capturing', async () => {
    b.handle('ocr_check_tesseract', () => ({ available: false }));
    render(<TrophyWall />);
    fireEvent.click(screen.getByRole('button', { name: 'Lire le scoreboard' }));
    await waitFor(() => expect(useToastStore.getState().toasts[0]?.title).toBe('Tesseract non installé'));
    expect(b.calls.map((c) => c.cmd)).toEqual(['ocr_check_tesseract']);
  });
});

// Lock times as the back end writes them (UTC, seconds), some minutes before now.
const minutesAgo = (m: number) => new Date(Date.now() - m * 60_000).toISOString().slice(0, 19).replace('T', ' ');
const held = (uid: string, lockedMinutesAgo: number, over: Partial<QuestSlot> = {}) => slotRecord(uid, {
  city: 'Lyon', country: 'France', templateId: 'firstpost', kind: 'social', title: `Quête ${uid}`, durationHours: 24,
  progressStep: 1, progressTotal: 3, lockedByUserId: 7, lockedAt: minutesAgo(lockedMinutesAgo), ...over,
});

describe('active quests list', () => {
  it('lists open held slots newest first with progress and time left, and gives one up', async () => {
    let rows = [held('old', 25 * 60), held('recent', 23 * 60), held('done', 10, { completedAt: minutesAgo(1) })];
    b.handle('quest_slots_my_active', () => rows);
    b.handle('quest_slots_release', (a) => {
      rows = rows.filter((r) => r.uid !== a?.uid);
      return held(String(a?.uid), 0, { lockedByUserId: null, lockedAt: null });
    });
    render(<ActiveQuests />);
    await waitFor(() => expect(screen.getAllByTestId('active-quest')).toHaveLength(2));
    const items = screen.getAllByTestId('active-quest');
    expect(items.map((i) => i.getAttribute('data-uid'))).toEqual(['recent', 'old']);
    expect(items.map((i) => i.querySelector('[data-testid="quest-left"]')?.textContent)).toEqual(['60 min', 'expirée']);
    expect(screen.getAllByRole('progressbar')[0].getAttribute('aria-label')).toBe('Progression 33%');
    fireEvent.click(screen.getAllByRole('button', { name: 'Abandonner la quête' })[1]);
    await waitFor(() => expect(screen.getAllByTestId('active-quest')).toHaveLength(1));
    expect(b.callsOf('quest_slots_release')).toEqual([{ token: 'tok', uid: 'old' }]);
  });

  it('keeps a held quest\'s title in its own direction', async () => {
    b.handle('quest_slots_my_active', () => [held('recent', 23 * 60, { title: 'Gagne 3 parties !' })]);
    render(<ActiveQuests />);
    const title = await screen.findByText('Gagne 3 parties !');
    expect(title.classList.contains('qzn-user-text')).toBe(true);
  });

  it('shows nothing signed out', () => {
    useAuthStore.setState({ token: null });
    useQuestSlotsStore.setState({ myActive: [] });
    render(<ActiveQuests />);
    expect(screen.queryByTestId('active-quests')).toBeNull();
  });
});
