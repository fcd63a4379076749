// Commands of the Rust+ companion: the player tokens (kept by the back end in
// the system keyring), the one-reply requests and the live cameras.
import type { ToolsCommand } from '../../generated/tools';
import { commandsOf } from '../../shell/bridge/calls';

const tools = commandsOf<ToolsCommand>();
type Row = Record<string, unknown>;
const num = (v: unknown) => (typeof v === 'number' && Number.isFinite(v) ? v : 0);
const str = (v: unknown) => (typeof v === 'string' ? v : '');

export interface RustPlusLink { serverId: string; host: string; port: number; steamId: string }

export interface TeamMember {
  steamId: string;
  name: string;
  x: number;
  y: number;
  isOnline: boolean;
  isAlive: boolean;
  isTeamLeader: boolean;
}

/** The members of a team reply; anything that is no member object is left out. */
export function membersFrom(v: unknown): TeamMember[] {
  const members = v && typeof v === 'object' ? (v as Row).members : null;
  if (!Array.isArray(members)) return [];
  return members
    .filter((m): m is Row => !!m && typeof m === 'object')
    .map((m) => ({
      steamId: String(m.steam_id ?? ''),
      name: str(m.name),
      x: num(m.x),
      y: num(m.y),
      isOnline: m.is_online === true,
      isAlive: m.is_alive !== false,
      isTeamLeader: m.is_team_leader === true,
    }));
}

export const rustPlusApi = {
  testConnection: async (host: string, port: number, steamId: string, playerToken: number): Promise<number> =>
    num(((await tools.call<unknown>('rust_plus_test_connection', { host, port, steamId, playerToken })) as Row | null)?.ping_ms),
  saveToken: (serverId: string, playerToken: string) => tools.call<unknown>('rust_plus_save_token', { serverId, playerToken }),
  hasToken: async (serverId: string): Promise<boolean> => (await tools.call<unknown>('rust_plus_has_token', { serverId })) === true,
  deleteToken: (serverId: string) => tools.call<unknown>('rust_plus_delete_token', { serverId }),
  teamInfo: async (link: RustPlusLink): Promise<TeamMember[]> => membersFrom(await tools.call<unknown>('rust_plus_get_team_info', { ...link })),
  cameras: async (link: RustPlusLink): Promise<string[]> => {
    const v = await tools.call<unknown>('rust_plus_get_cameras', { ...link });
    return Array.isArray(v) ? v.filter((x): x is string => typeof x === 'string') : [];
  },
  subscribe: async (link: RustPlusLink, identifier: string): Promise<{ width: number; height: number }> => {
    const r = ((await tools.call<unknown>('rust_plus_camera_subscribe', { ...link, identifier })) ?? {}) as Row;
    return { width: num(r.width), height: num(r.height) };
  },
  unsubscribe: (serverId: string, identifier: string) => tools.call<unknown>('rust_plus_camera_unsubscribe', { serverId, identifier }),
};
