// The studio's scenes and settings, kept across restarts. Every action works
// on the active scene unless it names one; the compositor reads the active
// scene at every frame, so edits show at the next one.
import { create } from 'zustand';
import { persist } from 'zustand/middleware';
import { persisted } from '../../shell/stores/persist';
import { byZ, localId, makeSource, normaliseKey, seedScenes, type Scene, type Source, type SourceKind } from './scene';

export type OverlayCorner = 'tl' | 'tr' | 'bl' | 'br';

export interface ChatOverlay {
  enabled: boolean;
  position: OverlayCorner;
  maxMessages: number;
}

export const STUDIO_KEY = 'qu3nzo.stream-studio.v1';
export const STUDIO_VERSION = 2;

interface StudioFields {
  scenes: Scene[];
  activeSceneId: string | null;
  selectedSourceId: string | null;
  muteMicKey: string;
  muteAudioKey: string;
  chatOverlay: ChatOverlay;
}

export interface StudioActions {
  setActiveScene(id: string): void;
  addScene(name: string): string;
  renameScene(id: string, name: string): void;
  removeScene(id: string): void;
  toggleSceneMuteMic(id: string): void;
  toggleSceneMuteAudio(id: string): void;
  setSceneShortcut(id: string, key: string): void;
  setMuteMicKey(key: string): void;
  setMuteAudioKey(key: string): void;
  setChatOverlayEnabled(enabled: boolean): void;
  setChatOverlayPosition(position: OverlayCorner): void;
  setChatOverlayMax(n: number): void;
  addSource(kind: SourceKind, sceneId?: string): string | null;
  addGameSource(slug: string, label: string | null, sceneId?: string): string | null;
  removeSource(id: string, sceneId?: string): void;
  updateSource(id: string, patch: Partial<Source>, sceneId?: string): void;
  toggleSourceVisible(id: string, sceneId?: string): void;
  toggleSourceLocked(id: string, sceneId?: string): void;
  reorderSource(id: string, direction: 'up' | 'down', sceneId?: string): void;
  selectSource(id: string | null): void;
  resetSeed(): void;
}

export type StudioState = StudioFields & { actions: StudioActions };

function seeded(): Pick<StudioFields, 'scenes' | 'activeSceneId' | 'selectedSourceId'> {
  const scenes = seedScenes();
  return { scenes, activeSceneId: scenes[0]!.id, selectedSourceId: null };
}

const freshFields = (): StudioFields => ({
  ...seeded(),
  muteMicKey: 'm',
  muteAudioKey: 's',
  chatOverlay: { enabled: false, position: 'br', maxMessages: 6 },
});

/** Stored studios before version 2 come back with every webcam hidden (a
 *  camera no longer turns on by itself when the studio opens). */
export function migrateStudio(stored: unknown, version: number): Partial<StudioFields> {
  const s = (stored && typeof stored === 'object' ? stored : {}) as Partial<StudioFields>;
  if (version >= 2 || !Array.isArray(s.scenes)) return s;
  return { ...s, scenes: s.scenes.map((scene) => ({ ...scene, sources: (scene.sources ?? []).map((src) => (src.kind === 'webcam' ? { ...src, visible: false } : src)) })) };
}

