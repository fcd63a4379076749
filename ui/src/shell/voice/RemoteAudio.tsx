// One hidden audio element per remote stream: re-attached when tracks come
// and go, routed to the chosen output device where the platform allows it,
// at the output volume times the member's personal volume, silent while the
// user is deafened or has muted that member.
import { useEffect, useRef } from 'react';
import { useSettingsStore } from '../stores/settings';
import { outputLevel } from './sounds';
import { audioContext } from './speaking';

/** The element volume for a member: output level × personal volume, within 0..1. */
export function playbackVolume(master: number, output: number, personal = 1): number {
  return Math.min(1, Math.max(0, outputLevel(master, output) * personal));
}

export function RemoteAudio({ stream, deafened, personalVolume = 1, personalMuted = false, userId }: {
  stream: MediaStream; deafened: boolean; personalVolume?: number; personalMuted?: boolean; userId?: string;
}) {
  const el = useRef<HTMLAudioElement>(null);
  const master = useSettingsStore((s) => s.masterVolume);
  const output = useSettingsStore((s) => s.audioOutputVolume);
  const sink = useSettingsStore((s) => s.audioOutputDeviceId);

  useEffect(() => {
    const a = el.current;
    if (!a) return;
    const attach = () => {
      a.srcObject = stream;
      a.play().catch(() => undefined);
    };
    attach();
    stream.addEventListener('addtrack', attach);
    stream.addEventListener('removetrack', attach);
    return () => {
      stream.removeEventListener('addtrack', attach);
      stream.removeEventListener('removetrack', attach);
      a.srcObject = null;
    };
  }, [stream]);
  useEffect(() => {
    const a = el.current as (HTMLAudioElement & { setSinkId?(id: string): Promise<void> }) | null;
    if (a && sink && typeof a.setSinkId === 'function') a.setSinkId(sink).catch(() => undefined);
  }, [sink]);
  // Above 100 % an element cannot play louder: the voice then goes through
  // a gain stage of the page's audio context, the element kept silent.
  const wanted = outputLevel(master, output) * personalVolume;
  const boosted = wanted > 1;
  useEffect(() => {
    const a = el.current;
    if (!a) return;
    a.muted = deafened || personalMuted || boosted;
    a.volume = playbackVolume(master, output, personalVolume);
  }, [deafened, personalMuted, master, output, personalVolume, boosted]);
  const gain = useRef<GainNode | null>(null);
  useEffect(() => {
    const ctx = boosted ? audioContext() : null;
    if (!ctx || !stream.getAudioTracks().length) return;
    let source: MediaStreamAudioSourceNode | null = null;
    try {
      source = ctx.createMediaStreamSource(stream);
      gain.current = ctx.createGain();
      source.connect(gain.current).connect(ctx.destination);
    } catch {
      return;
    }
    return () => {
      source?.disconnect();
      gain.current?.disconnect();
      gain.current = null;
    };
  }, [boosted, stream]);
  useEffect(() => {
    if (gain.current) gain.current.gain.value = deafened || personalMuted ? 0 : wanted;
  }, [deafened, personalMuted, wanted, boosted]);

  return <audio ref={el} autoPlay hidden data-testid="remote-audio" data-user-id={userId} />;
}
