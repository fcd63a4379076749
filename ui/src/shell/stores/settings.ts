import { create } from 'zustand';
import { persist } from 'zustand/middleware';
import { privacyApi } from '../api';
import type { PrivacyDTO } from '../../generated/accounts.records';
import { clamp, persisted } from './persist';
import { onAccountSwitch } from './accountScope';

export type ThemeSetting = 'dark' | 'daltonien';

export interface PrivacyFields {
  profileVisibility: 'public' | 'friends' | 'private';
  showOnlineStatus: boolean;
  friendRequestPolicy: 'everyone' | 'friends-of-friends' | 'nobody';
  dmPolicy: 'everyone' | 'friends' | 'nobody';
  searchableInDiscover: boolean;
  readReceipts: boolean;
  familySafeMode: boolean;
  postDefaultVisibility: 'public' | 'friends' | 'followers';
}

const privacyDefaults: PrivacyFields = {
  profileVisibility: 'public',
  showOnlineStatus: true,
  friendRequestPolicy: 'everyone',
  dmPolicy: 'friends',
  searchableInDiscover: true,
  readReceipts: true,
  familySafeMode: false,
  postDefaultVisibility: 'public',
};

const defaults = {
  theme: 'dark' as ThemeSetting,
  masterVolume: 1,
  audioInputGain: 1,
  audioOutputVolume: 1,
  noiseGateThreshold: 0.35,
  audioInputDeviceId: null as string | null,
  audioOutputDeviceId: null as string | null,
  videoDeviceId: null as string | null,
  videoResolution: '720p',
  videoFps: 30,
  aiProvider: 'quenzo',
  aiModel: 'quenzo-default',
  aiTemperature: 0.7,
  aiMaxTokens: 2048,
  notificationsEnabled: true,
  notificationSoundDataUrl: null as string | null,
  notificationSoundName: null as string | null,
  notificationSoundVolume: 0.6,
  dmSoundEnabled: true,
  dmSystemNotifEnabled: true,
  mentionSoundEnabled: true,
  notifSoundEnabled: true,
  startWithWindows: false,
  shortcuts: {} as Record<string, string>,
  pttEnabled: false,
  pttKey: 'CommandOrControl+M',
  noiseSuppression: true,
  weatherCity: null as string | null,
  ...privacyDefaults,
  blockedUserIds: [] as string[],
  mutedKeywords: [] as string[],
  streamDelaySec: 0,
  uiZoom: 1,
  shareGamepadEnabled: true,
};

export type SettingsFields = typeof defaults;

/** One plain setter per field (`setVideoFps`, `setDmPolicy` …); the clamped
 *  and compound ones below replace the plain form where they exist. */
export type FieldSetters = { [K in keyof SettingsFields as `set${Capitalize<K & string>}`]: (value: SettingsFields[K]) => void };

export interface SettingsActions extends FieldSetters {
  setTheme(t: ThemeSetting): void;
  setMasterVolume(v: number): void;
  setAudioInputGain(v: number): void;
  setAudioOutputVolume(v: number): void;
  setNoiseGateThreshold(v: number): void;
  setNotificationSoundVolume(v: number): void;
  setAiTemperature(v: number): void;
  setAiMaxTokens(v: number): void;
  setStreamDelaySec(v: number): void;
  setUiZoom(v: number): void;
  setNotificationsEnabled(v: boolean): void;
  setNotificationSound(dataUrl: string | null, name: string | null): void;
  setShortcut(action: string, accelerator: string): void;
  set<K extends keyof SettingsFields>(key: K, value: SettingsFields[K]): void;
  blockUser(id: string): void;
  unblockUser(id: string): void;
  addMutedKeyword(text: string): void;
  removeMutedKeyword(text: string): void;
  hydratePrivacy(): Promise<void>;
  /** Sends the eight privacy choices. On success the stored answer is
   *  shown; on failure `previous` (or the values before the call) comes
   *  back and the error is thrown, so a choice never looks saved when it is
   *  not. */
  persistPrivacy(previous?: PrivacyFields): Promise<void>;
  /** Applies a change at once and persists it. */
  updatePrivacy(patch: Partial<PrivacyFields>): Promise<void>;
  reset(): void;
}

export type SettingsState = SettingsFields & { actions: SettingsActions };

const PRIVACY_KEYS = Object.keys(privacyDefaults) as (keyof PrivacyFields)[];
const privacyOf = (s: PrivacyFields): PrivacyFields => Object.fromEntries(PRIVACY_KEYS.map((k) => [k, s[k]])) as unknown as PrivacyFields;

/** Reads the back end's snake_case privacy record into the store's spelling;
 *  a choice the store does not know reads as its default. */
export function privacyFromBackend(raw: PrivacyDTO): PrivacyFields {
  const pick = <T extends string>(v: string, allowed: readonly T[], dflt: T): T => (allowed.includes(v as T) ? (v as T) : dflt);
  return {
    profileVisibility: pick(raw.profile_visibility, ['public', 'friends', 'private'], 'public'),
    showOnlineStatus: raw.show_online_status,
    friendRequestPolicy: pick(raw.friend_request_policy, ['everyone', 'friends-of-friends', 'nobody'], 'everyone'),
    dmPolicy: pick(raw.dm_policy, ['everyone', 'friends', 'nobody'], 'friends'),
    searchableInDiscover: raw.searchable_in_discover,
    readReceipts: raw.read_receipts,
    familySafeMode: raw.family_safe_mode,
    postDefaultVisibility: pick(raw.post_default_visibility, ['public', 'friends', 'followers'], 'public'),
  };
}

