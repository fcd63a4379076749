// Each channel's settings as last read or written, for the session only.
import { create } from 'zustand';
import { onAccountSwitch } from '../../shell/stores/accountScope';
import { channelsApi } from '../channels/api';
import { settingsFromRow, type ChannelSettings } from '../channels/logic';

interface ChannelSettingsState {
  settingsByChannel: Record<string, ChannelSettings>;
  loadingByChannel: Record<string, boolean>;
  actions: {
    /** Reads and keeps a channel's settings; a failure is passed on. */
    load(channelId: string): Promise<ChannelSettings>;
    /** Writes the changes and keeps the settings the server answers. */
    update(channelId: string, changes: Partial<ChannelSettings>): Promise<ChannelSettings>;
    reset(): void;
  };
}

export const useChannelSettingsStore = create<ChannelSettingsState>()((set) => {
  const keep = (channelId: string, s: ChannelSettings) => set((st) => ({ settingsByChannel: { ...st.settingsByChannel, [channelId]: s } }));
  const loading = (channelId: string, on: boolean) => set((st) => ({ loadingByChannel: { ...st.loadingByChannel, [channelId]: on } }));
  return {
    settingsByChannel: {},
    loadingByChannel: {},
    actions: {
      load: async (channelId) => {
        loading(channelId, true);
        try {
          const s = settingsFromRow(await channelsApi.settings(channelId));
          keep(channelId, s);
          return s;
        } finally {
          loading(channelId, false);
        }
      },
      update: async (channelId, changes) => {
        const s = settingsFromRow(await channelsApi.updateSettings(channelId, changes));
        keep(channelId, s);
        return s;
      },
      reset: () => set({ settingsByChannel: {}, loadingByChannel: {} }),
    },
  };
});

onAccountSwitch(() => useChannelSettingsStore.getState().actions.reset());
