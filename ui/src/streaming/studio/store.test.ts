import { beforeEach, describe, expect, it } from 'vitest';
import { byZ, effectiveShortcut, keyLabel, makeSource, type Scene } from './scene';
import { activeScene, migrateStudio, selectedSource, STUDIO_KEY, useStreamStudioStore } from './store';

const store = () => useStreamStudioStore.getState();
const a = () => store().actions;
const scene = () => activeScene(store())!;

beforeEach(() => {
  localStorage.clear();
  a().resetSeed();
  useStreamStudioStore.setState({ muteMicKey: 'm', muteAudioKey: 's', chatOverlay: { enabled: false, position: 'br', maxMessages: 6 } });
});

describe('seed scenes', () => {
  it('are Main (screen, hidden webcam, name banner) then BRB, Main active', () => {
    const [main, brb] = store().scenes;
    expect(store().activeSceneId).toBe(main!.id);
    expect(main!.name).toBe('Main');
    expect(main!.sources.map((s) => [s.kind, s.name, s.z, s.visible])).toEqual([
      ['screen', 'Écran', 0, true],
      ['webcam', 'Caméra principale', 1, false],
      ['text', 'Bandeau pseudo', 2, true],
    ]);
    expect(brb!.name).toBe('BRB');
    expect(brb!.sources.map((s) => [s.kind, s.name, s.z])).toEqual([
      ['image', 'Écran d’attente', 0],
      ['text', 'Be right back', 1],
    ]);
    expect(main!.id).toMatch(/^scn-[0-9a-z]+-[0-9a-z]{4}$/);
    expect(main!.sources[0]!.id).toMatch(/^src-[0-9a-z]+-[0-9a-z]{4}$/);
  });
});

describe('scenes', () => {
  it('adds an active empty scene, a blank name giving "Nouvelle scène"', () => {
    const id = a().addScene('   ');
    expect(store().activeSceneId).toBe(id);
    expect(scene()).toMatchObject({ name: 'Nouvelle scène', sources: [] });
  });

  it('keeps the old name on a blank rename', () => {
    const id = store().scenes[0]!.id;
    a().renameScene(id, '  ');
    expect(store().scenes[0]!.name).toBe('Main');
    a().renameScene(id, ' Jeu ');
    expect(store().scenes[0]!.name).toBe('Jeu');
  });

  it('refuses to delete the only scene; deleting the active one activates the first left', () => {
    const [main, brb] = store().scenes;
    a().setActiveScene(brb!.id);
    a().selectSource(brb!.sources[0]!.id);
    a().removeScene(brb!.id);
    expect(store().activeSceneId).toBe(main!.id);
    expect(store().selectedSourceId).toBeNull();
    a().removeScene(main!.id);
    expect(store().scenes).toHaveLength(1);
  });

  it('toggles the mutes of a switch and normalises shortcuts', () => {
    const id = store().scenes[1]!.id;
    a().toggleSceneMuteMic(id);
    a().toggleSceneMuteAudio(id);
    a().setSceneShortcut(id, 'B');
    expect(store().scenes[1]).toMatchObject({ muteMicOnSwitch: true, muteAudioOnSwitch: true, shortcut: 'b' });
    a().setSceneShortcut(id, '');
    expect(store().scenes[1]!.shortcut).toBeUndefined();
  });

  it.each([
    ['a single character is lower-cased', 'K', 'k'],
    ['a named key is kept', 'F2', 'F2'],
    ['an empty key is ignored', '', 'm'],
  ])('mute key: %s', (_case, key, expected) => {
    a().setMuteMicKey(key);
    expect(store().muteMicKey).toBe(expected);
  });

  it.each([
    [0, 1],
    [7.6, 8],
    [50, 20],
    [Number.NaN, 1],
  ])('chat overlay maximum %s becomes %s', (n, expected) => {
    a().setChatOverlayMax(n);
    expect(store().chatOverlay.maxMessages).toBe(expected);
  });
});

describe('effective shortcuts', () => {
  const scenes: Scene[] = Array.from({ length: 11 }, (_, i) => ({ id: `s${i}`, name: `S${i}`, sources: [] }));
  it.each([
    ['the first scene is 1', scenes[0]!, 0, '1'],
    ['the ninth is 9', scenes[8]!, 8, '9'],
    ['a tenth has none', scenes[9]!, 9, null],
    ['a set key replaces the digit', { ...scenes[2]!, shortcut: 'Q' }, 2, 'q'],
    ['a set key beyond the ninth counts', { ...scenes[10]!, shortcut: 'x' }, 10, 'x'],
  ])('%s', (_case, s, i, expected) => expect(effectiveShortcut(s, i)).toBe(expected));

  it.each([
    ['a', 'A'],
    [' ', '␣'],
    [null, '—'],
  ])('key %j is shown as %s', (key, shown) => expect(keyLabel(key)).toBe(shown));
});

