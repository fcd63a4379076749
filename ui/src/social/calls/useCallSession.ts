// The running side of an active call once its session id is known: joining
// the call's voice session, the participant list at once and every 3 s, the
// heartbeat every 15 s, the ring status every 3 s until the peer has been
// there once, mute and deafen, camera and screen, and the voice engine's
// peer connection. It ends the call when the peer declines, never answers or
// hangs up, and when the user hangs up.
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { errorText, isRefusal } from '../../shell/bridge';
import { tr } from '../../shell/i18n/tr';
import { useAuthStore } from '../../shell/stores/auth';
import { showToast } from '../../shell/toasts';
import { useLocalCapture, type LocalCapture } from '../../shell/voice/capture';
import { useVoiceEngine, type VoiceEngine } from '../../shell/voice/engine';
import type { SignalTransport } from '../../shell/voice/mesh';
import { readPresences, serverFlags, toggledDeaf, toggledMute, type Presence, type VoiceFlags } from '../../shell/voice/presence';
import { useCallsStore, type ActiveCall } from '../stores/calls';
import { callsApi } from './api';
import { LIST_MS, PING_MS, RING_STATUS_MS, peerPresent, ringOutcome } from './logic';


const sound = (name: 'callAccept' | 'callHangup') => void import('../../shell/voice/sounds').then((m) => m.playSound(name)).catch(() => undefined);

export interface CallSession {
  me: string;
  presences: Presence[];
  peerHere: boolean;
  error: string | null;
  muted: boolean;
  deafened: boolean;
  mesh: VoiceEngine;
  capture: LocalCapture;
  shareError: string | null;
  hangup(): Promise<void>;
  toggleMute(): void;
  toggleDeaf(): void;
  toggleScreen(): Promise<void>;
  toggleWebcam(): Promise<void>;
}

