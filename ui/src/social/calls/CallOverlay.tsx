// The call overlay, mounted once by the layout over every screen while signed
// in: it announces incoming calls (a toast with "Répondre" and "Refuser"),
// rings the peer of an outgoing call, and shows the active call with its
// video, the own camera preview and the controls.
import { useEffect, useMemo, useRef } from 'react';
import { Mic, MicOff, Monitor, MonitorOff, PhoneOff, Video, VideoOff, Volume2, VolumeX } from 'lucide-react';
import { errorText } from '../../shell/bridge';
import { tr } from '../../shell/i18n/tr';
import { Avatar, resolveAvatarUrl } from '../../shell/kit';
import { useAuthStore } from '../../shell/stores/auth';
import { useToastStore } from '../../shell/stores/toast';
import { showToast } from '../../shell/toasts';
import { RemoteAudio } from '../../shell/voice/RemoteAudio';
import { useCallsStore, type ActiveCall } from '../stores/calls';
import { callsApi } from './api';
import { INBOX_MS, readIncoming, takeUnseen, type IncomingCall } from './logic';
import { useCallSession } from './useCallSession';
import './calls.css';

export function CallOverlay() {
  const token = useAuthStore((s) => s.token);
  const active = useCallsStore((s) => s.active);
  useIncomingCalls(!!token);
  useOutgoingRing(active);
  // Signing out ends what the call store holds.
  useEffect(() => {
    if (!token) useCallsStore.getState().actions.clear();
  }, [token]);
  if (!active) return null;
  if (active.sessionId <= 0) return <RingingCard call={active} />;
  return <CallView key={active.sessionId} call={active} />;
}

export default CallOverlay;

/** The incoming calls, at once and every 3 s: each new one is announced
 *  once; during a call it is declined without being shown. A toast whose
 *  call stopped ringing goes away. */
function useIncomingCalls(signedIn: boolean) {
  const toasts = useRef(new Map<number, string>());
  useEffect(() => {
    if (!signedIn) return;
    let stopped = false;
    let running = false;
    const tick = async () => {
      if (running || stopped) return;
      running = true;
      try {
        const calls = readIncoming(await callsApi.inbox());
        if (stopped) return;
        const ringing = new Set(calls.map((c) => c.sessionId));
        for (const [id, toastId] of toasts.current) {
          if (ringing.has(id)) continue;
          useToastStore.getState().actions.removeToast(toastId);
          toasts.current.delete(id);
        }
        for (const call of takeUnseen(calls)) {
          if (useCallsStore.getState().active) {
            callsApi.respond(call.sessionId, false).catch(() => undefined);
            continue;
          }
          toasts.current.set(call.sessionId, announce(call, () => toasts.current.delete(call.sessionId)));
        }
      } catch {
        // The next tick asks again.
      } finally {
        running = false;
      }
    };
    void tick();
    const timer = setInterval(tick, INBOX_MS);
    return () => {
      stopped = true;
      clearInterval(timer);
    };
  }, [signedIn]);
}

function announce(call: IncomingCall, done: () => void): string {
  return showToast({
    title: tr('calls.incomingTitle', '{{pseudo}} t\'appelle', { pseudo: call.fromPseudo }),
    description: call.video ? tr('calls.incomingVideo', 'Appel vidéo entrant') : tr('calls.incomingAudio', 'Appel audio entrant'),
    durationMs: 0,
    actions: [
      {
        label: tr('calls.answer', 'Répondre'),
        onClick: () => {
          done();
          callsApi.respond(call.sessionId, true).then(
            () => useCallsStore.getState().actions.acceptIncoming(call),
            (e: unknown) => showToast({ variant: 'danger', title: tr('calls.answerFailed', 'Impossible de répondre'), description: errorText(e), userError: true }),
          );
        },
      },
      {
        label: tr('calls.refuse', 'Refuser'),
        onClick: () => {
          done();
          callsApi.respond(call.sessionId, false).catch(() => undefined);
        },
      },
    ],
  });
}

/** Rings the peer of a new outgoing call once and stores its session id. */
function useOutgoingRing(active: ActiveCall | null) {
  const ringing = useRef<ActiveCall | null>(null);
  useEffect(() => {
    if (!active || active.sessionId !== 0 || !active.isCaller || ringing.current === active) return;
    ringing.current = active;
    const actions = useCallsStore.getState().actions;
    callsApi.ring(Number(active.peerId), active.video).then(
      (id) => {
        if (useCallsStore.getState().active !== active) {
          // The call was dropped while ringing was registered.
          if (typeof id === 'number') callsApi.hangup(id).catch(() => undefined);
          return;
        }
        if (typeof id === 'number' && Number.isSafeInteger(id) && id > 0) actions.setSessionId(id);
        else actions.clear();
      },
      (e: unknown) => {
        showToast({ variant: 'danger', title: tr('calls.ringFailed', 'Appel impossible'), description: errorText(e), userError: true });
        if (useCallsStore.getState().active === active) actions.clear();
      },
    );
  }, [active]);
}