describe('sources', () => {
  it('adds a default source on top and selects it', () => {
    const id = a().addSource('text')!;
    const src = selectedSource(store())!;
    expect(src.id).toBe(id);
    expect(src).toMatchObject({ kind: 'text', name: 'Texte', z: 3, text: 'Texte personnalisable', fontSize: 32, color: 'var(--color-acid)', visible: true, locked: false, opacity: 1 });
    expect(src.box).toEqual({ x: 0.1, y: 0.85, w: 0.8, h: 0.1 });
  });

  it('names game sources after their game', () => {
    a().addGameSource('cs2', 'Counter-Strike 2');
    expect(selectedSource(store())).toMatchObject({ name: 'Jeu — Counter-Strike 2', gameSlug: 'cs2', gameLabel: 'Counter-Strike 2' });
    a().addGameSource('x', null);
    expect(selectedSource(store())!.name).toBe('Jeu');
  });

  it('adds nothing without an active scene', () => {
    useStreamStudioStore.setState({ activeSceneId: 'gone' });
    expect(a().addSource('image')).toBeNull();
  });

  it('clears the selection when the selected source is removed', () => {
    const id = a().addSource('image')!;
    a().removeSource(id);
    expect(store().selectedSourceId).toBeNull();
    expect(scene().sources.some((s) => s.id === id)).toBe(false);
  });

  it('merges patches and flips visibility and lock', () => {
    const id = scene().sources[0]!.id;
    a().updateSource(id, { name: 'Jeu plein écran', opacity: 0.5 });
    a().toggleSourceVisible(id);
    a().toggleSourceLocked(id);
    expect(scene().sources[0]).toMatchObject({ name: 'Jeu plein écran', opacity: 0.5, visible: false, locked: true, kind: 'screen' });
  });

  it.each([
    ['up swaps with the one above', 0, 'up', ['Caméra principale', 'Écran', 'Bandeau pseudo']],
    ['down swaps with the one below', 2, 'down', ['Écran', 'Bandeau pseudo', 'Caméra principale']],
    ['up on the top source changes nothing', 2, 'up', ['Écran', 'Caméra principale', 'Bandeau pseudo']],
    ['down on the bottom source changes nothing', 0, 'down', ['Écran', 'Caméra principale', 'Bandeau pseudo']],
  ] as const)('%s', (_case, index, direction, order) => {
    const id = byZ(scene().sources)[index]!.id;
    a().reorderSource(id, direction);
    expect(byZ(scene().sources).map((s) => s.name)).toEqual(order);
    expect(byZ(scene().sources).map((s) => s.z)).toEqual([0, 1, 2]);
  });

  it('ignores an unknown id when reordering', () => {
    const before = scene().sources;
    a().reorderSource('nope', 'up');
    expect(scene().sources).toEqual(before);
  });
});

describe('stored studio', () => {
  it('persists the scenes and keys but not the selection', () => {
    a().addSource('text');
    const stored = JSON.parse(localStorage.getItem(STUDIO_KEY)!);
    expect(stored.version).toBe(2);
    expect(Object.keys(stored.state).sort()).toEqual(['activeSceneId', 'chatOverlay', 'muteAudioKey', 'muteMicKey', 'scenes']);
  });

  it('hides every webcam of a version 1 studio and keeps the rest', () => {
    const cam = makeSource('webcam', 0, { visible: true, name: 'Cam' });
    const text = makeSource('text', 1, { visible: true });
    const v1 = { scenes: [{ id: 'scn-1', name: 'Live', sources: [cam, text] }], activeSceneId: 'scn-1', muteMicKey: 'x' };
    const out = migrateStudio(v1, 1);
    expect(out.scenes![0]!.sources.map((s) => [s.kind, s.visible, s.name])).toEqual([
      ['webcam', false, 'Cam'],
      ['text', true, 'Texte'],
    ]);
    expect(out).toMatchObject({ activeSceneId: 'scn-1', muteMicKey: 'x' });
  });

  it('rehydrates a version 1 studio through the migration', async () => {
    const cam = makeSource('webcam', 0, { visible: true });
    localStorage.setItem(STUDIO_KEY, JSON.stringify({ version: 1, state: { scenes: [{ id: 'scn-old', name: 'Old', sources: [cam] }], activeSceneId: 'scn-old' } }));
    await useStreamStudioStore.persist.rehydrate();
    expect(scene()).toMatchObject({ id: 'scn-old', name: 'Old' });
    expect(scene().sources[0]!.visible).toBe(false);
  });
});