/** The store's choices as the back end's privacy record. */
const privacyToBackend = (s: PrivacyFields): PrivacyDTO => ({
  profile_visibility: s.profileVisibility,
  show_online_status: s.showOnlineStatus,
  friend_request_policy: s.friendRequestPolicy,
  dm_policy: s.dmPolicy,
  searchable_in_discover: s.searchableInDiscover,
  read_receipts: s.readReceipts,
  family_safe_mode: s.familySafeMode,
  post_default_visibility: s.postDefaultVisibility,
});

function fieldSetters(apply: (patch: Partial<SettingsFields>) => void): FieldSetters {
  const out: Record<string, (v: unknown) => void> = {};
  for (const key of Object.keys(defaults)) out[`set${key[0].toUpperCase()}${key.slice(1)}`] = (v) => apply({ [key]: v });
  return out as FieldSetters;
}

export const useSettingsStore = create<SettingsState>()(
  persist(
    (set, get) => ({
      ...defaults,
      actions: {
        ...fieldSetters((patch) => set(patch as Partial<SettingsState>)),
        setTheme: (theme) => set({ theme }),
        setMasterVolume: (v) => set({ masterVolume: clamp(v, 0, 1) }),
        setAudioInputGain: (v) => set({ audioInputGain: clamp(v, 0, 1) }),
        setAudioOutputVolume: (v) => set({ audioOutputVolume: clamp(v, 0, 1) }),
        setNoiseGateThreshold: (v) => set({ noiseGateThreshold: clamp(v, 0, 1) }),
        setNotificationSoundVolume: (v) => set({ notificationSoundVolume: clamp(v, 0, 1) }),
        setAiTemperature: (v) => set({ aiTemperature: clamp(v, 0, 2) }),
        setAiMaxTokens: (v) => set({ aiMaxTokens: clamp(v, 256, 32768) }),
        setStreamDelaySec: (v) => set({ streamDelaySec: clamp(Math.round(v), 0, 30) }),
        setUiZoom: (v) => set({ uiZoom: clamp(v, 0.8, 1.5) }),
        setNotificationsEnabled: (v) => set({ notificationsEnabled: v }),
        setNotificationSound: (dataUrl, name) => set({ notificationSoundDataUrl: dataUrl, notificationSoundName: name }),
        setShortcut: (action, accelerator) => set({ shortcuts: { ...get().shortcuts, [action]: accelerator } }),
        set: (key, value) => set({ [key]: value } as Partial<SettingsState>),
        blockUser: (id) => {
          if (!get().blockedUserIds.includes(id)) set({ blockedUserIds: [...get().blockedUserIds, id] });
        },
        unblockUser: (id) => set({ blockedUserIds: get().blockedUserIds.filter((x) => x !== id) }),
        addMutedKeyword: (text) => {
          const k = text.trim().toLowerCase();
          if (k && !get().mutedKeywords.includes(k)) set({ mutedKeywords: [...get().mutedKeywords, k] });
        },
        removeMutedKeyword: (text) => set({ mutedKeywords: get().mutedKeywords.filter((x) => x !== text) }),
        hydratePrivacy: async () => {
          try {
            set(privacyFromBackend(await privacyApi.get()));
          } catch {
            /* the local values stay */
          }
        },
        persistPrivacy: async (previous) => {
          const s = get();
          const before = previous ?? privacyOf(s);
          try {
            set(privacyFromBackend(await privacyApi.update(privacyToBackend(s))));
          } catch (e) {
            set(before);
            throw e;
          }
        },
        updatePrivacy: async (patch) => {
          const previous = privacyOf(get());
          set(patch);
          await get().actions.persistPrivacy(previous);
        },
        reset: () => set({ ...defaults }),
      },
    }),
    persisted<SettingsState>(
      'qu3nzo:settings',
      2,
      (s) => {
        const out: Record<string, unknown> = {};
        for (const [k, v] of Object.entries(s)) {
          // The privacy choices live on the server and are read at each
          // session; the local blocks and muted words are kept here.
          if (k === 'actions' || (PRIVACY_KEYS as string[]).includes(k)) continue;
          out[k] = v;
        }
        return out as Partial<SettingsState>;
      },
      {
        migrate: (stored, version) => {
          const s = { ...((stored as Record<string, unknown>) ?? {}) };
          if (version < 2 && s.theme !== 'dark' && s.theme !== 'daltonien') s.theme = 'dark';
          return s as unknown as SettingsState;
        },
      },
    ),
  ),
);

// Privacy choices, blocked users and muted words come from the account (the
// back end at each sign-in); the device's own settings stay.
onAccountSwitch(() => useSettingsStore.setState({ ...privacyDefaults, blockedUserIds: [], mutedKeywords: [] }));
