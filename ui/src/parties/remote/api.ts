// Commands of remote play: the party's announced devices and their audit,
// the host machine's injection, kill switch and virtual gamepad driver.
import { SERVERS_REPLY_DECODERS, type ServersCommandTypes } from '../../generated/servers.records';
import { SHELL_REPLY_DECODERS, type ShellCommandTypes } from '../../generated/shell.records';
import { typedCommandsOf } from '../../shell/bridge/calls';
import type { DeviceKind, DeviceStatus, InputMessage } from './logic';

const typedServers = typedCommandsOf<ServersCommandTypes>(SERVERS_REPLY_DECODERS);
const typedShell = typedCommandsOf<ShellCommandTypes>(SHELL_REPLY_DECODERS);

export const remotePlayApi = {
  announce: (partyId: number, deviceKind: DeviceKind, deviceLocalId: string, deviceLabel: string) =>
    typedServers.withToken('party_share_device_announce', { partyId, deviceKind, deviceLocalId, deviceLabel }),
  devices: (partyId: number) => typedServers.withToken('party_share_devices_list', { partyId }),
  myDevices: (partyId: number) => typedServers.withToken('party_share_my_devices', { partyId }),
  setStatus: (deviceId: number, status: DeviceStatus) => typedServers.withToken('party_share_device_set_status', { deviceId, status }),
  setSlot: (deviceId: number, playerSlot: number | null, mergedWith: number | null) =>
    typedServers.withToken('party_share_device_set_slot', { deviceId, playerSlot, mergedWith }),
  audit: (partyId: number) => typedServers.withToken('party_share_audit_list', { partyId }),

  inject: (partyId: number, payload: InputMessage) => typedServers.withToken('party_share_inject', { partyId, payload }),
  /** Releases what the injection holds on this machine for the party. */
  clearCache: (partyId: number) => typedServers.call('party_share_inject_clear_cache', { partyId }),
  isElevated: () => typedServers.call('party_share_inject_is_elevated'),
  relaunchElevated: () => typedServers.call('party_share_inject_relaunch_elevated'),

  killSwitch: () => typedServers.call('party_share_kill_switch_status'),
  setKillSwitch: (active: boolean) => typedServers.call('party_share_kill_switch_set_active', { active }),
  setKillShortcut: (shortcut: string | null) => typedShell.call('party_share_kill_switch_set_shortcut', { shortcut }),

  driverProbe: () => typedShell.call('party_share_vigem_probe'),
  driverInstall: () => typedServers.call('party_share_vigem_install_auto'),
};
