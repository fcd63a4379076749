import { beforeEach, describe, expect, it, vi } from 'vitest';

beforeEach(() => {
  localStorage.clear();
  vi.resetModules();
  vi.useRealTimers();
});

const START = 1_766_140_000;

/** The back end of a recording started at `START` (or named `path`), with `size`-byte clips. */
async function setUp({ capturing = true, path = `/tmp/qu3nzo/quenzo_stream_${START}.mp4`, size = 2048 } = {}) {
  const { installBridgeDouble } = await import('../../shell/bridge/double');
  const b = installBridgeDouble();
  (await import('../../shell/stores/accountScope')).switchAccount('7');
  let n = 0;
  b.handle('stream_capture_status', () => capturing)
    .handle('stream_get_output_path', () => path)
    .handle('highlights_default_output_path', (a) => `/tmp/qu3nzo/quenzo_highlight_${START}_${String(a?.label)}${n++ ? `-${n}` : ''}.mp4`)
    .handle('stream_clip_trim', (a) => a?.outputPath)
    .handle('highlights_file_size', () => size)
    .handle('stream_open_folder', () => null);
  const clips = await import('./clips');
  const stores = await import('./stores');
  const toasts = (await import('../../shell/stores/toast')).useToastStore;
  const game = (await import('../../shell/stores/gameActivity')).useGameActivityStore;
  return { b, clips, stores, toasts, game };
}
const at = (elapsedSec: number) => vi.setSystemTime((START + elapsedSec) * 1000 + 300);

describe('manual highlights', () => {
  it.each([
    ['no recording', { capturing: false }, 20, 'Aucune capture en cours', null],
    ['a recording shorter than the window', {}, 10, 'Capture trop courte', "Attends au moins 5s avant d'extraire cette fenêtre."],
    ['a recording whose name carries no start', { path: '/tmp/qu3nzo/capture.mp4' }, 20, 'Durée de capture inconnue', null],
  ])('refuses %s, cutting nothing', async (_name, backend, elapsed, title, description) => {
    vi.useFakeTimers({ toFake: ['Date'] });
    const { b, clips, stores, toasts } = await setUp(backend);
    at(elapsed);
    expect(await clips.cutManualHighlight(15, '')).toBeNull();
    expect(b.callsOf('stream_clip_trim')).toEqual([]);
    expect(stores.useHighlightsStore.getState().highlights).toEqual([]);
    const toast = toasts.getState().toasts.at(-1);
    expect(toast?.title).toBe(title);
    if (description) expect(toast?.description).toBe(description);
    // The window asked for becomes the default, refused or not.
    expect(stores.useHighlightsStore.getState().defaultWindowSec).toBe(15);
  });

  it('cuts the last window from the running file, opening the folder for the very first clip only', async () => {
    vi.useFakeTimers({ toFake: ['Date'] });
    const { b, clips, stores, toasts } = await setUp();
    at(17);
    const first = await clips.cutManualHighlight(15, '');
    expect(b.callsOf('stream_clip_trim')).toEqual([{ inputPath: `/tmp/qu3nzo/quenzo_stream_${START}.mp4`, outputPath: `/tmp/qu3nzo/quenzo_highlight_${START}_15s.mp4`, startMs: 2000, endMs: 17000 }]);
    expect(first).toMatchObject({ label: 'Highlight 15s', durationSec: 15, sizeBytes: 2048, sourcePath: `/tmp/qu3nzo/quenzo_stream_${START}.mp4` });
    expect(first?.id).toMatch(/^hl-[0-9a-z]+-[0-9a-z]{5}$/);
    expect(toasts.getState().toasts.at(-1)).toMatchObject({ title: 'Highlight créé', description: '2.0 KB · 15s' });
    expect(b.callsOf('stream_open_folder')).toEqual([{ filePath: first?.path }]);
    at(95);
    const second = await clips.cutManualHighlight(60, 'ace_cs2');
    expect(b.callsOf('highlights_default_output_path').at(-1)).toEqual({ label: 'ace_cs2' });
    expect(b.callsOf('stream_clip_trim').at(-1)).toMatchObject({ startMs: 35000, endMs: 95000 });
    expect(second?.label).toBe('ace_cs2');
    expect(b.callsOf('stream_open_folder')).toHaveLength(1);
    expect(stores.useHighlightsStore.getState().highlights.map((h) => h.id)).toEqual([second?.id, first?.id]);
  });

  it('reports a failed trim and keeps nothing', async () => {
    vi.useFakeTimers({ toFake: ['Date'] });
    const { b, clips, stores, toasts } = await setUp();
    b.fail('stream_clip_trim', 'ffmpeg_trim_failed: code Some(1)');
    at(40);
    expect(await clips.cutManualHighlight(30, '')).toBeNull();
    expect(toasts.getState().toasts.at(-1)).toMatchObject({ title: 'Trim échoué', description: 'ffmpeg_trim_failed: code Some(1)' });
    expect(stores.useHighlightsStore.getState().highlights).toEqual([]);
  });
});

