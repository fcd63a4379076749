// Local capture of the microphone, the webcam and the screen, shared by the
// calls and the voice rooms. Each source has its own status; a failure is
// mapped to the sentence the user reads.
import { useCallback, useEffect, useRef, useState } from 'react';
import { useSettingsStore } from '../stores/settings';

export type Source = 'audio' | 'webcam' | 'screen';
export type SourceStatus = 'idle' | 'requesting' | 'active' | 'denied' | 'unavailable';
export type CaptureStatus = 'idle' | 'requesting' | 'granted' | 'denied' | 'unavailable';

const NOUN: Record<Source, string> = { audio: 'micro', webcam: 'caméra', screen: "partage d'écran" };
const MISSING: Record<Source, string> = { audio: 'Pas de piste audio retournée.', webcam: 'Pas de piste vidéo retournée.', screen: 'Pas de piste écran retournée.' };

/** What a failed request means for its source: the status it leaves and the
 *  sentence shown (none for a request the user cancelled). */
export function captureFailure(error: unknown, source: Source): { status: SourceStatus; message: string | null } {
  const name = error && typeof error === 'object' && 'name' in error ? String((error as { name: unknown }).name) : '';
  const noun = NOUN[source];
  if (name === 'NotAllowedError' || name === 'PermissionDeniedError') {
    return { status: 'denied', message: `Permission ${noun} refusée. Autorise-la dans les paramètres de ton système.` };
  }
  if (name === 'NotFoundError' || name === 'DevicesNotFoundError') return { status: 'unavailable', message: `Aucun ${noun} détecté.` };
  if (name === 'NotReadableError' || name === 'TrackStartError') {
    return { status: 'unavailable', message: `${noun[0]!.toUpperCase()}${noun.slice(1)} déjà utilisé(e) par une autre application.` };
  }
  if (name === 'AbortError') return { status: 'idle', message: null };
  return { status: 'unavailable', message: `Impossible d'accéder au ${noun}.` };
}

const IDEAL: Record<string, [number, number]> = { '480p': [854, 480], '720p': [1280, 720], '1080p': [1920, 1080] };

/** Microphone constraints: echo cancellation and gain control on, noise
 *  suppression as set, the chosen device as an exact constraint. */
export function micConstraints(deviceId: string | null, noiseSuppression: boolean): MediaTrackConstraints {
  return { echoCancellation: true, noiseSuppression, autoGainControl: true, ...(deviceId ? { deviceId: { exact: deviceId } } : {}) };
}

export function webcamConstraints(deviceId: string | null, resolution: string, fps: number): MediaTrackConstraints {
  const [width, height] = IDEAL[resolution] ?? IDEAL['720p']!;
  return { width: { ideal: width }, height: { ideal: height }, frameRate: { ideal: fps }, ...(deviceId ? { deviceId: { exact: deviceId } } : {}) };
}

export interface CaptureState {
  status: CaptureStatus;
  errorMessage: string | null;
  audioStatus: SourceStatus;
  webcamStatus: SourceStatus;
  screenStatus: SourceStatus;
  audioTrack: MediaStreamTrack | null;
  webcamTrack: MediaStreamTrack | null;
  screenTrack: MediaStreamTrack | null;
  stream: MediaStream | null;
}

const EMPTY: CaptureState = {
  status: 'idle', errorMessage: null, audioStatus: 'idle', webcamStatus: 'idle', screenStatus: 'idle', audioTrack: null, webcamTrack: null, screenTrack: null, stream: null,
};

const TRACK_KEY = { audio: 'audioTrack', webcam: 'webcamTrack', screen: 'screenTrack' } as const;
const STATUS_KEY = { audio: 'audioStatus', webcam: 'webcamStatus', screen: 'screenStatus' } as const;

const live = (t: MediaStreamTrack | null): t is MediaStreamTrack => !!t && t.readyState === 'live';

function combined(s: CaptureState): MediaStream | null {
  const tracks = [s.audioTrack, s.webcamTrack, s.screenTrack].filter(live);
  return tracks.length ? new MediaStream(tracks) : null;
}

export interface LocalCapture extends CaptureState {
  enableMic(deviceId?: string | null): Promise<MediaStreamTrack | null>;
  disableMic(): void;
  enableWebcam(deviceId?: string | null): Promise<MediaStreamTrack | null>;
  disableWebcam(): void;
  enableScreen(): Promise<MediaStreamTrack | null>;
  disableScreen(): void;
  /** The microphone alone, as a new stream. */
  requestStream(): Promise<MediaStream | null>;
  releaseStream(): void;
  /** The sentence of the last failure, read after an enable resolved. */
  lastError(): string | null;
}

