// The Rust+ servers this device knows and the cameras each one listed. The
// player token is never kept here: the back end holds it in the system
// keyring under the server's id.
import { create } from 'zustand';
import { persist } from 'zustand/middleware';

export const RUSTPLUS_STORE_KEY = 'quenzo-rustplus-servers';
export const DEFAULT_RUSTPLUS_PORT = 28082;

export interface RustPlusServer { id: string; name: string; host: string; port: number; steamId: string }
export type NewRustPlusServer = Omit<RustPlusServer, 'id'>;

interface RustPlusState {
  servers: RustPlusServer[];
  camerasByServer: Record<string, string[]>;
  addServer(server: NewRustPlusServer): RustPlusServer;
  removeServer(id: string): void;
  updateServer(id: string, patch: Partial<NewRustPlusServer>): void;
  setCameras(id: string, cameras: string[]): void;
}

const newId = () =>
  typeof crypto !== 'undefined' && typeof crypto.randomUUID === 'function'
    ? crypto.randomUUID()
    : `${Date.now().toString(16)}-${Math.random().toString(16).slice(2)}`;

/** Only the four server fields are kept: a token typed into the form never
 *  reaches the stored list, even when handed over with them. */
const serverFields = (s: NewRustPlusServer) => ({ name: s.name, host: s.host, port: s.port, steamId: s.steamId });

export const useRustPlusStore = create<RustPlusState>()(
  persist(
    (set) => ({
      servers: [],
      camerasByServer: {},
      addServer: (server) => {
        const added = { id: newId(), ...serverFields(server) };
        set((s) => ({ servers: [...s.servers, added] }));
        return added;
      },
      removeServer: (id) =>
        set((s) => {
          const camerasByServer = { ...s.camerasByServer };
          delete camerasByServer[id];
          return { servers: s.servers.filter((x) => x.id !== id), camerasByServer };
        }),
      updateServer: (id, patch) =>
        set((s) => ({ servers: s.servers.map((x) => (x.id === id ? { ...x, ...serverFields({ ...x, ...patch }) } : x)) })),
      setCameras: (id, cameras) => set((s) => ({ camerasByServer: { ...s.camerasByServer, [id]: [...cameras] } })),
    }),
    {
      name: RUSTPLUS_STORE_KEY,
      partialize: (s) => ({ servers: s.servers, camerasByServer: s.camerasByServer }),
    },
  ),
);

/** The monument cameras every server offers. */
export const MONUMENT_CAMERAS: readonly string[] = [
  'DOME1', 'DOME2', 'DOME3', 'OILRIG1HELI', 'OILRIG2HELI', 'OILRIG2DECK', 'AIRFIELD1', 'AIRFIELD2', 'TRAINYARD1',
  'HARBOR1CAM1', 'HARBOR1CAM2', 'HARBOR2CAM1', 'BANDIT1', 'BANDIT2', 'BANDIT3', 'BANDIT4', 'OUTPOST1', 'OUTPOST2',
  'OUTPOST3', 'POWERPLANT1', 'POWERPLANT2', 'POWERPLANT3', 'POWERPLANT4', 'LAUNCH1', 'LAUNCH2', 'LAUNCH3',
  'LIGHTHOUSE1', 'GAS1', 'GAS2', 'SUPERMARKET1',
];

/** A port the form accepts: a whole number from 1 to 65535. */
export const validPort = (p: number) => Number.isInteger(p) && p >= 1 && p <= 65535;
