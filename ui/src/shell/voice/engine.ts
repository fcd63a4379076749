// The voice engine as a room screen drives it: while the user is in the room
// it holds the microphone, the mesh of peer connections following the
// presence list, and the signal poll (at once, then every 1.5 s). Leaving,
// changing room, input device or noise suppression closes every peer and
// stops the microphone, then starts over.
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { useSettingsStore } from '../stores/settings';
import { micConstraints } from './capture';
import { iceServers } from './ice';
import { VoiceMesh, type Remote, type SignalTransport } from './mesh';

export const SIGNAL_POLL_MS = 1_500;

const debugOn = () => {
  try {
    return localStorage.getItem('qu3nzo_voice_debug') === '1';
  } catch {
    return false;
  }
};
export function voiceLog(message: string, error?: unknown) {
  if (debugOn()) console.debug('[voice]', message, error ?? '');
  else if (message.includes('failed')) console.warn(message, error ?? '');
}

export interface EngineInputs {
  roomId: string | null;
  selfId: number | null;
  inRoom: boolean;
  /** User ids of the room's presences. */
  presences: number[];
  muted: boolean;
  screenTrack: MediaStreamTrack | null;
  webcamTrack: MediaStreamTrack | null;
  transport: SignalTransport;
}

export interface VoiceEngine {
  remotes: Remote[];
  localReady: boolean;
  micError: string | null;
  localAudioTrack: MediaStreamTrack | null;
  /** Connection state per remote user id. */
  peerStates: Record<string, RTCPeerConnectionState>;
  connections(): Map<string, RTCPeerConnection>;
  sendInputToPeer(userId: string, message: unknown): void;
  onInputMessage(listener: (from: string, message: unknown) => void): () => void;
}

export function useVoiceEngine({ roomId, selfId, inRoom, presences, muted, screenTrack, webcamTrack, transport }: EngineInputs): VoiceEngine {
  const inputDevice = useSettingsStore((s) => s.audioInputDeviceId);
  const noiseSuppression = useSettingsStore((s) => s.noiseSuppression);
  const [remotes, setRemotes] = useState<Remote[]>([]);
  const [localReady, setLocalReady] = useState(false);
  const [micError, setMicError] = useState<string | null>(null);
  const [localStream, setLocalStream] = useState<MediaStream | null>(null);
  const [peerStates, setPeerStates] = useState<Record<string, RTCPeerConnectionState>>({});
  const mesh = useRef<VoiceMesh | null>(null);
  const [meshGeneration, setMeshGeneration] = useState(0);
  const latest = useRef({ presences, muted, screenTrack, webcamTrack, transport });
  latest.current = { presences, muted, screenTrack, webcamTrack, transport };
  const active = inRoom && !!roomId && selfId !== null;

  useEffect(() => {
    if (!active || selfId === null) return;
    let stopped = false;
    let stream: MediaStream | null = null;
    let timer: ReturnType<typeof setTimeout> | null = null;
    const start = (local: MediaStream | null) => {
      if (stopped) return;
      const m = new VoiceMesh({
        selfId,
        iceServers: iceServers({ voice: true }),
        localStream: local,
        transport: { send: (...a) => latest.current.transport.send(...a), consume: () => latest.current.transport.consume() },
        onRemotes: (r) => !stopped && setRemotes(r),
        onPeerState: (id, state) =>
          !stopped &&
          setPeerStates((cur) => {
            const next = { ...cur };
            if (state === 'gone') delete next[id];
            else next[id] = state;
            return next;
          }),
        log: voiceLog,
      });
      mesh.current = m;
      m.setExtraTracks(latest.current.screenTrack, latest.current.webcamTrack);
      m.sync(latest.current.presences);
      setMeshGeneration((g) => g + 1);
      // Each poll awaits the previous one's signals before the next is asked.
      const loop = async () => {
        if (stopped) return;
        await m.poll();
        if (!stopped) timer = setTimeout(loop, SIGNAL_POLL_MS);
      };
      void loop();
    };
    const media = navigator.mediaDevices;
    if (!media?.getUserMedia) {
      setMicError('Aucun micro détecté.');
      start(null);
    } else {
      media.getUserMedia({ audio: micConstraints(inputDevice, noiseSuppression) }).then(
        (s) => {
          if (stopped) {
            s.getTracks().forEach((t) => t.stop());
            return;
          }
          stream = s;
          s.getAudioTracks().forEach((t) => (t.enabled = !latest.current.muted));
          setLocalStream(s);
          setLocalReady(true);
          setMicError(null);
          start(s);
        },
        (e: unknown) => {
          if (stopped) return;
          setMicError(e instanceof Error ? e.message || e.name : String(e));
          start(null);
        },
      );
    }
    return () => {
      stopped = true;
      if (timer) clearTimeout(timer);
      mesh.current?.destroy();
      mesh.current = null;
      stream?.getTracks().forEach((t) => t.stop());
      setLocalStream(null);
      setLocalReady(false);
      setRemotes([]);
      setPeerStates({});
    };
  }, [active, roomId, selfId, inputDevice, noiseSuppression]);

  const presenceKey = presences.join(',');
  useEffect(() => {
    mesh.current?.sync(latest.current.presences);
  }, [presenceKey, meshGeneration]);
  useEffect(() => {
    mesh.current?.setExtraTracks(screenTrack, webcamTrack);
  }, [screenTrack, webcamTrack, meshGeneration]);
  // Muting only switches the local audio tracks off; nothing is renegotiated.
  useEffect(() => {
    localStream?.getAudioTracks().forEach((t) => (t.enabled = !muted));
  }, [muted, localStream]);

  const connections = useCallback(() => mesh.current?.connections() ?? new Map<string, RTCPeerConnection>(), []);
  const sendInputToPeer = useCallback((userId: string, message: unknown) => mesh.current?.sendInputToPeer(userId, message), []);
  const onInputMessage = useCallback((l: (from: string, message: unknown) => void) => mesh.current?.onInputMessage(l) ?? (() => undefined), [meshGeneration]);
  const localAudioTrack = useMemo(() => localStream?.getAudioTracks()[0] ?? null, [localStream]);
  return { remotes, localReady, micError, localAudioTrack, peerStates, connections, sendInputToPeer, onInputMessage };
}