export function useCallSession(call: ActiveCall): CallSession {
  const sessionId = call.sessionId;
  const me = useAuthStore((s) => s.user?.id ?? '');
  const [presences, setPresences] = useState<Presence[]>([]);
  const [error, setError] = useState<string | null>(null);
  const [flags, setFlags] = useState<VoiceFlags>({ muted: false, deafened: false });
  const [shareError, setShareError] = useState<string | null>(null);
  const capture = useLocalCapture();
  const live = useRef(true);
  const ended = useRef(false);
  const everPresent = useRef(false);
  const flagsRef = useRef(flags);
  flagsRef.current = flags;
  const changeSeq = useRef(0);
  const captureRef = useRef(capture);
  captureRef.current = capture;

  // Ends the call once, whoever ended it: the local media stop, the back end
  // is told (errors ignored) and the overlay closes.
  const finish = useCallback(async () => {
    if (ended.current) return;
    ended.current = true;
    const c = captureRef.current;
    if (c.screenTrack) c.disableScreen();
    if (c.webcamTrack) c.disableWebcam();
    await callsApi.hangup(sessionId).catch(() => undefined);
    sound('callHangup');
    useCallsStore.getState().actions.clear();
  }, [sessionId]);

  const remoteHangup = useCallback(() => {
    if (ended.current) return;
    showToast({ title: tr('calls.endedTitle', 'Appel terminé'), description: tr('calls.endedBody', '{{pseudo}} a raccroché.', { pseudo: call.peerPseudo }), durationMs: 2400 });
    void finish();
  }, [call.peerPseudo, finish]);

  // Joining, once; the accept sound follows the first successful join.
  useEffect(() => {
    live.current = true;
    callsApi.join(sessionId).then(
      (rows) => {
        if (!live.current || ended.current) return;
        setPresences(readPresences(rows));
        sound('callAccept');
      },
      () => undefined,
    );
    return () => {
      live.current = false;
    };
  }, [sessionId]);

  // The participant list at once and every 3 s. Once the peer has been here,
  // its absence (or a call the back end no longer holds open) is a hang-up.
  useEffect(() => {
    let running = false;
    const tick = async () => {
      if (running || ended.current) return;
      running = true;
      const seq = changeSeq.current;
      try {
        const rows = readPresences(await callsApi.list(sessionId));
        if (!live.current || ended.current) return;
        setPresences(rows);
        setError(null);
        const server = seq === changeSeq.current ? serverFlags(rows, me, flagsRef.current) : null;
        if (server) setFlags(server);
        const here = peerPresent(rows.map((p) => p.userId), me);
        if (here) everPresent.current = true;
        else if (everPresent.current) remoteHangup();
      } catch (e) {
        if (!live.current || ended.current) return;
        // The back end's answer once the call has ended or is no longer open,
        // told by its key: the message is in the interface language.
        if (isRefusal(e, 'CALL_GONE') && everPresent.current) remoteHangup();
        else setError(errorText(e));
      } finally {
        running = false;
      }
    };
    void tick();
    const timer = setInterval(tick, LIST_MS);
    return () => clearInterval(timer);
  }, [sessionId, me, remoteHangup]);

  // The heartbeat.
  useEffect(() => {
    const timer = setInterval(() => void callsApi.ping(sessionId).catch(() => undefined), PING_MS);
    return () => clearInterval(timer);
  }, [sessionId]);

  // Until the peer has been here once, the ring status tells a refusal or a
  // ring nobody answered.
  const peerHere = peerPresent(presences.map((p) => p.userId), me);
  const waiting = !peerHere && !everPresent.current;
  useEffect(() => {
    if (!waiting) return;
    const timer = setInterval(async () => {
      if (ended.current || everPresent.current) return;
      let outcome;
      try {
        outcome = ringOutcome(await callsApi.ringStatus(sessionId));
      } catch {
        return;
      }
      if (outcome === 'waiting' || ended.current || everPresent.current) return;
      const body = tr('calls.notJoined', '{{pseudo}} n\'a pas rejoint l\'appel.', { pseudo: call.peerPseudo });
      const title = outcome === 'declined' ? tr('calls.declined', 'Appel refusé') : tr('calls.unanswered', 'Pas de réponse');
      showToast({ variant: 'warning', title, description: body, durationMs: 2600 });
      void finish();
    }, RING_STATUS_MS);
    return () => clearInterval(timer);
  }, [waiting, sessionId, call.peerPseudo, finish]);

  const sendState = useCallback(
    (next: VoiceFlags) => {
      changeSeq.current += 1;
      flagsRef.current = next;
      setFlags(next);
      callsApi.setState(sessionId, next.muted, next.deafened).catch(() => undefined);
    },
    [sessionId],
  );
  const toggleMute = useCallback(() => sendState(toggledMute(flagsRef.current)), [sendState]);
  const toggleDeaf = useCallback(() => sendState(toggledDeaf(flagsRef.current)), [sendState]);

  const toggleWebcam = useCallback(async () => {
    setShareError(null);
    const c = captureRef.current;
    if (c.webcamTrack) return c.disableWebcam();
    if (!(await c.enableWebcam())) setShareError(c.lastError() ?? tr('calls.shareFailed', 'Partage impossible.'));
  }, []);
  const toggleScreen = useCallback(async () => {
    setShareError(null);
    const c = captureRef.current;
    if (c.screenTrack) return c.disableScreen();
    if (!(await c.enableScreen())) setShareError(c.lastError() ?? tr('calls.shareFailed', 'Partage impossible.'));
  }, []);
  // A video call turns the camera on once, at the start.
  const video = call.video;
  useEffect(() => {
    if (video) void toggleWebcam();
  }, [video, sessionId, toggleWebcam]);

  const transport = useMemo<SignalTransport>(
    () => ({
      send: (toUser, kind, payload) => callsApi.sendSignal(sessionId, toUser, kind, payload),
      consume: () => callsApi.consumeSignals(sessionId),
    }),
    [sessionId],
  );
  const inRoom = presences.some((p) => p.userId === me);
  const presenceIds = useMemo(() => presences.map((p) => Number(p.userId)).filter(Number.isSafeInteger), [presences]);
  const mesh = useVoiceEngine({
    roomId: String(sessionId), selfId: me && Number.isSafeInteger(Number(me)) ? Number(me) : null, inRoom, presences: presenceIds,
    muted: flags.muted || flags.deafened, screenTrack: capture.screenTrack, webcamTrack: capture.webcamTrack, transport,
  });

  // Closing the overlay some other way (signing out) still hangs up.
  useEffect(
    () => () => {
      if (!ended.current) {
        ended.current = true;
        callsApi.hangup(sessionId).catch(() => undefined);
      }
    },
    [sessionId],
  );

  return { me, presences, peerHere, error, muted: flags.muted, deafened: flags.deafened, mesh, capture, shareError, hangup: finish, toggleMute, toggleDeaf, toggleScreen, toggleWebcam };
}
