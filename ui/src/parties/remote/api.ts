// Commands of remote play: the party's announced devices and their audit,
// the host machine's injection, kill switch and virtual gamepad driver.
import type { ServersCommand } from '../../generated/servers';
import type { ShellCommand } from '../../generated/shell';
import { commandsOf } from '../../shell/bridge/calls';
import type { DeviceKind, DeviceStatus, InputMessage } from './logic';

const servers = commandsOf<ServersCommand>();
const shell = commandsOf<ShellCommand>();

export const remotePlayApi = {
  announce: (partyId: number, deviceKind: DeviceKind, deviceLocalId: string, deviceLabel: string) =>
    servers.withToken<unknown>('party_share_device_announce', { partyId, deviceKind, deviceLocalId, deviceLabel }),
  devices: (partyId: number) => servers.withToken<unknown>('party_share_devices_list', { partyId }),
  myDevices: (partyId: number) => servers.withToken<unknown>('party_share_my_devices', { partyId }),
  setStatus: (deviceId: number, status: DeviceStatus) => servers.withToken<unknown>('party_share_device_set_status', { deviceId, status }),
  setSlot: (deviceId: number, playerSlot: number | null, mergedWith: number | null) =>
    servers.withToken<unknown>('party_share_device_set_slot', { deviceId, playerSlot, mergedWith }),
  audit: (partyId: number) => servers.withToken<unknown>('party_share_audit_list', { partyId }),

  inject: (partyId: number, payload: InputMessage) => servers.withToken<unknown>('party_share_inject', { partyId, payload }),
  /** Releases what the injection holds on this machine for the party. */
  clearCache: (partyId: number) => servers.call<unknown>('party_share_inject_clear_cache', { partyId }),
  isElevated: () => servers.call<unknown>('party_share_inject_is_elevated'),
  relaunchElevated: () => servers.call<unknown>('party_share_inject_relaunch_elevated'),

  killSwitch: () => servers.call<unknown>('party_share_kill_switch_status'),
  setKillSwitch: (active: boolean) => servers.call<unknown>('party_share_kill_switch_set_active', { active }),
  setKillShortcut: (shortcut: string | null) => shell.call<unknown>('party_share_kill_switch_set_shortcut', { shortcut }),

  driverProbe: () => shell.call<unknown>('party_share_vigem_probe'),
  driverInstall: () => servers.call<unknown>('party_share_vigem_install_auto'),
};
