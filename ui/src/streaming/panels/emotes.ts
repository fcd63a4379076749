// The chat's emotes: codes typed between colons, drawn as an emoji or a
// picture. A seed of the app's own comes with every install.
import { create } from 'zustand';
import { persist } from 'zustand/middleware';
import { persisted } from '../../shell/stores/persist';

export type EmoteTier = 'normal' | 'contributor' | 'official';

export interface Emote {
  id: string;
  code: string;
  emoji: string | null;
  imageUrl: string | null;
  source: string;
  tierRequired: EmoteTier;
}

export const EMOTES_KEY = 'qu3nzo.emotes.v1';

const seed = (id: string, code: string, emoji: string, tierRequired: EmoteTier): Emote => ({ id, code, emoji, imageUrl: null, source: 'quenzo', tierRequired });

export const SEED_EMOTES: readonly Emote[] = [
  seed('em-quenzo-party', 'quenzo_party', '🎉', 'normal'),
  seed('em-quenzo-fire', 'fire', '🔥', 'normal'),
  seed('em-quenzo-skull', 'skull', '💀', 'normal'),
  seed('em-quenzo-acid', 'acid', '🟢', 'normal'),
  seed('em-quenzo-gg', 'gg', '🏆', 'normal'),
  seed('em-quenzo-clap', 'clap', '👏', 'normal'),
  seed('em-quenzo-heart', 'heart_acid', '💚', 'normal'),
  seed('em-quenzo-rocket', 'rocket', '🚀', 'normal'),
  seed('em-contrib-crown', 'crown_contrib', '👑', 'contributor'),
  seed('em-contrib-bolt', 'bolt', '⚡', 'contributor'),
  seed('em-official-star', 'official_star', '🌟', 'official'),
];

/** A code as stored: lower-cased, anything outside a-z, 0-9 and "_" turned into "_". */
export const normaliseCode = (code: string) => code.toLowerCase().replace(/[^a-z0-9_]/g, '_');

interface EmotesState {
  emotes: Emote[];
  actions: {
    /** Adds an emote, replacing the one with the same code. */
    add(emote: Emote): void;
    remove(id: string): void;
  };
}

export const useEmotesStore = create<EmotesState>()(
  persist(
    (set) => ({
      emotes: SEED_EMOTES.map((e) => ({ ...e })),
      actions: {
        add: (emote) =>
          set((s) => {
            const e = { ...emote, code: normaliseCode(emote.code) };
            return { emotes: [...s.emotes.filter((x) => x.code !== e.code), e] };
          }),
        remove: (id) => set((s) => ({ emotes: s.emotes.filter((e) => e.id !== id) })),
      },
    }),
    persisted<EmotesState, { emotes: Emote[] }>(EMOTES_KEY, 0, (s) => ({ emotes: s.emotes })),
  ),
);

export type EmotePiece = { kind: 'text'; text: string } | { kind: 'emote'; emote: Emote; text: string };

const CODE_RE = /:([a-z0-9_]{2,32}):/gi;

/** A line cut into text and known emotes; unknown codes stay as typed. */
export function emoteParts(content: string, emotes: readonly Emote[]): EmotePiece[] {
  const byCode = new Map(emotes.map((e) => [e.code, e]));
  const out: EmotePiece[] = [];
  let last = 0;
  for (const m of content.matchAll(CODE_RE)) {
    const emote = byCode.get(m[1]!.toLowerCase());
    if (!emote) continue;
    if (m.index! > last) out.push({ kind: 'text', text: content.slice(last, m.index) });
    out.push({ kind: 'emote', emote, text: m[0] });
    last = m.index! + m[0].length;
  }
  if (last < content.length) out.push({ kind: 'text', text: content.slice(last) });
  return out;
}
