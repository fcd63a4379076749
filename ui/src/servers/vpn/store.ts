// The private network's store: the peer presets a squad admin handed out,
// the one in use and the auto-connect choice (kept in local storage), and the
// tunnel as last read from the back end (status, address, traffic, the path
// of the tunnel file, the public key and the last error).
import { create } from 'zustand';
import { persist } from 'zustand/middleware';
import { errorText } from '../../shell/bridge';
import { persisted } from '../../shell/stores/persist';
import { tr } from '../../shell/i18n/tr';
import { vpnApi, type PeerConfig } from './api';
import { keepLastPresets, peerRecordOf, presetId, restoredPresets, type VpnPreset, type VpnStatus } from './logic';

export const VPN_STORE_KEY = 'qu3nzo:vpn:v1';
export const NO_ACTIVE_PRESET = 'Aucun preset peer actif — ajoute-en un avant de connecter.';

export interface VpnState {
  status: VpnStatus;
  ip: string | null;
  rxBytes: number;
  txBytes: number;
  confPath: string | null;
  error: string | null;
  publicKey: string | null;
  presets: VpnPreset[];
  activePresetId: string | null;
  autoConnectOnVoice: boolean;
  actions: {
    generateKeypair(): Promise<string>;
    getPublicKey(): Promise<string | null>;
    requestPeerConfig(token: string, publicKey: string): Promise<PeerConfig>;
    saveConfig(preset: VpnPreset): Promise<string>;
    refreshStatus(): Promise<void>;
    /** Traffic counters while connected; a failed read changes nothing. */
    refreshStats(): Promise<void>;
    setError(error: string | null): void;
    /** Adds a preset and makes it the active one; answers it. */
    addPreset(fields: Omit<VpnPreset, 'id' | 'createdAt'>): VpnPreset;
    updatePreset(id: string, patch: Partial<Omit<VpnPreset, 'id'>>): void;
    removePreset(id: string): void;
    setActivePresetId(id: string | null): void;
    toggleAutoConnect(): void;
    /** Saves the active preset as the tunnel file and starts the tunnel. */
    connect(): Promise<void>;
    disconnect(): Promise<void>;
    /** Joining a voice session: connects when the user asked for it, a
     *  preset is active and the tunnel is not up; a failure is kept in `error`. */
    connectForVoice(): Promise<'connected' | 'failed' | 'skipped'>;
  };
}

type Persisted = Pick<VpnState, 'presets' | 'activePresetId' | 'autoConnectOnVoice'>;

export const useVpnStore = create<VpnState>()(
  persist(
    (set, get) => {
      const fail = (e: unknown, status?: VpnStatus): never => {
        const message = errorText(e);
        set(status ? { status, error: message } : { error: message });
        throw e instanceof Error ? e : new Error(message);
      };
      // A call whose failure is kept as the last error and passed on.
      const keepingError = async <T,>(run: () => Promise<T>): Promise<T> => {
        try {
          return await run();
        } catch (e) {
          return fail(e);
        }
      };
      const activePreset = () => get().presets.find((p) => p.id === get().activePresetId) ?? null;
      return {
        status: 'disconnected',
        ip: null,
        rxBytes: 0,
        txBytes: 0,
        confPath: null,
        error: null,
        publicKey: null,
        presets: [],
        activePresetId: null,
        autoConnectOnVoice: false,
        actions: {
          generateKeypair: () =>
            keepingError(async () => {
              const publicKey = await vpnApi.generateKeypair();
              set({ publicKey });
              return publicKey;
            }),
          getPublicKey: () =>
            keepingError(async () => {
              const publicKey = await vpnApi.publicKey();
              set({ publicKey });
              return publicKey;
            }),
          requestPeerConfig: (token, publicKey) => keepingError(() => vpnApi.requestPeerConfig(token, publicKey)),
          saveConfig: async (preset) => {
            const confPath = await vpnApi.saveConfig(peerRecordOf(preset));
            set({ confPath });
            return confPath;
          },
          refreshStatus: async () => {
            try {
              const s = await vpnApi.status();
              set({ status: s.status, ip: s.ip, rxBytes: s.rxBytes, txBytes: s.txBytes });
            } catch (e) {
              set({ error: errorText(e) });
            }
          },
          refreshStats: async () => {
            try {
              const s = await vpnApi.stats();
              // A read that lands after a disconnect does not bring the counters back.
              if (get().status === 'connected') set({ ip: s.ip ?? get().ip, rxBytes: s.rxBytes, txBytes: s.txBytes });
            } catch {
              /* the next read will tell */
            }
          },
          setError: (error) => set({ error }),
          addPreset: (fields) => {
            const preset: VpnPreset = { ...fields, id: presetId(), createdAt: Date.now() };
            set({ presets: keepLastPresets([...get().presets, preset]), activePresetId: preset.id });
            return preset;
          },
          updatePreset: (id, patch) => set({ presets: get().presets.map((p) => (p.id === id ? { ...p, ...patch, id } : p)) }),
          removePreset: (id) => set({ presets: get().presets.filter((p) => p.id !== id), activePresetId: get().activePresetId === id ? null : get().activePresetId }),
          setActivePresetId: (activePresetId) => set({ activePresetId }),
          toggleAutoConnect: () => set({ autoConnectOnVoice: !get().autoConnectOnVoice }),
          connect: async () => {
            const preset = activePreset();
            if (!preset) {
              const message = tr('squadVpn.noActivePreset', NO_ACTIVE_PRESET);
              set({ status: 'error', error: message });
              throw new Error(message);
            }
            set({ status: 'connecting', error: null });
            try {
              await get().actions.saveConfig(preset);
              await vpnApi.start();
            } catch (e) {
              fail(e, 'error');
            }
            await get().actions.refreshStatus();
            // The tunnel is up even when its status could not be read back.
            if (get().status === 'connecting') set({ status: 'connected' });
          },
          disconnect: async () => {
            try {
              await vpnApi.stop();
              set({ status: 'disconnected', ip: null, rxBytes: 0, txBytes: 0, error: null });
            } catch (e) {
              fail(e, 'error');
            }
          },
          connectForVoice: async () => {
            if (!get().autoConnectOnVoice || !activePreset()) return 'skipped';
            // The tunnel may have been brought up before this page was loaded.
            await get().actions.refreshStatus();
            if (get().status === 'connected' || get().status === 'connecting') return 'skipped';
            try {
              await get().actions.connect();
              return 'connected';
            } catch {
              return 'failed';
            }
          },
        },
      };
    },
    persisted<VpnState, Persisted>(VPN_STORE_KEY, 0, (s) => ({ presets: s.presets, activePresetId: s.activePresetId, autoConnectOnVoice: s.autoConnectOnVoice }), {
      merge: (stored, current) => {
        const r = (stored && typeof stored === 'object' ? stored : {}) as Record<string, unknown>;
        return { ...current, ...restoredPresets(r.presets, r.activePresetId), autoConnectOnVoice: r.autoConnectOnVoice === true };
      },
    }),
  ),
);
