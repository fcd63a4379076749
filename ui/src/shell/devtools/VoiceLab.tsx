// The voice test bench of Settings › Dev Tools: two simulated peers each play
// a pure tone through the same audio element and speaking detector as the
// voice rooms' cards, so a fix of the voice path can be heard and seen here.
// The late-track scenario attaches an empty stream first and adds its audio
// track 3 s later, as a peer connection does when a track arrives late.
import { useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { RemoteAudio } from '../voice/RemoteAudio';
import { audioContext, useSpeaking } from '../voice/speaking';
import '../about/about.css';

export const LATE_TRACK_DELAY_MS = 3000;
export const LAB_PEERS = [
  { name: 'A', hz: 440 },
  { name: 'B', hz: 660 },
] as const;

interface Tone {
  stream: MediaStream;
  stop(): void;
}

/** A pure tone as a media stream (quiet: a test, not an alarm). */
function tone(ctx: AudioContext, hz: number): Tone {
  const osc = ctx.createOscillator();
  osc.frequency.value = hz;
  const gain = ctx.createGain();
  gain.gain.value = 0.08;
  const out = ctx.createMediaStreamDestination();
  osc.connect(gain).connect(out);
  osc.start();
  return {
    stream: out.stream,
    stop: () => {
      osc.stop();
      osc.disconnect();
    },
  };
}

function LabTile({ id, label, stream, deafened }: { id: string; label: string; stream: MediaStream; deafened: boolean }) {
  const { t } = useTranslation();
  const speaking = useSpeaking(stream, { threshold: 0.01 });
  return (
    <li className={`qzn-voice-card${speaking ? ' speaking' : ''}`} data-testid="voicelab-peer" data-peer={id} data-speaking={speaking}>
      <strong>{label}</strong>
      <small className="qzn-voice-state">{speaking ? t('devTools.speaking') : t('devTools.silent')}</small>
      <RemoteAudio stream={stream} deafened={deafened} userId={`voicelab-${id}`} />
    </li>
  );
}

export function VoiceLab() {
  const { t } = useTranslation();
  const [peers, setPeers] = useState<{ id: string; hz: number; stream: MediaStream }[]>([]);
  const [late, setLate] = useState<{ stream: MediaStream; added: boolean } | null>(null);
  const [deafened, setDeafened] = useState(false);
  const [unavailable, setUnavailable] = useState(false);
  const tones = useRef<Tone[]>([]);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const stopAll = () => {
    if (timer.current) clearTimeout(timer.current);
    timer.current = null;
    tones.current.forEach((x) => x.stop());
    tones.current = [];
    setPeers([]);
    setLate(null);
  };
  useEffect(() => stopAll, []);
  const context = () => {
    const ctx = audioContext();
    if (!ctx) setUnavailable(true);
    else if (ctx.state === 'suspended') void ctx.resume().catch(() => undefined);
    return ctx;
  };
  const start = () => {
    const ctx = context();
    if (!ctx) return;
    stopAll();
    const made = LAB_PEERS.map((p) => ({ ...p, tone: tone(ctx, p.hz) }));
    tones.current = made.map((m) => m.tone);
    setPeers(made.map((m) => ({ id: m.name, hz: m.hz, stream: m.tone.stream })));
  };
  const lateTrack = () => {
    const ctx = context();
    if (!ctx || typeof MediaStream === 'undefined') return;
    if (timer.current) clearTimeout(timer.current);
    const stream = new MediaStream();
    setLate({ stream, added: false });
    timer.current = setTimeout(() => {
      timer.current = null;
      const source = tone(ctx, 550);
      tones.current.push(source);
      const track = source.stream.getAudioTracks()[0];
      if (!track) return;
      stream.addTrack(track);
      // A script's addTrack raises no event; a peer connection's does, and
      // that is the path under test.
      if (typeof MediaStreamTrackEvent !== 'undefined') stream.dispatchEvent(new MediaStreamTrackEvent('addtrack', { track }));
      setLate({ stream, added: true });
    }, LATE_TRACK_DELAY_MS);
  };
  return (
    <div data-testid="voicelab">
      <h3>{t('devTools.voiceTitle')}</h3>
      <p className="qzn-profile-muted">{t('devTools.voiceHint')}</p>
      {unavailable && <p className="qzn-profile-muted" role="status">{t('devTools.noAudio')}</p>}
      <div className="qzn-about-actions">
        <button type="button" className="qzn-btn qzn-btn-primary" onClick={peers.length ? stopAll : start} data-testid="voicelab-toggle">{peers.length ? t('devTools.stop') : t('devTools.start')}</button>
        <button type="button" className="qzn-btn qzn-btn-secondary" onClick={() => setDeafened((d) => !d)} aria-pressed={deafened} data-testid="voicelab-mute">
          {deafened ? t('devTools.unmuteOutput') : t('devTools.muteOutput')}
        </button>
        <button type="button" className="qzn-btn qzn-btn-secondary" onClick={lateTrack} data-testid="voicelab-late">{t('devTools.lateTrack')}</button>
      </div>
      <ul className="qzn-voicelab-grid">
        {peers.map((p) => <LabTile key={p.id} id={p.id} label={t('devTools.peer', { name: p.id, hz: p.hz })} stream={p.stream} deafened={deafened} />)}
        {late && <LabTile key="late" id="late" label={t('devTools.lateTrack')} stream={late.stream} deafened={deafened} />}
      </ul>
      {late && <p className="qzn-profile-muted" data-testid="voicelab-late-state">{late.added ? t('devTools.lateAdded') : t('devTools.lateWaiting')}</p>}
    </div>
  );
}
