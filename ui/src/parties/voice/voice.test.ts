import { beforeEach, describe, expect, it } from 'vitest';
import { gainToPercent, mayStreamIn, percentToGain, streamTitle, voiceCapsFromRow, voiceCardState } from './logic';
import { useVoiceUserVolumeStore } from './volumes';

describe('party voice rules', () => {
  it('reads the capabilities, allowing what a failed read leaves unknown', () => {
    expect(voiceCapsFromRow({ can_view: true, can_send: true, can_voice: false, can_stream: true })).toEqual({ canVoice: false, canStream: true });
    expect(voiceCapsFromRow(null)).toEqual({ canVoice: true, canStream: true });
  });

  it('lets only the host stream in a screen-share party', () => {
    expect(mayStreamIn({ partyType: 'share', hostUserId: '7' }, '7')).toBe(true);
    expect(mayStreamIn({ partyType: 'share', hostUserId: '7' }, '8')).toBe(false);
    expect(mayStreamIn({ partyType: 'community', hostUserId: '7' }, '8')).toBe(true);
  });

  it.each([
    [{ muted: false, deafened: false }, false, 'Connecté'],
    [{ muted: false, deafened: false }, true, 'Parle…'],
    [{ muted: true, deafened: false }, true, 'Muet'],
    [{ muted: true, deafened: true }, false, 'Sourdine'],
  ])('names the card state %j speaking=%s', (flags, speaking, text) => {
    expect(voiceCardState(flags, speaking)).toBe(text);
  });

  it('titles the stream tab', () => {
    expect(streamTitle({ mayStream: true, screen: true, camera: true, channel: 'salon' })).toBe('🔴 Tu partages ton écran dans #salon');
    expect(streamTitle({ mayStream: true, screen: false, camera: true, channel: 'salon' })).toBe('🔴 Ta caméra est partagée dans #salon');
    expect(streamTitle({ mayStream: true, screen: false, camera: false, channel: 'salon' })).toBe('Partage écran ou caméra dans #salon');
    expect(streamTitle({ mayStream: false, screen: false, camera: false, channel: 'salon' })).toBe('Diffusion du créateur — #salon');
  });

  it('moves the slider in steps of 5 % between 0 and 200 %', () => {
    expect(percentToGain(52)).toBe(0.5);
    expect(percentToGain(250)).toBe(2);
    expect(percentToGain(-5)).toBe(0);
    expect(gainToPercent(1.23)).toBe(125);
  });
});

describe('per-person volume store', () => {
  beforeEach(() => useVoiceUserVolumeStore.setState({ gains: {} }));

  it('defaults to 1, clamps to 0..2, resets and persists under its key', () => {
    const { actions } = useVoiceUserVolumeStore.getState();
    expect(actions.get('5')).toBe(1);
    actions.set('5', 3);
    expect(actions.get('5')).toBe(2);
    actions.set('6', -1);
    expect(actions.get('6')).toBe(0);
    const stored = JSON.parse(localStorage.getItem('qu3nzo:voiceUserVolume') ?? '{}');
    expect(stored).toEqual({ state: { gains: { '5': 2, '6': 0 } }, version: 1 });
    actions.reset('5');
    expect(actions.get('5')).toBe(1);
  });
});
