// Pure rules of remote play in screen-share parties: the announced devices,
// the input messages a guest sends to the host over the voice connection, the
// per-slot state the host keeps of what it received, and the texts the
// controls show for them.
import type { DriverInstall as DriverInstallRecord, KillSwitchStatus, ShareAuditEntry, ShareDevice as ShareDeviceRecord } from '../../generated/servers.records';
import { tr } from '../../shell/i18n/tr';

export type DeviceKind = 'gamepad' | 'keyboard' | 'mouse';
export type DeviceStatus = 'pending' | 'allowed' | 'blocked';

export const KIND_LABEL: Record<DeviceKind, string> = { gamepad: 'Manette', keyboard: 'Clavier', mouse: 'Souris' };
export const SLOTS = [1, 2, 3, 4, 5, 6, 7, 8] as const;
export const slotName = (slot: number) => `P${slot}`;
/** A device kind's label in the interface language. */
export const kindLabel = (kind: DeviceKind) => tr(`partyRemote.kind.${kind}`, KIND_LABEL[kind]);

/** The local id both system devices are announced with. */
export const SYSTEM_DEVICE = 'system';
/** The labels the system keyboard and mouse are announced with (stored as
 *  they are; the screens show them in the interface language). */
export const SYSTEM_KEYBOARD = 'Clavier système';
export const SYSTEM_MOUSE = 'Souris système';

export interface ShareDevice {
  id: number;
  userId: string;
  userPseudo: string;
  kind: DeviceKind;
  localId: string;
  label: string;
  status: DeviceStatus;
  slot: number | null;
  mergedWith: string | null;
}

const KINDS: readonly DeviceKind[] = ['gamepad', 'keyboard', 'mouse'];
const STATUSES: readonly DeviceStatus[] = ['pending', 'allowed', 'blocked'];
const slotOf = (v: number | null) => (v !== null && v >= 1 && v <= 8 ? v : null);

/** Reads one device record; a device of a kind the controls do not know gives
 *  null, an unknown status reads as pending and a slot outside 1-8 as none. */
export function deviceFromRow(r: ShareDeviceRecord): ShareDevice | null {
  const kind = r.device_kind as DeviceKind;
  if (!KINDS.includes(kind)) return null;
  const status = STATUSES.includes(r.status as DeviceStatus) ? (r.status as DeviceStatus) : 'pending';
  return {
    id: r.id,
    userId: String(r.user_id),
    userPseudo: r.user_pseudo,
    kind,
    localId: r.device_local_id,
    label: r.device_label || kind,
    status,
    slot: slotOf(r.player_slot),
    mergedWith: r.merged_with === null ? null : String(r.merged_with),
  };
}

export const devicesFromRows = (rows: ShareDeviceRecord[]): ShareDevice[] => rows.map(deviceFromRow).filter((d): d is ShareDevice => d !== null);

/** The key under which a device is announced once per party. */
export const announceKey = (kind: DeviceKind, localId: string) => `${kind}|${localId}`;

/** What a browser gamepad is announced as: its id (or "Gamepad {index}") as
 *  local id, and as label the same cut to the column's 120 characters. */
export function gamepadIdentity(pad: { id: string; index: number }): { localId: string; label: string } {
  const id = [...pad.id.trim()];
  const fallback = `Gamepad ${pad.index}`;
  return { localId: id.length ? id.slice(0, 128).join('') : fallback, label: id.length ? id.slice(0, 120).join('') : fallback };
}

/** The slot an allowed device of mine holds, by kind (and local id for gamepads). */
export function mySlot(devices: readonly ShareDevice[], kind: DeviceKind, localId: string = SYSTEM_DEVICE): number | null {
  const d = devices.find((x) => x.kind === kind && x.localId === localId && x.status === 'allowed' && x.slot !== null);
  return d?.slot ?? null;
}

// ---- input messages --------------------------------------------------------------

export interface GamepadMessage { kind: 'gp'; slot: number; devId: string; btn: number; axes: number[] }
export interface KeyMessage { kind: 'kb'; slot: number; code: string; down: boolean }
export interface MouseMessage { kind: 'ms'; slot: number; dx: number; dy: number; btn: number; wheel: number | null }
export type InputMessage = GamepadMessage | KeyMessage | MouseMessage;

export const KIND_OF_MESSAGE: Record<InputMessage['kind'], DeviceKind> = { gp: 'gamepad', kb: 'keyboard', ms: 'mouse' };

/** Rounds halves away from zero, as the host's axis scale expects (−63.5 is −64). */
const roundAway = (x: number) => Math.sign(x) * Math.round(Math.abs(x));

