// Emoticons typed as :name: in chats: a fixed set of built-in emoji followed
// by the user's own and received ones (emoji or pictures). Only the user's
// entries are stored; the built-ins always come from code.
import { create } from 'zustand';
import { persist } from 'zustand/middleware';
import { keepPerAccount } from '../../shell/stores/accountScope';
import { persistedForAccount } from '../../shell/stores/persist';

export type EmoticonKind = 'emoji' | 'image';
export type EmoticonSource = 'builtin' | 'mine' | 'received';

export interface Emoticon {
  id: string;
  shortcode: string;
  kind: EmoticonKind;
  value: string;
  builtin: boolean;
  source: EmoticonSource;
  receivedFrom?: string;
  createdAt: number;
}

const BUILTIN_EMOJI: [string, string][] = [
  ['smile', '😄'], ['grin', '😁'], ['lol', '😆'], ['rofl', '🤣'], ['wink', '😉'], ['tongue', '😛'], ['blush', '😊'],
  ['cool', '😎'], ['ez', '😌'], ['smirk', '😏'], ['love', '😍'], ['kiss', '😘'], ['hearts', '🥰'], ['crazy', '🤪'],
  ['star', '🤩'], ['party', '🥳'], ['angel', '😇'], ['devil', '😈'], ['think', '🤔'], ['zip', '🤐'], ['hmm', '🤨'],
  ['nerd', '🤓'], ['sleep', '😴'], ['yawn', '🥱'], ['sick', '🤒'], ['mask', '😷'], ['puke', '🤮'], ['sneeze', '🤧'],
  ['shock', '😱'], ['omg', '😲'], ['sweat', '😅'], ['sad', '🙁'], ['cry', '😢'], ['sob', '😭'], ['angry', '😠'],
  ['rage', '😡'], ['mad', '🤬'], ['disappointed', '😞'], ['confused', '😕'], ['worried', '😟'], ['embarrassed', '😳'],
  ['scared', '😨'], ['skull', '💀'], ['owned', '☠️'], ['poop', '💩'], ['ghost', '👻'], ['alien', '👽'], ['robot', '🤖'],
  ['thumbup', '👍'], ['thumbdown', '👎'], ['clap', '👏'], ['ok', '👌'], ['fist', '✊'], ['punch', '👊'], ['pray', '🙏'],
  ['wave', '👋'], ['muscle', '💪'], ['wp', '🙌'], ['handshake', '🤝'], ['point', '👉'], ['eyes', '👀'], ['brain', '🧠'],
  ['heart', '❤️'], ['hb', '💔'], ['sparkleheart', '💖'], ['bluedeart', '💙'], ['green', '💚'], ['cat', '🐱'], ['dog', '🐶'],
  ['fox', '🦊'], ['bear', '🐻'], ['panda', '🐼'], ['frog', '🐸'], ['unicorn', '🦄'], ['snake', '🐍'], ['bug', '🐛'],
  ['gg', '🎮'], ['clutch', '🎯'], ['gl', '🍀'], ['ff', '🏳️'], ['fire', '🔥'], ['rocket', '🚀'], ['boom', '💥'], ['zap', '⚡'],
  ['gun', '🔫'], ['bomb', '💣'], ['sword', '⚔️'], ['shield', '🛡️'], ['crown', '👑'], ['medal', '🏅'], ['trophy', '🏆'],
  ['dice', '🎲'], ['joystick', '🕹️'], ['cake', '🎂'], ['pizza', '🍕'], ['beer', '🍺'], ['coffee', '☕'], ['gift', '🎁'],
  ['balloon', '🎈'], ['tada', '🎉'], ['confetti', '🎊'], ['music', '🎵'], ['headphone', '🎧'], ['camera', '📷'], ['phone', '📱'],
  ['bell', '🔔'], ['sun', '☀️'], ['moon', '🌙'], ['rain', '🌧️'], ['snow', '❄️'], ['rainbow', '🌈'], ['bigstar', '🌟'],
  ['sparkles', '✨'], ['check', '✅'], ['cross', '❌'], ['warning', '⚠️'], ['hundred', '💯'], ['wave2', '🌊'],
];

export const BUILTIN_EMOTICONS: readonly Emoticon[] = BUILTIN_EMOJI.map(([name, value]) => ({
  id: `em-${name}`,
  shortcode: `:${name}:`,
  kind: 'emoji',
  value,
  builtin: true,
  source: 'builtin',
  createdAt: 0,
}));
const BUILTIN_IDS = new Set(BUILTIN_EMOTICONS.map((e) => e.id));

/** Trimmed, lower-cased, with a colon at each end. */
export function normaliseShortcode(text: string): string {
  const s = text.trim().toLowerCase();
  return `${s.startsWith(':') ? '' : ':'}${s}${s.endsWith(':') ? '' : ':'}`;
}

/** The length rule counts the colons, so "::" (an empty name) is refused. */
export function isValidShortcode(shortcode: string): boolean {
  return shortcode.length >= 3 && /^:[a-z0-9_-]+:$/.test(shortcode);
}

const newId = () => {
  let out = '';
  while (out.length < 8) out += Math.random().toString(36).slice(2);
  return `em-${out.slice(0, 8)}`;
};

const isUserEntry = (e: Emoticon) => !e.builtin && !BUILTIN_IDS.has(e.id);

