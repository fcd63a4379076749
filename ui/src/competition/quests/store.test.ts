import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { setTransport } from '../../shell/bridge';
import { installBridgeDouble, type BridgeDouble } from '../../shell/bridge/double';
import { useAuthStore } from '../../shell/stores/auth';
import { questRecord, slotRecord } from '../testSupport';
import { advanceFor } from './autoProgress';
import { QUOTA_REACHED, SESSION_EXPIRED, usePersonalQuestsStore, useQuestSlotsStore } from './store';

let b: BridgeDouble;
beforeEach(() => {
  b = installBridgeDouble();
  useAuthStore.setState({ token: 'tok', user: { id: '7', displayName: 'A', nickname: 'A' } });
  usePersonalQuestsStore.setState({ progress: {}, active: {}, hydratedAt: null });
  useQuestSlotsStore.getState().clear();
});
afterEach(() => setTransport(null));

const input = (uid: string) => ({ uid, city: 'Lyon', templateId: 't', kind: 'social', title: 'T', description: 'D', reward: 'R', durationHours: 24 });
const running = (n: number) => Object.fromEntries(Array.from({ length: n }, (_, i) => [`q${i}`, { id: String(i), uid: `q${i}`, city: 'Lyon', templateId: 't', kind: 'social' as const, title: '', description: '', reward: '', durationHours: 24, progressStep: 0, progressTotal: 1, acceptedAt: null, completedAt: null }]));

describe('personal quests', () => {
  it('refuses the eleventh running quest before any command, leaving no record', async () => {
    usePersonalQuestsStore.setState({ active: running(10) });
    await expect(usePersonalQuestsStore.getState().accept(input('new'))).rejects.toThrow(QUOTA_REACHED);
    expect(b.calls).toEqual([]);
    expect(usePersonalQuestsStore.getState().progress.new).toBeUndefined();
  });

  it('takes the tenth and stores the answer', async () => {
    usePersonalQuestsStore.setState({ active: running(9) });
    b.handle('quests_activate', (a) => questRecord('new', { id: '99', ...((a?.input ?? {}) as object), acceptedAt: '2026-12-20 10:00:00' }));
    await usePersonalQuestsStore.getState().accept(input('new'));
    expect(b.calls[0].args).toMatchObject({ token: 'tok', input: { uid: 'new', progressTotal: 1 } });
    expect(usePersonalQuestsStore.getState().active.new).toMatchObject({ id: '99', city: 'Lyon' });
    expect(usePersonalQuestsStore.getState().progress.new?.syncedAt).not.toBeNull();
  });

  it('removes the local record when the back end refuses', async () => {
    b.handle('quests_activate', () => {
      throw new Error('Quête inconnue');
    });
    await expect(usePersonalQuestsStore.getState().accept(input('bad'))).rejects.toThrow('Quête inconnue');
    expect(usePersonalQuestsStore.getState().progress.bad).toBeUndefined();
  });
});

describe('personal quests after acceptance', () => {
  it('completing sends the total as the step and frees a place under the quota', async () => {
    usePersonalQuestsStore.setState({ active: running(10), progress: { q0: { acceptedAt: 1, completedAt: null, skippedAt: null, syncedAt: 1 } } });
    b.handle('quests_progress', () => questRecord('q0', { progressStep: 1, completedAt: '2026-12-20 10:00:00' }));
    await usePersonalQuestsStore.getState().complete('q0');
    expect(b.callsOf('quests_progress')).toEqual([{ token: 'tok', uid: 'q0', step: 1, progressTotal: 1 }]);
    expect(usePersonalQuestsStore.getState().progress.q0?.completedAt).not.toBeNull();
    b.handle('quests_activate', (a) => questRecord('eleventh', { id: '11', ...((a?.input ?? {}) as object) }));
    await usePersonalQuestsStore.getState().accept(input('eleventh'));
    expect(usePersonalQuestsStore.getState().active.eleventh).toBeDefined();
  });

  it('hydrate replaces the running quests and keeps the local records of the others', async () => {
    usePersonalQuestsStore.setState({ active: running(2), progress: { old: { acceptedAt: 5, completedAt: 6, skippedAt: null, syncedAt: 6 } } });
    b.handle('quests_list_active', () => [questRecord('srv', { id: '3', city: 'Lyon', kind: 'gaming', acceptedAt: '2026-12-20T10:00:00Z' })]);
    await usePersonalQuestsStore.getState().hydrate();
    const st = usePersonalQuestsStore.getState();
    expect(Object.keys(st.active)).toEqual(['srv']);
    expect(st.progress.srv?.acceptedAt).toBe(Date.UTC(2026, 11, 20, 10));
    expect(st.progress.old?.completedAt).toBe(6);
  });
});

describe('held slots', () => {
  it.each(['claim', 'release'] as const)('%s without a session throws "Session expirée" and sends nothing', async (action) => {
    useAuthStore.setState({ token: null });
    await expect(useQuestSlotsStore.getState()[action]('u1')).rejects.toThrow(SESSION_EXPIRED);
    expect(b.calls).toEqual([]);
  });

  it('raises the version and re-reads the held slots after a claim', async () => {
    const held = slotRecord('u1', { city: 'Lyon', country: 'France', templateId: 'firstpost', lockedByUserId: 7, lockedAt: '2026-12-20 10:00:00' });
    b.handle('quest_slots_claim', () => held);
    b.handle('quest_slots_my_active', () => [held]);
    await useQuestSlotsStore.getState().claim('u1');
    expect(useQuestSlotsStore.getState().version).toBe(1);
    expect(useQuestSlotsStore.getState().myActive.map((q) => q.uid)).toEqual(['u1']);
  });

  it('a post in the city completes the held slot; another country leaves it', async () => {
    b.handle('quest_slots_progress', () => slotRecord('u1', { progressStep: 3, progressTotal: 3 }));
    b.handle('quest_slots_my_active', () => []);
    useQuestSlotsStore.setState({ myActive: [{ uid: 'u1', scope: 'city', city: 'Lyon', country: 'France', day: '', templateId: 'firstpost', kind: 'social', title: '', description: '', reward: '', durationHours: 24, progressStep: 0, progressTotal: 3, lockedByUserId: 7, lockedByUsername: 'A', lockedAt: null, completedByUserId: null, completedByUsername: null, completedAt: null, cancelledAt: null }] });
    expect(await advanceFor({ event: 'post:created', city: 'Lyon', country: 'Belgique' })).toEqual([]);
    expect(b.calls).toEqual([]);
    expect(await advanceFor({ event: 'post:created', city: 'Lyon', country: 'France' })).toEqual(['u1']);
    expect(b.calls[0]).toEqual({ cmd: 'quest_slots_progress', args: { token: 'tok', uid: 'u1', step: 3, progressTotal: 3 } });
  });
});
