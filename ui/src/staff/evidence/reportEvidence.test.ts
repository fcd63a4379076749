import { describe, expect, it } from 'vitest';
import { streamEvidence, voiceEvidence, type VoiceContext } from './reportEvidence';
import type { VoiceEntry } from './voiceEntries';

const NOW = new Date(2026, 5, 23, 14, 30, 0).getTime();
const at = (secondsAgo: number, transcript: string, peerId = '9', sourceLang: string | null = null): VoiceEntry => ({ peerId, tsMs: NOW - secondsAgo * 1000, transcript, sourceLang });
const VOICE_HEAD = 'Transcript vocal (60 s) — capté via les sous-titres Whisper, aucun audio conservé.';

describe('voice evidence', () => {
  it.each([
    { name: 'keeps the last 60 s of the peer, oldest first', context: 'voice_chat', entries: [at(10, ' encore '), at(59, 'tu vas voir', '9', 'fr'), at(61, 'trop vieux'), at(5, 'autre', '8')], lines: ['[14:29:01] [fr] tu vas voir', '[14:29:50] encore'] },
    { name: 'keeps 30 s for a stream voice', context: 'stream_voice', entries: [at(29, 'récent'), at(31, 'hors fenêtre')], lines: ['[14:29:31] récent'] },
    { name: 'leaves blank transcripts out', context: 'voice_chat', entries: [at(3, '   '), at(2, 'mot')], lines: ['[14:29:58] mot'] },
  ] as { name: string; context: VoiceContext; entries: VoiceEntry[]; lines: string[] }[])('$name', ({ context, entries, lines }) => {
    expect(voiceEvidence('9', context, NOW, entries)).toBe([VOICE_HEAD, '', ...lines].join('\n'));
  });

  it.each([
    { name: 'no entries', entries: [] },
    { name: 'only blank transcripts', entries: [at(3, ''), at(2, '  \n ')] },
    { name: 'only older than 60 s', entries: [at(60.001, 'vieux')] },
    { name: 'only other peers', entries: [at(3, 'salut', '8')] },
  ])('gives nothing with $name', ({ entries }) => {
    expect(voiceEvidence('9', 'voice_chat', NOW, entries)).toBeNull();
  });
});

describe('stream evidence', () => {
  const cue = (s: number, text: string, sourceLang: string | null = null) => ({ cue: { tsStartMs: s * 1000, text, sourceLang } });
  const HEAD = 'Transcript stream (30 s) — capté via les sous-titres Whisper, aucun audio conservé.';
  it.each([
    { name: 'keeps 30 s before the last cue', cues: [cue(100, 'trop tôt'), cue(131, ' bonjour ', 'en'), cue(161, 'fin')], lines: ['[02:11] [en] bonjour', '[02:41] fin'] },
    { name: 'counts the window from a blank last cue', cues: [cue(3700, 'une heure'), cue(3720, '  ')], lines: ['[61:40] une heure'] },
  ])('$name', ({ cues, lines }) => {
    expect(streamEvidence(cues)).toBe([HEAD, '', ...lines].join('\n'));
  });

  it('gives nothing without cues or with blank ones only', () => {
    expect(streamEvidence([])).toBeNull();
    expect(streamEvidence([cue(1, ' '), cue(2, '')])).toBeNull();
  });
});
