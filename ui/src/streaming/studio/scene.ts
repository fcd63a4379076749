// The studio's scene model: the source kinds with their defaults, and the
// records of sources and scenes. Boxes are fractions of the canvas.

export type SourceKind = 'webcam' | 'screen' | 'window' | 'game' | 'image' | 'text' | 'browser';
export type BgMode = 'none' | 'blur' | 'black' | 'image';

export interface Box {
  x: number;
  y: number;
  w: number;
  h: number;
}

export interface Source {
  id: string;
  kind: SourceKind;
  name: string;
  box: Box;
  visible: boolean;
  locked: boolean;
  opacity: number;
  z: number;
  deviceLabel?: string | null;
  bgMode?: BgMode;
  bgBlur?: number;
  bgImagePath?: string | null;
  monitorIndex?: number;
  windowTitle?: string;
  gameSlug?: string | null;
  gameLabel?: string | null;
  imagePath?: string | null;
  text?: string;
  fontSize?: number;
  color?: string;
  url?: string;
}

export interface Scene {
  id: string;
  name: string;
  sources: Source[];
  muteMicOnSwitch?: boolean;
  muteAudioOnSwitch?: boolean;
  shortcut?: string;
}

export interface KindInfo {
  label: string;
  emoji: string;
  defaultName: string;
  box: Box;
  /** Outline and tint of the source's box on the stage. */
  color: string;
}

export const SOURCE_KINDS: Record<SourceKind, KindInfo> = {
  webcam: { label: 'Webcam', emoji: '📹', defaultName: 'Caméra', box: { x: 0.72, y: 0.68, w: 0.25, h: 0.3 }, color: '#60a5fa' },
  screen: { label: 'Écran complet', emoji: '🖥️', defaultName: 'Écran', box: { x: 0, y: 0, w: 1, h: 1 }, color: '#a855f7' },
  window: { label: 'Fenêtre', emoji: '🪟', defaultName: 'Fenêtre', box: { x: 0.1, y: 0.1, w: 0.8, h: 0.8 }, color: '#f472b6' },
  game: { label: 'Jeu', emoji: '🎮', defaultName: 'Jeu', box: { x: 0, y: 0, w: 1, h: 1 }, color: '#22c55e' },
  image: { label: 'Image', emoji: '🖼️', defaultName: 'Image', box: { x: 0.3, y: 0.3, w: 0.4, h: 0.4 }, color: '#facc15' },
  text: { label: 'Texte / Bandeau', emoji: '🅣', defaultName: 'Texte', box: { x: 0.1, y: 0.85, w: 0.8, h: 0.1 }, color: '#00ff9d' },
  browser: { label: 'Source navigateur', emoji: '🌐', defaultName: 'Source web', box: { x: 0.1, y: 0.1, w: 0.8, h: 0.8 }, color: '#fb923c' },
};

export const SOURCE_KIND_ORDER: readonly SourceKind[] = ['webcam', 'screen', 'window', 'game', 'image', 'text', 'browser'];

/** A local id: prefix, time in base 36, four random base-36 characters. */
export function localId(prefix: string, now = Date.now()): string {
  let tail = '';
  for (let i = 0; i < 4; i++) tail += Math.floor(Math.random() * 36).toString(36);
  return `${prefix}-${now.toString(36)}-${tail}`;
}

function kindFields(kind: SourceKind): Partial<Source> {
  switch (kind) {
    case 'webcam':
      return { deviceLabel: null, bgMode: 'none', bgBlur: 8, bgImagePath: null };
    case 'screen':
      return { monitorIndex: 0 };
    case 'window':
      return { windowTitle: '' };
    case 'game':
      return { gameSlug: null, gameLabel: null };
    case 'image':
      return { imagePath: null };
    case 'text':
      return { text: 'Texte personnalisable', fontSize: 32, color: 'var(--color-acid)' };
    case 'browser':
      return { url: 'https://' };
  }
}

/** A new source of `kind` with its defaults, stacked at `z`. */
export function makeSource(kind: SourceKind, z: number, patch: Partial<Source> = {}): Source {
  const info = SOURCE_KINDS[kind];
  return { id: localId('src'), kind, name: info.defaultName, box: { ...info.box }, visible: true, locked: false, opacity: 1, z, ...kindFields(kind), ...patch };
}

/** Main (screen, a hidden webcam, the name banner) and BRB. */
export function seedScenes(): Scene[] {
  return [
    {
      id: localId('scn'),
      name: 'Main',
      sources: [makeSource('screen', 0), makeSource('webcam', 1, { name: 'Caméra principale', visible: false }), makeSource('text', 2, { name: 'Bandeau pseudo' })],
    },
    {
      id: localId('scn'),
      name: 'BRB',
      sources: [makeSource('image', 0, { name: 'Écran d’attente' }), makeSource('text', 1, { name: 'Be right back', text: 'Be right back' })],
    },
  ];
}

/** Sources from the bottom of the stack to the top. */
export const byZ = (sources: readonly Source[]): Source[] => [...sources].sort((a, b) => a.z - b.z);

/** A single character is lower-cased; anything else is kept as typed. */
export function normaliseKey(key: string): string {
  return key.length === 1 ? key.toLowerCase() : key;
}

/** The key that switches to the scene at `index`: its own, else the digit of
 *  its place among the first nine. */
export function effectiveShortcut(scene: Scene, index: number): string | null {
  if (scene.shortcut) return normaliseKey(scene.shortcut);
  return index < 9 ? String(index + 1) : null;
}

/** A key as shown on its button. */
export function keyLabel(key: string | null | undefined): string {
  if (!key) return '—';
  if (key === ' ') return '␣';
  return key.toUpperCase();
}
