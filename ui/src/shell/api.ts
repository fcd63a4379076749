// Commands of the shell itself (environment, quitting, the real-time link)
// and the desktop-layer calls whose failures the caller handles.
import { ACCOUNTS_REPLY_DECODERS, type AccountsCommandTypes, type PrivacyDTO } from '../generated/accounts.records';
import { SHELL_REPLY_DECODERS, type ShellCommandTypes } from '../generated/shell.records';
import { STAFF_REPLY_DECODERS, type BugReportInput, type StaffCommandTypes } from '../generated/staff.records';
import { invoke } from './bridge';
import { sessionToken, typedCommandsOf } from './bridge/calls';

// The shell commands bound with records: their replies are decoded strictly.
const typed = typedCommandsOf<ShellCommandTypes>(SHELL_REPLY_DECODERS);
// The client's own bug reports, which every failure may send.
const staff = typedCommandsOf<StaffCommandTypes>(STAFF_REPLY_DECODERS);
// The account's privacy choices, which the settings store holds.
const accounts = typedCommandsOf<AccountsCommandTypes>(ACCOUNTS_REPLY_DECODERS);

export const shellApi = {
  env: () => typed.call('app_env'),
  quit: () => typed.call('app_quit'),
  /** Asks the back end to hold the real-time link for this session. */
  linkConnect: () => typed.withToken('ws_connect'),
  linkDisconnect: () => typed.call('ws_disconnect'),
  linkSend: (payload: string) => typed.call('ws_send', { payload }),
  /** The bytes of a sound file the user picked. */
  audioReadFile: (path: string) => typed.call('audio_read_file', { path }),
  /** A screenshot of the main monitor; answers the image's path. */
  captureScreenshot: () => typed.call('capture_screenshot'),
  captureGameSnap: () => typed.call('capture_game_snap'),
  openSnapFolder: (filePath: string) => typed.call('game_snap_open_folder', { filePath }),
  deleteSnapFile: (filePath: string) => typed.call('game_snap_delete_file', { filePath }),
  /** An automatic bug report, sent signed in or not: without a session the
   *  token is empty. */
  bugReport: (input: BugReportInput) => staff.withSession(sessionToken() ?? '', 'bug_report', { input }),
};

/** The privacy choices of the signed-in user as the back end holds them. */
export const privacyApi = {
  get: () => accounts.withToken('privacy_get'),
  /** Saves the whole set of choices; answers them as stored. */
  update: (data: PrivacyDTO) => accounts.withToken('privacy_update', { data }),
};

/** Desktop-layer calls (`plugin:<plug-in>|<command>`). Unlike the forgiving
 *  `framework` calls of the bridge, a missing plug-in here is a failure the
 *  caller sees. */
type PluginCommand = `plugin:${string}|${string}`;
const plugin = <T = unknown>(cmd: PluginCommand, args?: Record<string, unknown>) => invoke<T>(cmd, args);

export const desktopApi = {
  updateCheck: () => plugin<Record<string, unknown> | null>('plugin:updater|check'),
  updateInstall: (version: unknown) => plugin('plugin:updater|download_and_install', { version }),
  restart: () => plugin('plugin:process|restart'),
  fileExists: (path: string) => plugin('plugin:fs|exists', { path }),
  readTextFile: (path: string) => plugin('plugin:fs|read_text_file', { path }),
  execute: (program: string, args: string[]) => plugin('plugin:shell|execute', { program, args, options: {} }),
  /** Starts a desktop program the configuration allows, detached; fails
   *  when it cannot start. */
  spawn: (program: string, args: string[] = []) => plugin('plugin:shell|spawn', { program, args, options: {} }),
  windowDestroy: (label: string) => plugin('plugin:window|destroy', { label }),
  windowClose: (label: string) => plugin('plugin:window|close', { label }),
  windowStartDragging: (label: string) => plugin('plugin:window|start_dragging', { label }),
  /** Opens a window the configuration allows (the voice overlay). */
  windowCreate: (label: string, options: Record<string, unknown>) => plugin('plugin:window|create', { label, value: { label, ...options } }),
  shortcutRegister: (shortcuts: string[]) => plugin('plugin:global-shortcut|register', { shortcuts }),
  shortcutUnregister: (shortcuts: string[]) => plugin('plugin:global-shortcut|unregister', { shortcuts }),
  emit: (event: string, payload: unknown) => plugin('plugin:event|emit', { event, payload }),
  localDbLoad: (db: string) => plugin('plugin:sql|load', { db }),
  autostartIsEnabled: () => plugin<boolean>('plugin:autostart|is_enabled'),
  autostartEnable: () => plugin('plugin:autostart|enable'),
  autostartDisable: () => plugin('plugin:autostart|disable'),
};