export const useStreamStudioStore = create<StudioState>()(
  persist(
    (set, get) => {
      const sceneOf = (sceneId?: string) => get().scenes.find((s) => s.id === (sceneId ?? get().activeSceneId));
      const editScene = (sceneId: string | undefined, edit: (scene: Scene) => Scene) => {
        const target = sceneOf(sceneId);
        if (!target) return;
        set({ scenes: get().scenes.map((s) => (s.id === target.id ? edit(s) : s)) });
      };
      const editSource = (id: string, sceneId: string | undefined, edit: (src: Source) => Source) =>
        editScene(sceneId, (scene) => ({ ...scene, sources: scene.sources.map((src) => (src.id === id ? edit(src) : src)) }));
      const editSceneById = (id: string, edit: (scene: Scene) => Scene) => set({ scenes: get().scenes.map((s) => (s.id === id ? edit(s) : s)) });
      const appendSource = (sceneId: string | undefined, make: (z: number) => Source) => {
        const scene = sceneOf(sceneId);
        if (!scene) return null;
        const source = make(scene.sources.length);
        editScene(scene.id, (s) => ({ ...s, sources: [...s.sources, source] }));
        set({ selectedSourceId: source.id });
        return source.id;
      };
      return {
        ...freshFields(),
        actions: {
          setActiveScene: (id) => set({ activeSceneId: id, selectedSourceId: null }),
          addScene: (name) => {
            const scene: Scene = { id: localId('scn'), name: name.trim() || 'Nouvelle scène', sources: [] };
            set({ scenes: [...get().scenes, scene], activeSceneId: scene.id, selectedSourceId: null });
            return scene.id;
          },
          renameScene: (id, name) => {
            if (name.trim()) editSceneById(id, (s) => ({ ...s, name: name.trim() }));
          },
          removeScene: (id) => {
            const { scenes, activeSceneId } = get();
            if (scenes.length <= 1 || !scenes.some((s) => s.id === id)) return;
            const rest = scenes.filter((s) => s.id !== id);
            set({ scenes: rest, activeSceneId: activeSceneId === id ? rest[0]!.id : activeSceneId, selectedSourceId: null });
          },
          toggleSceneMuteMic: (id) => editSceneById(id, (s) => ({ ...s, muteMicOnSwitch: !s.muteMicOnSwitch })),
          toggleSceneMuteAudio: (id) => editSceneById(id, (s) => ({ ...s, muteAudioOnSwitch: !s.muteAudioOnSwitch })),
          setSceneShortcut: (id, key) =>
            editSceneById(id, (s) => {
              const { shortcut: _old, ...rest } = s;
              return key ? { ...rest, shortcut: normaliseKey(key) } : rest;
            }),
          setMuteMicKey: (key) => {
            if (key) set({ muteMicKey: normaliseKey(key) });
          },
          setMuteAudioKey: (key) => {
            if (key) set({ muteAudioKey: normaliseKey(key) });
          },
          setChatOverlayEnabled: (enabled) => set({ chatOverlay: { ...get().chatOverlay, enabled } }),
          setChatOverlayPosition: (position) => set({ chatOverlay: { ...get().chatOverlay, position } }),
          setChatOverlayMax: (n) => set({ chatOverlay: { ...get().chatOverlay, maxMessages: Math.min(20, Math.max(1, Math.round(Number.isFinite(n) ? n : 1))) } }),
          addSource: (kind, sceneId) => appendSource(sceneId, (z) => makeSource(kind, z)),
          addGameSource: (slug, label, sceneId) =>
            appendSource(sceneId, (z) => makeSource('game', z, { name: label ? `Jeu — ${label}` : 'Jeu', gameSlug: slug, gameLabel: label })),
          removeSource: (id, sceneId) => {
            editScene(sceneId, (s) => ({ ...s, sources: s.sources.filter((src) => src.id !== id) }));
            if (get().selectedSourceId === id) set({ selectedSourceId: null });
          },
          updateSource: (id, patch, sceneId) => editSource(id, sceneId, (src) => ({ ...src, ...patch })),
          toggleSourceVisible: (id, sceneId) => editSource(id, sceneId, (src) => ({ ...src, visible: !src.visible })),
          toggleSourceLocked: (id, sceneId) => editSource(id, sceneId, (src) => ({ ...src, locked: !src.locked })),
          reorderSource: (id, direction, sceneId) =>
            editScene(sceneId, (scene) => {
              const sorted = byZ(scene.sources);
              const at = sorted.findIndex((s) => s.id === id);
              const other = sorted[direction === 'up' ? at + 1 : at - 1];
              if (at < 0 || !other) return scene;
              const me = sorted[at]!;
              const swap: Record<string, number> = { [me.id]: other.z, [other.id]: me.z };
              return { ...scene, sources: scene.sources.map((s) => (s.id in swap ? { ...s, z: swap[s.id]! } : s)) };
            }),
          selectSource: (id) => set({ selectedSourceId: id }),
          resetSeed: () => set(seeded()),
        },
      };
    },
    persisted<StudioState, Omit<StudioFields, 'selectedSourceId'>>(
      STUDIO_KEY,
      STUDIO_VERSION,
      (s) => ({ scenes: s.scenes, activeSceneId: s.activeSceneId, muteMicKey: s.muteMicKey, muteAudioKey: s.muteAudioKey, chatOverlay: s.chatOverlay }),
      { migrate: (stored, version) => migrateStudio(stored, version) as never },
    ),
  ),
);

/** The scene on screen, if any. */
export function activeScene(s: Pick<StudioFields, 'scenes' | 'activeSceneId'>): Scene | null {
  return s.scenes.find((scene) => scene.id === s.activeSceneId) ?? null;
}

/** The selected source of the active scene, if any. */
export function selectedSource(s: Pick<StudioFields, 'scenes' | 'activeSceneId' | 'selectedSourceId'>): Source | null {
  return activeScene(s)?.sources.find((src) => src.id === s.selectedSourceId) ?? null;
}