/** The capture owned by one screen: every track stops when it goes away. */
export function useLocalCapture(): LocalCapture {
  const [state, setState] = useState<CaptureState>(EMPTY);
  const current = useRef(state);
  const mounted = useRef(true);
  const update = useCallback((patch: Partial<CaptureState>) => {
    const next = { ...current.current, ...patch };
    next.stream = combined(next);
    current.current = next;
    if (mounted.current) setState(next);
  }, []);

  const acquire = useCallback(
    async (source: Source, get: () => Promise<MediaStream>, hint?: string): Promise<MediaStreamTrack | null> => {
      const existing = current.current[TRACK_KEY[source]];
      if (live(existing)) return existing;
      update({ [STATUS_KEY[source]]: 'requesting', status: 'requesting' } as Partial<CaptureState>);
      try {
        const stream = await get();
        const track = (source === 'audio' ? stream.getAudioTracks() : stream.getVideoTracks())[0] ?? null;
        if (!track) {
          stream.getTracks().forEach((t) => t.stop());
          update({ [STATUS_KEY[source]]: 'unavailable', status: 'unavailable', errorMessage: MISSING[source] } as Partial<CaptureState>);
          return null;
        }
        if (hint) track.contentHint = hint;
        // A track that ends by itself (device unplugged, sharing stopped from
        // the system) returns its source to idle.
        track.addEventListener('ended', () => {
          if (current.current[TRACK_KEY[source]] !== track) return;
          update({ [TRACK_KEY[source]]: null, [STATUS_KEY[source]]: 'idle' } as Partial<CaptureState>);
        });
        if (!mounted.current) {
          track.stop();
          return null;
        }
        update({ [TRACK_KEY[source]]: track, [STATUS_KEY[source]]: 'active', status: 'granted', errorMessage: null } as Partial<CaptureState>);
        return track;
      } catch (e) {
        const f = captureFailure(e, source);
        update({ [STATUS_KEY[source]]: f.status, status: f.status === 'active' ? 'granted' : f.status, errorMessage: f.message } as Partial<CaptureState>);
        return null;
      }
    },
    [update],
  );

  const stop = useCallback(
    (source: Source) => {
      current.current[TRACK_KEY[source]]?.stop();
      update({ [TRACK_KEY[source]]: null, [STATUS_KEY[source]]: 'idle' } as Partial<CaptureState>);
    },
    [update],
  );

  const media = () => {
    if (!navigator.mediaDevices) throw Object.assign(new Error('no media devices'), { name: 'NotFoundError' });
    return navigator.mediaDevices;
  };

  const enableMic = useCallback(
    (deviceId?: string | null) => {
      const s = useSettingsStore.getState();
      return acquire('audio', () => media().getUserMedia({ audio: micConstraints(deviceId ?? s.audioInputDeviceId, s.noiseSuppression) }));
    },
    [acquire],
  );
  const enableWebcam = useCallback(
    (deviceId?: string | null) => {
      const s = useSettingsStore.getState();
      return acquire('webcam', () => media().getUserMedia({ video: webcamConstraints(deviceId ?? s.videoDeviceId, s.videoResolution, s.videoFps) }), 'motion');
    },
    [acquire],
  );
  const enableScreen = useCallback(
    () => acquire('screen', () => media().getDisplayMedia({ video: { frameRate: { ideal: 30, max: 60 } }, audio: false }), 'detail'),
    [acquire],
  );
  const requestStream = useCallback(async () => {
    const s = useSettingsStore.getState();
    try {
      update({ status: 'requesting', audioStatus: 'requesting' });
      const stream = await media().getUserMedia({ audio: micConstraints(s.audioInputDeviceId, s.noiseSuppression) });
      if (!stream.getAudioTracks().length) {
        update({ status: 'unavailable', audioStatus: 'unavailable', errorMessage: MISSING.audio });
        return null;
      }
      update({ status: 'granted', audioStatus: 'active', errorMessage: null });
      return stream;
    } catch (e) {
      const f = captureFailure(e, 'audio');
      update({ status: f.status === 'active' ? 'granted' : f.status, audioStatus: f.status, errorMessage: f.message });
      return null;
    }
  }, [update]);
  const releaseStream = useCallback(() => {
    for (const k of ['audioTrack', 'webcamTrack', 'screenTrack'] as const) current.current[k]?.stop();
    current.current = EMPTY;
    if (mounted.current) setState(EMPTY);
  }, []);

  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
      for (const k of ['audioTrack', 'webcamTrack', 'screenTrack'] as const) current.current[k]?.stop();
    };
  }, []);

  return {
    ...state, enableMic, disableMic: () => stop('audio'), enableWebcam, disableWebcam: () => stop('webcam'), enableScreen, disableScreen: () => stop('screen'), requestStream, releaseStream,
    lastError: () => current.current.errorMessage,
  };
}