export type EmoticonPatch = Partial<Pick<Emoticon, 'shortcode' | 'kind' | 'value'>>;

interface EmoticonsState {
  emoticons: Emoticon[];
  actions: {
    add(shortcode: string, kind: EmoticonKind, value: string): string | null;
    addReceived(shortcode: string, kind: EmoticonKind, value: string, fromUser: string): string | null;
    promoteReceived(id: string): void;
    update(id: string, patch: EmoticonPatch): void;
    remove(id: string): void;
    resetBuiltins(): void;
  };
}

export const useEmoticonsStore = keepPerAccount(create<EmoticonsState>()(
  persist(
    (set, get) => {
      const insert = (shortcode: string, kind: EmoticonKind, value: string, extra: Pick<Emoticon, 'source' | 'receivedFrom'>) => {
        const code = normaliseShortcode(shortcode);
        if (!isValidShortcode(code) || get().emoticons.some((e) => e.shortcode === code)) return null;
        const entry: Emoticon = { id: newId(), shortcode: code, kind, value: value.trim(), builtin: false, createdAt: Date.now(), ...extra };
        if (entry.receivedFrom === undefined) delete entry.receivedFrom;
        set({ emoticons: [...get().emoticons, entry] });
        return entry.id;
      };
      return {
        emoticons: [...BUILTIN_EMOTICONS],
        actions: {
          add: (shortcode, kind, value) => insert(shortcode, kind, value, { source: 'mine' }),
          addReceived: (shortcode, kind, value, fromUser) => insert(shortcode, kind, value, { source: 'received', receivedFrom: fromUser }),
          promoteReceived: (id) =>
            set({ emoticons: get().emoticons.map((e) => (e.id === id && e.source === 'received' ? { ...e, source: 'mine' } : e)) }),
          update: (id, patch) =>
            set({
              emoticons: get().emoticons.map((e) => {
                if (e.id !== id || !isUserEntry(e)) return e;
                const next = { ...e };
                if (patch.kind) next.kind = patch.kind;
                if (patch.value !== undefined) next.value = patch.value.trim();
                if (patch.shortcode !== undefined) {
                  const code = normaliseShortcode(patch.shortcode);
                  const taken = get().emoticons.some((o) => o.id !== id && o.shortcode === code);
                  if (isValidShortcode(code) && !taken) next.shortcode = code;
                }
                return next;
              }),
            }),
          remove: (id) => set({ emoticons: get().emoticons.filter((e) => e.id !== id || !isUserEntry(e)) }),
          resetBuiltins: () => set({ emoticons: [...BUILTIN_EMOTICONS, ...get().emoticons.filter(isUserEntry)] }),
        },
      };
    },
    persistedForAccount<EmoticonsState, { emoticons: Emoticon[] }>('qu3nzo.emoticons', 1, (s) => ({ emoticons: s.emoticons.filter(isUserEntry) }), {
      // The list is always the built-ins followed by the stored user entries,
      // even when an older stored list held copies of built-ins.
      merge: (stored, current) => {
        const list = (stored as { emoticons?: unknown } | undefined)?.emoticons;
        const mine = Array.isArray(list)
          ? (list as Emoticon[]).filter((e) => e && typeof e.id === 'string' && typeof e.shortcode === 'string' && isUserEntry(e))
          : [];
        return { ...current, emoticons: [...BUILTIN_EMOTICONS, ...mine] };
      },
    }),
  ),
));

export type EmoticonPart = { type: 'text'; text: string } | { type: 'emoticon'; emoticon: Emoticon; text: string };

/** Splits a text into plain runs and known :name: emoticons (matched without
 *  regard to case); unknown tokens stay text. */
export function parseEmoticons(text: string, emoticons: readonly Emoticon[]): EmoticonPart[] {
  if (!text) return [];
  const byCode = new Map(emoticons.map((e) => [e.shortcode, e]));
  const parts: EmoticonPart[] = [];
  const token = /:[a-z0-9_-]+:/gi;
  let last = 0;
  for (let m = token.exec(text); m; m = token.exec(text)) {
    const found = byCode.get(m[0].toLowerCase());
    if (!found) {
      // The closing colon of an unknown token may open the next one.
      token.lastIndex = m.index + m[0].length - 1;
      continue;
    }
    if (m.index > last) parts.push({ type: 'text', text: text.slice(last, m.index) });
    parts.push({ type: 'emoticon', emoticon: found, text: m[0] });
    last = token.lastIndex;
  }
  if (last < text.length) parts.push({ type: 'text', text: text.slice(last) });
  return parts;
}

export interface PickerCategory { id: 'qzn_mine' | 'qzn_recv'; name: string; emoticons: Emoticon[] }

/** The picker's two extra categories of picture emoticons, each only when it
 *  has something to show. */
export function pickerCategories(emoticons: readonly Emoticon[], names = { mine: 'Mes émoticônes', received: 'Reçues' }): PickerCategory[] {
  const images = emoticons.filter((e) => e.kind === 'image' && !e.builtin);
  const mine = images.filter((e) => e.source === 'mine');
  const received = images.filter((e) => e.source === 'received');
  const out: PickerCategory[] = [];
  if (mine.length) out.push({ id: 'qzn_mine', name: names.mine, emoticons: mine });
  if (received.length) out.push({ id: 'qzn_recv', name: names.received, emoticons: received });
  return out;
}