/** A browser axis −1..1 as an integer −127..127; a missing or broken value is 0. */
export function axisValue(v: unknown): number {
  if (typeof v !== 'number' || !Number.isFinite(v)) return 0;
  return roundAway(Math.max(-1, Math.min(1, v)) * 127) || 0;
}

export const GAMEPAD_BUTTONS = 16;
export const GAMEPAD_AXES = 8;

export interface GamepadLike {
  id: string;
  index: number;
  connected?: boolean;
  buttons: readonly ({ pressed: boolean } | number | undefined)[];
  axes: readonly number[];
}

/** Bit i set when button i (of the first 16) is pressed. */
export function buttonBits(buttons: GamepadLike['buttons']): number {
  let bits = 0;
  for (let i = 0; i < GAMEPAD_BUTTONS && i < buttons.length; i++) {
    const b = buttons[i];
    const pressed = typeof b === 'number' ? b > 0.5 : !!b?.pressed;
    if (pressed) bits |= 1 << i;
  }
  return bits >>> 0;
}

export function gamepadMessage(pad: GamepadLike, slot: number): GamepadMessage {
  const axes = Array.from({ length: GAMEPAD_AXES }, (_, i) => axisValue(pad.axes[i]));
  return { kind: 'gp', slot, devId: pad.id, btn: buttonBits(pad.buttons), axes };
}

/** Keys the capture leaves to the guest's own system. */
export const PASSTHROUGH_KEYS: ReadonlySet<string> = new Set(['MetaLeft', 'MetaRight', 'OSLeft', 'OSRight', 'ContextMenu', 'F11']);

// A peer's message is outside input: every field is checked as it is read.
type Row = Record<string, unknown>;
const text = (v: unknown) => (typeof v === 'string' ? v : typeof v === 'number' ? String(v) : '');
const inputSlot = (v: unknown) => (typeof v === 'number' && Number.isInteger(v) ? slotOf(v) : null);
const int32 = (v: unknown, lo: number, hi: number): number | null =>
  typeof v === 'number' && Number.isFinite(v) ? Math.max(lo, Math.min(hi, Math.trunc(v))) : null;

/** Reads a message a peer sent into a clean payload for the host's injection;
 *  anything of another shape (or a slot outside 1..8) gives null. */
export function readInputMessage(raw: unknown): InputMessage | null {
  if (!raw || typeof raw !== 'object') return null;
  const m = raw as Row;
  const slot = inputSlot(m.slot);
  if (slot === null) return null;
  if (m.kind === 'gp') {
    const btn = int32(m.btn, 0, 0xffff);
    const axes = Array.isArray(m.axes) ? m.axes.slice(0, GAMEPAD_AXES).map((a) => int32(a, -127, 127) ?? 0) : [];
    while (axes.length < GAMEPAD_AXES) axes.push(0);
    return { kind: 'gp', slot, devId: text(m.devId).slice(0, 128), btn: btn ?? 0, axes };
  }
  if (m.kind === 'kb') {
    if (typeof m.code !== 'string' || !m.code || m.code.length > 32 || typeof m.down !== 'boolean') return null;
    return { kind: 'kb', slot, code: m.code, down: m.down };
  }
  if (m.kind === 'ms') {
    const limit = 1 << 20;
    const wheel = typeof m.wheel === 'number' && Number.isFinite(m.wheel) ? Math.max(-1e6, Math.min(1e6, m.wheel)) : null;
    return { kind: 'ms', slot, dx: int32(m.dx, -limit, limit) ?? 0, dy: int32(m.dy, -limit, limit) ?? 0, btn: int32(m.btn, 0, 255) ?? 0, wheel };
  }
  return null;
}

/** The slots each user may drive, per kind: the slots of his allowed devices of that kind. */
export type SlotGrants = Map<string, Record<DeviceKind, Set<number>>>;

export function slotGrants(devices: readonly ShareDevice[]): SlotGrants {
  const grants: SlotGrants = new Map();
  for (const d of devices) {
    if (d.status !== 'allowed' || d.slot === null || !d.userId) continue;
    let g = grants.get(d.userId);
    if (!g) grants.set(d.userId, (g = { gamepad: new Set(), keyboard: new Set(), mouse: new Set() }));
    g[d.kind].add(d.slot);
  }
  return grants;
}

/** A message may be injected when its sender holds its slot with an allowed device of its kind. */
export const mayInject = (grants: SlotGrants, from: string, m: InputMessage) => !!grants.get(from)?.[KIND_OF_MESSAGE[m.kind]].has(m.slot);

// ---- the host's view of each slot ------------------------------------------------

