// Commands of the install panel beyond the file access: the Docker engine's
// state and its helpers.
import type { ServersCommand } from '../../generated/servers';
import { commandsOf } from '../../shell/bridge/calls';

const servers = commandsOf<ServersCommand>();
type Row = Record<string, unknown>;

const message = (v: unknown) => (typeof v === 'string' ? v : v && typeof v === 'object' && typeof (v as Row).message === 'string' ? ((v as Row).message as string) : '');

export const installApi = {
  dockerStatus: async (): Promise<{ installed: boolean; running: boolean }> => {
    const r = (await servers.call<Row>('docker_status')) ?? {};
    return { installed: r.installed === true, running: r.running === true };
  },
  dockerInstall: async (): Promise<string> => message(await servers.call<unknown>('docker_install')),
  dockerDesktopStart: async (): Promise<string> => message(await servers.call<unknown>('docker_desktop_start')),
};
