// Evidence attached to a report: the last seconds of what a peer said (voice
// subtitles) or of a stream's live captions, as plain text. Only transcripts
// are kept; no audio ever is.
import { useStreamSubsStore, type LiveCue } from './streamSubs';
import { useVoiceEntriesStore, type VoiceEntry } from './voiceEntries';

export type VoiceContext = 'voice_chat' | 'stream_voice';
export const VOICE_WINDOW_MS: Record<VoiceContext, number> = { voice_chat: 60_000, stream_voice: 30_000 };
export const STREAM_WINDOW_MS = 30_000;

const VOICE_HEADER = 'Transcript vocal (60 s) — capté via les sous-titres Whisper, aucun audio conservé.';
const STREAM_HEADER = 'Transcript stream (30 s) — capté via les sous-titres Whisper, aucun audio conservé.';

const two = (n: number) => String(n).padStart(2, '0');
const frenchTime = (ms: number) => {
  const d = new Date(ms);
  return `${two(d.getHours())}:${two(d.getMinutes())}:${two(d.getSeconds())}`;
};
const lang = (l: string | null | undefined) => (l && l.trim() ? ` [${l.trim()}]` : '');

/** What the peer said in the window before `now`, oldest first, or null when
 *  nothing with words in it was heard. */
export function voiceEvidence(peerId: string, context: VoiceContext, now = Date.now(), entries: VoiceEntry[] = useVoiceEntriesStore.getState().entries): string | null {
  const from = now - VOICE_WINDOW_MS[context];
  const kept = entries
    .filter((e) => String(e.peerId) === String(peerId) && e.tsMs >= from && e.tsMs <= now && e.transcript.trim() !== '')
    .sort((a, b) => a.tsMs - b.tsMs);
  if (kept.length === 0) return null;
  return [VOICE_HEADER, '', ...kept.map((e) => `[${frenchTime(e.tsMs)}]${lang(e.sourceLang)} ${e.transcript.trim()}`)].join('\n');
}

/** The live captions within 30 s of the last one, oldest first, or null. */
export function streamEvidence(cues: LiveCue[] = useStreamSubsStore.getState().liveCues): string | null {
  const withText = cues.filter((c) => c.cue.text.trim() !== '');
  if (cues.length === 0) return null;
  const last = cues.reduce((m, c) => Math.max(m, c.cue.tsStartMs), -Infinity);
  const kept = withText.filter((c) => c.cue.tsStartMs >= last - STREAM_WINDOW_MS).sort((a, b) => a.cue.tsStartMs - b.cue.tsStartMs);
  if (kept.length === 0) return null;
  const at = (ms: number) => {
    const s = Math.max(0, Math.floor(ms / 1000));
    return `${two(Math.floor(s / 60))}:${two(s % 60)}`;
  };
  return [STREAM_HEADER, '', ...kept.map((c) => `[${at(c.cue.tsStartMs)}]${lang(c.cue.sourceLang)} ${c.cue.text.trim()}`)].join('\n');
}