function RingingCard({ call }: { call: ActiveCall }) {
  return (
    <div className="qzn-call qzn-call-small" role="status" data-testid="call-overlay" data-state="ringing">
      <Avatar src={resolveAvatarUrl(call.peerAvatar)} name={call.peerPseudo} size={40} />
      <div>
        <strong>{call.peerPseudo}</strong>
        <small>{tr('calls.calling', 'Appel en cours…')}</small>
      </div>
      <button type="button" className="qzn-call-hangup" onClick={() => useCallsStore.getState().actions.clear()} aria-label={tr('calls.hangup', 'Raccrocher')}>
        <PhoneOff size={16} />
      </button>
    </div>
  );
}

function CallView({ call }: { call: ActiveCall }) {
  const s = useCallSession(call);
  const peerState = s.mesh.peerStates[call.peerId] ?? 'new';
  const remoteVideo = s.mesh.remotes.find((r) => r.hasVideo) ?? null;
  const state = s.peerHere ? tr('calls.connected', 'Connecté') : tr('calls.calling', 'Appel en cours…');
  const cameraBusy = s.capture.webcamStatus === 'requesting';
  const selfTrack = s.capture.webcamTrack;
  const selfStream = useMemo(() => (selfTrack ? new MediaStream([selfTrack]) : null), [selfTrack]);
  return (
    <section className="qzn-call" aria-label={tr('calls.aria', 'Appel avec {{pseudo}}', { pseudo: call.peerPseudo })} data-testid="call-overlay"
      data-state={s.peerHere ? 'connected' : 'waiting'} data-connection={peerState} data-session-id={call.sessionId}>
      {s.mesh.remotes.map((r) => <RemoteAudio key={r.userId} userId={r.userId} stream={r.stream} deafened={s.deafened} />)}
      <header>
        <strong>{call.peerPseudo}</strong>
        <small data-testid="call-state">{state}</small>
      </header>
      <div className="qzn-call-stage">
        {remoteVideo ? <StreamVideo stream={remoteVideo.stream} muted testId="call-remote-video" />
          : (
            <div className="qzn-call-peer">
              <Avatar src={resolveAvatarUrl(call.peerAvatar)} name={call.peerPseudo} size={72} />
              {!s.peerHere && <small>{tr('calls.waiting', 'En attente…')}</small>}
            </div>
          )}
        {selfStream && <StreamVideo stream={selfStream} muted testId="call-self-video" className="qzn-call-self" />}
      </div>
      {(s.shareError || s.mesh.micError || s.error) && <p className="qzn-call-error" role="alert">{s.shareError || s.mesh.micError || s.error}</p>}
      <div className="qzn-call-controls">
        <button type="button" onClick={s.toggleMute} aria-pressed={s.muted} data-testid="call-mute" title={s.muted ? tr('calls.unmute', 'Réactiver le micro') : tr('calls.mute', 'Couper le micro')}
          aria-label={s.muted ? tr('calls.unmute', 'Réactiver le micro') : tr('calls.mute', 'Couper le micro')}>{s.muted ? <MicOff size={16} /> : <Mic size={16} />}</button>
        <button type="button" onClick={s.toggleDeaf} aria-pressed={s.deafened} data-testid="call-deafen" title={s.deafened ? tr('calls.undeafen', 'Réactiver le son') : tr('calls.deafen', 'Couper le son')}
          aria-label={s.deafened ? tr('calls.undeafen', 'Réactiver le son') : tr('calls.deafen', 'Couper le son')}>{s.deafened ? <VolumeX size={16} /> : <Volume2 size={16} />}</button>
        <button type="button" onClick={() => void s.toggleWebcam()} disabled={cameraBusy} aria-pressed={!!s.capture.webcamTrack} data-testid="call-camera"
          aria-label={s.capture.webcamTrack ? tr('calls.cameraOff', 'Arrêter la caméra') : tr('calls.cameraOn', 'Activer la caméra')}
          title={s.capture.webcamTrack ? tr('calls.cameraOff', 'Arrêter la caméra') : tr('calls.cameraOn', 'Activer la caméra')}>{s.capture.webcamTrack ? <VideoOff size={16} /> : <Video size={16} />}</button>
        <button type="button" onClick={() => void s.toggleScreen()} aria-pressed={!!s.capture.screenTrack} data-testid="call-screen"
          aria-label={s.capture.screenTrack ? tr('calls.screenOff', 'Arrêter le partage d\'écran') : tr('calls.screenOn', 'Partager l\'écran')}
          title={s.capture.screenTrack ? tr('calls.screenOff', 'Arrêter le partage d\'écran') : tr('calls.screenOn', 'Partager l\'écran')}>{s.capture.screenTrack ? <MonitorOff size={16} /> : <Monitor size={16} />}</button>
        <button type="button" className="qzn-call-hangup" onClick={() => void s.hangup()} data-testid="call-hangup">
          <PhoneOff size={16} /> {tr('calls.hangup', 'Raccrocher')}
        </button>
      </div>
    </section>
  );
}

function StreamVideo({ stream, muted, testId, className }: { stream: MediaStream; muted: boolean; testId: string; className?: string }) {
  const el = useRef<HTMLVideoElement>(null);
  useEffect(() => {
    const v = el.current;
    if (!v) return;
    v.srcObject = stream;
    v.play().catch(() => undefined);
    return () => {
      v.srcObject = null;
    };
  }, [stream]);
  return <video ref={el} autoPlay playsInline muted={muted} data-testid={testId} className={className} />;
}
