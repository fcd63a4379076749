// The app-wide "in voice" record behind the voice bar: which screen owns the
// voice session, its room, participants, who speaks and the owner's actions.
import { create } from 'zustand';

export interface VoiceParticipant { userId: string; pseudo: string; avatarUrl: string | null; muted?: boolean }
export interface VoiceActions { focus?(): void; toggleMute?(): void; toggleDeaf?(): void; leave?(): void }

interface ActiveVoiceState {
  active: boolean;
  source: string | null;
  channelName: string | null;
  participants: VoiceParticipant[];
  speaking: Record<string, boolean>;
  selfMuted: boolean;
  selfDeafened: boolean;
  actions: VoiceActions;
  publish(r: { source: string; channelName: string | null; participants: VoiceParticipant[]; selfMuted: boolean; selfDeafened: boolean }): void;
  setSpeaking(userId: string, speaking: boolean): void;
  setActions(source: string, actions: VoiceActions): void;
  clear(source: string): void;
}

const idle = { active: false, source: null, channelName: null, participants: [], speaking: {}, selfMuted: false, selfDeafened: false, actions: {} };

export const useActiveVoiceStore = create<ActiveVoiceState>()((set, get) => ({
  ...idle,
  publish: (r) => set({ ...r, active: true }),
  setSpeaking: (userId, speaking) => {
    if ((get().speaking[userId] ?? false) === speaking) return;
    set({ speaking: { ...get().speaking, [userId]: speaking } });
  },
  setActions: (source, actions) => {
    if (get().source === source) set({ actions });
  },
  clear: (source) => {
    if (get().source === source) set({ ...idle });
  },
}));

/** The bar's line of speakers: the first two names, "…" past two. */
export function speakingLine(names: string[]): string {
  if (!names.length) return 'personne ne parle';
  return names.slice(0, 2).join(', ') + (names.length > 2 ? '…' : '');
}