export interface SlotState {
  slot: number;
  buttons: number;
  axes: number[];
  keysDown: string[];
  mouseBtn: number;
  mouseDx: number;
  mouseDy: number;
  lastFrom: string | null;
  lastEventAt: number;
  eventCount: number;
}

export const emptySlot = (slot: number): SlotState => ({
  slot, buttons: 0, axes: Array(GAMEPAD_AXES).fill(0), keysDown: [], mouseBtn: 0, mouseDx: 0, mouseDy: 0, lastFrom: null, lastEventAt: 0, eventCount: 0,
});

/** Merges one message into its slot's state: gamepad buttons OR-ed (two
 *  merged players press together) and axes replaced, keys added or removed,
 *  mouse buttons replaced and movement added. */
export function mergeSlot(prev: SlotState | undefined, m: InputMessage, from: string, now: number): SlotState {
  const s = prev ? { ...prev } : emptySlot(m.slot);
  if (m.kind === 'gp') {
    s.buttons = (s.buttons | m.btn) >>> 0;
    s.axes = [...m.axes];
  } else if (m.kind === 'kb') {
    const keys = s.keysDown.filter((k) => k !== m.code);
    s.keysDown = m.down ? [...keys, m.code] : keys;
  } else {
    s.mouseBtn = m.btn;
    s.mouseDx += m.dx;
    s.mouseDy += m.dy;
  }
  s.lastFrom = from;
  s.lastEventAt = now;
  s.eventCount += 1;
  return s;
}

export const SILENT_MS = 200;

/** A slot silent for more than 200 ms shows nothing held (its counters and movement stay). */
export function resetSilent(s: SlotState, now: number): SlotState {
  if (now - s.lastEventAt <= SILENT_MS) return s;
  if (!s.buttons && !s.keysDown.length && !s.mouseBtn && s.axes.every((a) => a === 0)) return s;
  return { ...s, buttons: 0, axes: Array(GAMEPAD_AXES).fill(0), keysDown: [], mouseBtn: 0 };
}

// ---- texts of the controls -------------------------------------------------------

export const hex4 = (n: number) => `0x${(n >>> 0).toString(16).toUpperCase().padStart(4, '0')}`;

/** Up to six held keys, an ellipsis for more, a dash for none. */
export const keysText = (keys: readonly string[]) => (keys.length ? keys.slice(0, 6).join(' ') + (keys.length > 6 ? ' …' : '') : '—');

/** The kill switch as the back end answers it (no shortcut is none, never a blank text). */
export type KillSwitchState = KillSwitchStatus;

export interface AuditEntry { id: number; time: string; userId: string; userPseudo: string | null; action: string; payloadKind: string | null; details: string | null }

/** Reads the audit list; the time shown is the HH:MM:SS part of `created_at`. */
export function auditFromRows(rows: ShareAuditEntry[]): AuditEntry[] {
  return rows.map((r) => {
    const at = /T(\d{2}:\d{2}:\d{2})/.exec(r.created_at);
    return { id: r.id, time: at ? at[1] : '', userId: String(r.user_id), userPseudo: r.user_pseudo, action: r.action, payloadKind: r.payload_kind, details: r.details };
  });
}

export interface DriverInstall { success: boolean; message: string; manualUrl: string | null }
/** The install's outcome; a manual download address is kept only when it is a web one. */
export function driverInstallFromRow(r: DriverInstallRecord): DriverInstall {
  const url = r.manual_download_url !== null && /^https?:\/\//.test(r.manual_download_url) ? r.manual_download_url : null;
  return { success: r.success, message: r.message, manualUrl: url };
}

/** The members a device may be merged with: other users holding a slot, with that slot. */
export function mergeTargets(devices: readonly ShareDevice[], owner: string): { userId: string; pseudo: string; slot: number }[] {
  const seen = new Map<string, { userId: string; pseudo: string; slot: number }>();
  for (const d of devices) {
    if (d.userId === owner || d.status !== 'allowed' || d.slot === null || seen.has(d.userId)) continue;
    seen.set(d.userId, { userId: d.userId, pseudo: d.userPseudo, slot: d.slot });
  }
  return [...seen.values()];
}

/** Devices grouped by owner, in the list's order. */
export function byOwner(devices: readonly ShareDevice[]): { userId: string; pseudo: string; devices: ShareDevice[] }[] {
  const groups: { userId: string; pseudo: string; devices: ShareDevice[] }[] = [];
  for (const d of devices) {
    const g = groups.find((x) => x.userId === d.userId);
    if (g) g.devices.push(d);
    else groups.push({ userId: d.userId, pseudo: d.userPseudo, devices: [d] });
  }
  return groups;
}
