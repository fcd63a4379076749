// The studio's live chat: the lines read from the stream's chat, the
// streamer's filters (muted names, ban words, slow mode) applied as each line
// comes in, and the connection slots. Filtered lines are kept, marked hidden,
// so the streamer can still see why a line did not show.
import { create } from 'zustand';
import { persist } from 'zustand/middleware';
import { clamp, persisted } from '../../shell/stores/persist';

export type ChatPlatform = 'twitch' | 'youtube' | 'kick';
export type ChatStatus = 'idle' | 'connecting' | 'open' | 'closed' | 'error';
export type HiddenReason = 'mute' | 'banword' | 'slowmode' | 'manual';

export interface ChatMessage {
  id: string;
  platform: ChatPlatform;
  channel: string;
  user: string;
  displayName: string;
  color: string | null;
  usernameStyle: string | null;
  badges: string[];
  content: string;
  ts: number;
  isMod: boolean;
  isSubscriber: boolean;
  isBroadcaster: boolean;
  subMonths?: number;
  streamerName?: string;
  hidden?: boolean;
  hiddenReason?: HiddenReason;
}

export interface PlatformSlot {
  channel: string;
  status: ChatStatus;
  errorMessage: string | null;
}

/** The app's own chat uses the first slot. */
export const OWN_PLATFORM: ChatPlatform = 'twitch';
export const MAX_MESSAGES = 300;
export const CHAT_KEY = 'qu3nzo.stream-chat.v1';

interface ChatFields {
  messages: ChatMessage[];
  platforms: Record<ChatPlatform, PlatformSlot>;
  banWords: string[];
  slowmodeMs: number;
  mutedUsers: string[];
  lastUserTs: Record<string, number>;
  coChatMode: 'merged' | 'separate';
}

export type ChatState = ChatFields & {
  actions: {
    /** Runs a line through the filters and appends it. Returns the stored line. */
    receive(message: ChatMessage, now?: number): ChatMessage;
    setSlot(platform: ChatPlatform, patch: Partial<PlatformSlot>): void;
    addBanWord(word: string): void;
    removeBanWord(word: string): void;
    setSlowmodeMs(ms: number): void;
    mute(user: string): boolean;
    unmute(user: string): boolean;
    hide(id: string): void;
    /** Empties the list and forgets the authors' last times. */
    clear(): void;
    setCoChatMode(mode: 'merged' | 'separate'): void;
  };
};

const idleSlot = (channel = ''): PlatformSlot => ({ channel, status: 'idle', errorMessage: null });
const freshSlots = (): Record<ChatPlatform, PlatformSlot> => ({ twitch: idleSlot(), youtube: idleSlot(), kick: idleSlot() });

/** Why a line is hidden, given the streamer's filters; undefined when it shows. */
export function hiddenReasonFor(s: Pick<ChatFields, 'banWords' | 'slowmodeMs' | 'mutedUsers' | 'lastUserTs'>, m: ChatMessage, now: number): HiddenReason | undefined {
  const user = m.user.toLowerCase();
  if (!m.isBroadcaster && s.mutedUsers.includes(user)) return 'mute';
  const content = m.content.toLowerCase();
  if (s.banWords.some((w) => w && content.includes(w.toLowerCase()))) return 'banword';
  if (s.slowmodeMs > 0 && !m.isMod && !m.isBroadcaster) {
    const last = s.lastUserTs[user];
    if (last !== undefined && now - last < s.slowmodeMs) return 'slowmode';
  }
  return undefined;
}

/** A name's colour: a hue folded from its characters. */
export function nameColour(name: string): string {
  let hue = 0;
  for (const ch of name) hue = (hue * 31 + (ch.codePointAt(0) ?? 0)) % 360;
  return `hsl(${hue} 72% 62%)`;
}

export const useStreamChatStore = create<ChatState>()(
  persist(
    (set, get) => ({
      messages: [],
      platforms: freshSlots(),
      banWords: [],
      slowmodeMs: 0,
      mutedUsers: [],
      lastUserTs: {},
      coChatMode: 'merged',
      actions: {
        receive: (message, now = Date.now()) => {
          const s = get();
          const reason = hiddenReasonFor(s, message, now);
          const stored: ChatMessage = reason ? { ...message, hidden: true, hiddenReason: reason } : message;
          const user = message.user.toLowerCase();
          set({
            messages: [...s.messages, stored].slice(-MAX_MESSAGES),
            // A line held back by slow mode does not restart the author's wait.
            lastUserTs: reason === 'slowmode' ? s.lastUserTs : { ...s.lastUserTs, [user]: now },
          });
          return stored;
        },
        setSlot: (platform, patch) => set((s) => ({ platforms: { ...s.platforms, [platform]: { ...s.platforms[platform], ...patch } } })),
        addBanWord: (word) => {
          const w = word.trim();
          if (w && !get().banWords.includes(w)) set((s) => ({ banWords: [...s.banWords, w] }));
        },
        removeBanWord: (word) => set((s) => ({ banWords: s.banWords.filter((w) => w !== word) })),
        setSlowmodeMs: (ms) => set({ slowmodeMs: Math.round(clamp(ms, 0, 3_600_000)) }),
        mute: (user) => {
          const u = user.trim().toLowerCase();
          if (!u || get().mutedUsers.includes(u)) return false;
          set((s) => ({ mutedUsers: [...s.mutedUsers, u] }));
          return true;
        },
        unmute: (user) => {
          const u = user.trim().toLowerCase();
          if (!get().mutedUsers.includes(u)) return false;
          set((s) => ({ mutedUsers: s.mutedUsers.filter((x) => x !== u) }));
          return true;
        },
        hide: (id) => set((s) => ({ messages: s.messages.map((m) => (m.id === id ? { ...m, hidden: true, hiddenReason: 'manual' } : m)) })),
        clear: () => set({ messages: [], lastUserTs: {} }),
        setCoChatMode: (coChatMode) => set({ coChatMode }),
      },
    }),
    persisted<ChatState, Pick<ChatFields, 'platforms' | 'banWords' | 'slowmodeMs' | 'mutedUsers' | 'coChatMode'>>(CHAT_KEY, 0, (s) => ({
      platforms: {
        twitch: idleSlot(s.platforms.twitch.channel),
        youtube: idleSlot(s.platforms.youtube.channel),
        kick: idleSlot(s.platforms.kick.channel),
      },
      banWords: s.banWords,
      slowmodeMs: s.slowmodeMs,
      mutedUsers: s.mutedUsers,
      coChatMode: s.coChatMode,
    })),
  ),
);

/** A line the app writes itself into the chat (rewards, subscriptions). */
export function systemMessage(channel: string, content: string, extra: Partial<ChatMessage> = {}): ChatMessage {
  return {
    id: `sys-${Date.now().toString(36)}-${Math.random().toString(36).slice(2, 6)}`,
    platform: OWN_PLATFORM,
    channel,
    user: 'qu3nzo',
    displayName: 'QU3NZO',
    color: '#00ff9d',
    usernameStyle: null,
    badges: [],
    content,
    ts: Date.now(),
    isMod: true,
    isSubscriber: false,
    isBroadcaster: false,
    ...extra,
  };
}
