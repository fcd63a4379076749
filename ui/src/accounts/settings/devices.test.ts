import { describe, expect, it } from 'vitest';
import { acceleratorOf, deviceOptions, padState, shownAccelerator, soundDataUrl } from './DeviceSections';

const key = (k: string, mods: Partial<{ ctrlKey: boolean; metaKey: boolean; altKey: boolean; shiftKey: boolean }> = {}) => ({ key: k, ctrlKey: false, metaKey: false, altKey: false, shiftKey: false, ...mods });

describe('device and controller settings', () => {
  it('builds push-to-talk accelerators and ignores modifiers alone', () => {
    expect(acceleratorOf(key('Shift', { shiftKey: true }))).toBeNull();
    expect(acceleratorOf(key('k', { ctrlKey: true, shiftKey: true }))).toBe('CommandOrControl+Shift+K');
    expect(acceleratorOf(key('F8'))).toBe('F8');
    expect(shownAccelerator('CommandOrControl+Shift+K')).toBe('⌘/Ctrl+⇧+K');
  });

  it('lists devices with the system default first and names unlabelled ones', () => {
    const devices = [
      { deviceId: 'default', kind: 'audioinput', label: 'Default' },
      { deviceId: 'a', kind: 'audioinput', label: '' },
      { deviceId: 'b', kind: 'audioinput', label: 'USB mic' },
      { deviceId: 'c', kind: 'videoinput', label: '' },
    ];
    expect(deviceOptions(devices, 'audioinput', 'Périphérique {{n}}')).toEqual([{ id: null, label: 'Défaut système' }, { id: 'a', label: 'Périphérique 1' }, { id: 'b', label: 'USB mic' }]);
    expect(deviceOptions(devices, 'videoinput', 'Caméra {{n}}')[1]).toEqual({ id: 'c', label: 'Caméra 1' });
  });

  it('writes a controller as id, button bits and axes', () => {
    const buttons = Array.from({ length: 17 }, (_, n) => ({ pressed: n === 0 || n === 12 }));
    expect(padState({ id: '', index: 1, buttons, axes: [0.123, -1, 0, 0.555, 9] })).toEqual({ id: 'Gamepad 1', index: 1, buttons: '1001', axes: '0.12 -1.00 0.00 0.56' });
  });

  it('types a sound data URL by its extension', () => {
    expect(soundDataUrl('/x/ding.WAV', [82, 73, 70, 70])).toBe('data:audio/wav;base64,UklGRg==');
  });
});