describe('highlights store', () => {
  it('keeps the newest 50: the 51st drops the oldest; only its listed fields are written', async () => {
    const { stores } = await setUp();
    const { actions } = stores.useHighlightsStore.getState();
    for (let i = 1; i <= 51; i++) actions.add({ id: `hl-${i}`, label: `H${i}`, path: `/p/${i}`, durationSec: 15, sourcePath: '/s', sizeBytes: i, createdAt: i });
    const list = stores.useHighlightsStore.getState().highlights;
    expect(list).toHaveLength(50);
    expect(list[0].id).toBe('hl-51');
    expect(list.at(-1)?.id).toBe('hl-2');
    actions.setTrending([{ id: 'srv' }]);
    const stored = JSON.parse(localStorage.getItem('qu3nzo:highlights:v1@7')!);
    expect(Object.keys(stored.state).sort()).toEqual(['defaultWindowSec', 'highlights']);
    expect(stored.state.highlights).toHaveLength(50);
    // The next account on this computer starts with none; the first finds his again.
    const { switchAccount } = await import('../../shell/stores/accountScope');
    switchAccount('8');
    expect(stores.useHighlightsStore.getState().highlights).toEqual([]);
    expect(stores.useAutoHighlightStore.getState().events).toEqual([]);
    switchAccount('7');
    expect(stores.useHighlightsStore.getState().highlights).toHaveLength(50);
  });

  it('clamps the rules, the cooldown and the avatar, and keeps the journal to 60 events', async () => {
    const { stores } = await setUp();
    const auto = stores.useAutoHighlightStore.getState().actions;
    auto.updateRule('r-cs2-ks', { threshold: 99 });
    auto.updateRule('r-cs2-mk', { threshold: 0 });
    auto.setCooldown(1);
    expect(stores.useAutoHighlightStore.getState().cooldownSec).toBe(5);
    auto.setCooldown(500);
    const s = stores.useAutoHighlightStore.getState();
    expect([s.rules[0].threshold, s.rules[1].threshold, s.cooldownSec]).toEqual([20, 1, 120]);
    for (let i = 0; i < 61; i++) auto.addEvent({ at: i, game: 'cs2', kind: 'ace', label: `e${i}`, ruleId: 'r-cs2-ace', status: 'skipped-no-capture' });
    const events = stores.useAutoHighlightStore.getState().events;
    expect(events).toHaveLength(60);
    expect(events[0].label).toBe('e60');
    expect(events[0].id).toMatch(/^ev-/);
    const avatar = stores.usePuppetAvatarStore.getState().actions;
    avatar.setEnabled(true);
    avatar.setGain(9);
    avatar.setTemplate('pirate');
    expect(stores.usePuppetAvatarStore.getState()).toMatchObject({ gain: 3, template: 'pirate' });
    avatar.setGain(0);
    expect(stores.usePuppetAvatarStore.getState().gain).toBe(0.1);
    expect(JSON.parse(localStorage.getItem('qu3nzo.puppet-avatar.v1')!).state).toEqual({ template: 'pirate', gain: 0.1 });
  });
});

