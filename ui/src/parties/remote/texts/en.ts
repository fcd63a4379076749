import type { fr } from './fr';

export const en: typeof fr = {
  partyRemote: {
    kind: { gamepad: 'Gamepad', keyboard: 'Keyboard', mouse: 'Mouse' },
    systemKeyboard: 'System keyboard', systemMouse: 'System mouse', user: 'User {{id}}', userNumber: 'user #{{id}}', save: 'Save',
    hostOnly: 'The driver, the kill switch and the injection health are about the host’s machine: only the host sees them.',
    devices: {
      allowedToast: 'Allowed', blockedToast: 'Blocked', refused: 'Action refused', slotRefused: 'Slot refused', mergeRefused: 'Merge refused', title: 'Devices & slots',
      none: 'No device announced yet: guests announce their keyboard, mouse and gamepads when they open the party.',
      allowed: 'allowed', blocked: 'blocked', pending: 'pending', slotOf: 'Slot of {{name}}', allowFirst: 'Allow the device first', mergeOf: 'Merge of {{name}}',
      mergeHint: 'Share another player’s slot', solo: 'solo', block: 'Block', reallow: 'Allow again', allow: 'Allow',
    },
    driver: {
      installed: 'ViGEmBus installed', installFailed: 'Automatic install failed', tryManual: 'Try the manual download with the button below.', title: 'Virtual gamepad driver',
      checking: 'Checking the driver…', ready: 'ViGEmBus ready — guest gamepads are injected as virtual Xbox 360 pads.',
      missing: 'ViGEmBus missing: guest gamepads cannot be injected (keyboard and mouse work).', install: 'Install automatically (winget)',
      manual: 'Download manually', recheck: 'Check again',
    },
    kill: {
      cut: 'Guest inputs cut', restored: 'Guest inputs back on', toggleRefused: 'Switch refused', shortcutSaved: 'Shortcut saved', shortcutOff: 'Shortcut turned off',
      shortcutRefused: 'Shortcut refused', title: 'Global kill switch', unknown: 'state unknown', active: 'ON (inputs cut)', inactive: 'off', restore: 'Turn back on', cutButton: 'Cut',
      shortcut: 'System shortcut', shortcutExample: 'e.g. CommandOrControl+Shift+K', shortcutHint: 'The shortcut works even while the game has the focus; left empty, it is removed.',
    },
    live: {
      title: 'Live events', none: 'No input received yet.', buttons: 'btn', axes: 'axes', keys: 'keys', mouse: 'mouse',
      events_one: '{{count}} event', events_other: '{{count}} events', from: ' · from {{name}}',
    },
    health: {
      relaunchCancelled: 'Admin relaunch cancelled', title: 'Injection health', injected: 'Injected: <n>{{n}}</n>', errors: 'Errors: <n>{{n}}</n>', lastError: 'Last error: {{error}}',
      dropped: 'Inputs arrive but none is injected: allow the guest’s device and give it a slot (P1 to P8).',
      elevation: 'Inputs go out, but the system ignores those aimed at a game run as administrator while Qu3nzo is not.', relaunch: 'Relaunch as administrator',
    },
    audit: { title: 'Audit log (kept 24 h)', refresh: 'Refresh', none: 'No action recorded in the last 24 h.' },
    capture: {
      notAllowed: 'Ask the host to allow your keyboard/mouse to interact.', slots: 'Keyboard {{keyboard}} · Mouse {{mouse}}', click: 'Click to capture your keyboard/mouse',
      captured: 'Inputs captured', escape: '{{slots}} · Esc to quit', release: 'Escape to release', joinVoice: 'Join the voice to send your inputs to the host.',
      lockRefused: 'The browser refuses to lock the pointer.',
    },
  },
};