describe('automatic highlights', () => {
  it('journals a trigger without a recording, too early or within the cooldown, and clips otherwise', async () => {
    vi.useFakeTimers({ toFake: ['Date'] });
    const { b, clips, stores } = await setUp();
    const auto = stores.useAutoHighlightStore;
    const rule = auto.getState().rules[0];
    at(20);
    await clips.fireRule(rule, Date.now());
    at(60);
    await clips.fireRule(rule, Date.now());
    // Ten seconds later, within the 20 s cooldown.
    at(70);
    await clips.fireRule(rule, Date.now());
    auto.getState().actions.setCooldown(5);
    at(80);
    await clips.fireRule(rule, Date.now());
    expect(auto.getState().events.map((e) => e.status)).toEqual(['clipped', 'skipped-cooldown', 'clipped', 'skipped-too-early']);
    expect(b.callsOf('highlights_default_output_path').at(-1)).toEqual({ label: 'auto_cs2_killstreak' });
    expect(b.callsOf('stream_clip_trim').at(-1)).toMatchObject({ startMs: 50000, endMs: 80000 });
    const [newest] = stores.useHighlightsStore.getState().highlights;
    expect(newest.label).toBe('🤖 Killstreak 4 · CS2');
    expect(auto.getState().events[0]).toMatchObject({ highlightId: newest.id, label: '🤖 Killstreak 4 · CS2', ruleId: 'r-cs2-ks', game: 'cs2', kind: 'killstreak' });
    expect(auto.getState().lastTriggerAt).toBe((START + 80) * 1000 + 300);
  });

  it('a failed cut gives the cooldown back', async () => {
    vi.useFakeTimers({ toFake: ['Date'] });
    const { b, clips, stores, toasts } = await setUp();
    b.fail('stream_clip_trim', 'ffmpeg_trim_failed: code Some(1)');
    at(60);
    await clips.fireRule(stores.useAutoHighlightStore.getState().rules[0], Date.now());
    expect(stores.useAutoHighlightStore.getState().lastTriggerAt).toBeNull();
    expect(toasts.getState().toasts.at(-1)?.title).toBe('Auto-trim échoué');
  });

  it('fires on the readings the shell publishes once watched and enabled, old readings left alone', async () => {
    vi.useFakeTimers({ toFake: ['Date'] });
    const { b, clips, stores, game } = await setUp();
    const auto = stores.useAutoHighlightStore.getState().actions;
    auto.updateRule('r-rl-win', { enabled: true });
    auto.updateRule('r-mc-ach', { enabled: true });
    auto.setCooldown(5);
    const board = (capturedAt: number, score: number) => ({ capturedAt, imagePath: '/x.png', rawText: '', rows: [{ rawText: '', playerName: 'Kai', score, goals: 0, assists: 0, saves: 0, shots: 0, demos: 0 }] });
    game.getState().actions.setRlScoreboard(board(1, 900));
    at(100);
    const stop = clips.watchGameEvents();
    const settle = () => new Promise((r) => setTimeout(r, 0));
    // Disabled: nothing fires, and the reading counts as seen.
    game.getState().actions.setRlScoreboard(board(2, 500));
    await settle();
    auto.setEnabled(true);
    game.getState().actions.setRlScoreboard(board(3, 199));
    game.getState().actions.setMcLog({ advancements: 5 });
    await settle();
    expect(b.callsOf('stream_clip_trim')).toEqual([]);
    game.getState().actions.setRlScoreboard(board(4, 200));
    await vi.waitFor(() => expect(b.callsOf('stream_clip_trim')).toHaveLength(1));
    at(110);
    game.getState().actions.setMcLog({ advancements: 6 });
    await vi.waitFor(() => expect(b.callsOf('stream_clip_trim')).toHaveLength(2));
    expect(stores.useAutoHighlightStore.getState().events.map((e) => e.ruleId)).toEqual(['r-mc-ach', 'r-rl-win']);
    stop();
    game.getState().actions.setRlScoreboard(board(5, 1000));
    await settle();
    expect(b.callsOf('stream_clip_trim')).toHaveLength(2);
  });
});
