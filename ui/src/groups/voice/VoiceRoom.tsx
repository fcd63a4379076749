// The voice surface of a channel: outside the room, the microphone gate and
// joining; inside, one card per participant (the caller first), the remote
// voices' hidden players and the controls.
import { useEffect, useMemo, useState } from 'react';
import { Camera, CameraOff, Flag, Headphones, HeadphoneOff, Mic, MicOff } from 'lucide-react';
import { LogOut } from '../../shell/kit/dirIcons';
import { Avatar, Button, IconButton, resolveAvatarUrl } from '../../shell/kit';
import { useAuthStore } from '../../shell/stores/auth';
import { RemoteAudio } from '../../shell/voice/RemoteAudio';
import { useSpeaking } from '../../shell/voice/speaking';
import type { PeerQuality } from '../../shell/voice/desktop';
import type { Remote } from '../../shell/voice/mesh';
import { slotComponent } from '../../shell/slots';
import { cardState, cardStateLabel, type Presence } from './logic';
import { usePersonalAudio } from './personalAudio';
import type { VoiceRoom as Room } from './useVoiceRoom';
import './voice.css';
import { useTranslation } from 'react-i18next';

// The report dialog come from the slots the staff area fills.
const ReportDialog = slotComponent('reportDialog', 'report');

/** A video element on a track or a stream. */
export function VideoTile({ track, stream, label, muted = true, className = '' }: { track?: MediaStreamTrack | null; stream?: MediaStream | null; label: string; muted?: boolean; className?: string }) {
  const [el, setEl] = useState<HTMLVideoElement | null>(null);
  const source = useMemo(() => stream ?? (track ? new MediaStream([track]) : null), [stream, track]);
  useEffect(() => {
    if (!el) return;
    el.srcObject = source;
    if (source) el.play().catch(() => undefined);
  }, [el, source]);
  if (!source) return null;
  return (
    <figure className={`qzn-voice-video ${className}`} data-testid="voice-video">
      <video ref={setEl} autoPlay playsInline muted={muted} />
      <figcaption><bdi>{label}</bdi></figcaption>
    </figure>
  );
}

function MicGate({ room }: { room: Room }) {
  const { t } = useTranslation();
  const capture = room.localStream;
  const [known, setKnown] = useState(false);
  useEffect(() => {
    // A microphone already allowed needs no extra click.
    const perms = (navigator as Navigator & { permissions?: Permissions }).permissions;
    perms?.query({ name: 'microphone' as PermissionName }).then((p) => p.state === 'granted' && setKnown(true), () => undefined);
  }, []);
  const ask = async () => {
    const s = await capture.requestStream();
    // The engine takes its own microphone on joining: this one only asked.
    s?.getTracks().forEach((t) => t.stop());
  };
  const status = known && capture.status === 'idle' ? 'granted' : capture.status;
  if (status === 'requesting') return <p className="qzn-voice-gate">{t('groupVoice.micWaiting', 'En attente de la permission micro…')}</p>;
  if (status === 'granted') {
    return (
      <div className="qzn-voice-gate">
        <p>{t('groupVoice.micReady', 'Micro prêt. Clique pour rejoindre le channel vocal.')}</p>
        <Button onClick={() => void room.join()} loading={room.busy} disabled={room.busy} data-testid="voice-join">{t('groupVoice.join', 'Rejoindre le vocal')}</Button>
      </div>
    );
  }
  if (status === 'denied' || status === 'unavailable') {
    return (
      <div className="qzn-voice-gate" role="alert">
        <p dir="auto">{capture.errorMessage}</p>
        <Button variant="secondary" onClick={() => void ask()} data-testid="voice-mic-retry">{t('common.retry', 'Réessayer')}</Button>
      </div>
    );
  }
  return (
    <div className="qzn-voice-gate">
      <p>{t('groupVoice.micNeeded', "Qu3nzo a besoin d'accéder à ton micro pour rejoindre le vocal.")}</p>
      <Button onClick={() => void ask()} data-testid="voice-mic-enable">{t('groupVoice.micEnable', 'Activer le micro')}</Button>
    </div>
  );
}

function SelfCard({ room }: { room: Room }) {
  const { t } = useTranslation();
  const user = useAuthStore((s) => s.user);
  const me = room.presences?.find((p) => p.userId === room.myUserId);
  const track = room.mesh.localAudioTrack;
  const stream = useMemo(() => (track ? new MediaStream([track]) : null), [track]);
  const speaking = useSpeaking(stream, { enabled: !room.muted && !room.deafened });
  const { setSpeaking } = room;
  useEffect(() => setSpeaking(room.myUserId, speaking), [speaking, room.myUserId, setSpeaking]);
  const name = user?.nickname || user?.displayName || t('groupVoice.me', 'Moi');
  const avatar = resolveAvatarUrl(me?.avatarUrl ?? null);
  return (
    <li className={`qzn-voice-card self${speaking ? ' speaking' : ''}`} data-testid="voice-card" data-user-id={room.myUserId} data-state={cardState(room)}>
      {room.localStream.webcamTrack ? <VideoTile track={room.localStream.webcamTrack} label={t('groupVoice.webcam', 'Webcam')} /> : avatar ? <Avatar src={avatar} name={name} /> : <Avatar name={name} />}
      <strong><bdi>{name}</bdi> <small className="qzn-voice-tag">{t('groupVoice.you', 'toi')}</small></strong>
      <small className="qzn-voice-state">{cardStateLabel(room)}</small>
      {room.mesh.micError && <small className="qzn-voice-warn" dir="auto">{room.mesh.micError}</small>}
    </li>
  );
}

function PeerCard({ room, presence, remote, quality }: { room: Room; presence: Presence; remote: Remote | undefined; quality: PeerQuality | undefined }) {
  const { t } = useTranslation();
  // The moment the user chose to report: the dialog takes the transcript of
  // the seconds before it.
  const [reporting, setReporting] = useState<{ at: number } | null>(null);
  const speakingRaw = useSpeaking(remote?.stream ?? null, { enabled: !presence.muted && !presence.deafened });
  const speaking = speakingRaw && !presence.muted && !presence.deafened;
  const { setSpeaking } = room;
  useEffect(() => setSpeaking(presence.userId, speaking), [speaking, presence.userId, setSpeaking]);
  const connection = room.mesh.peerStates[presence.userId] ?? 'new';
  const video = remote?.hasVideo ? remote.webcamTrack ?? remote.screenTrack : null;
  const avatar = resolveAvatarUrl(presence.avatarUrl);
  return (
    <li className={`qzn-voice-card${speaking ? ' speaking' : ''}`} data-testid="voice-card" data-user-id={presence.userId} data-state={cardState(presence)} data-connection={connection}>
      {video ? <VideoTile track={video} label={presence.pseudo} /> : avatar ? <Avatar src={avatar} name={presence.pseudo} /> : <Avatar name={presence.pseudo} />}
      <strong><bdi>{presence.pseudo}</bdi></strong>
      <small className="qzn-voice-state">{cardStateLabel(presence)}</small>
      {quality?.pingMs != null && <small className="qzn-voice-quality">{t('groupVoice.ping', '{{ms}} ms', { ms: quality.pingMs })}</small>}
      <IconButton label={t('groupVoice.report', 'Signaler les propos de {{name}}', { name: presence.pseudo })} variant="ghost" onClick={() => setReporting({ at: Date.now() })} data-testid="voice-report"><Flag size={14} /></IconButton>
      {reporting && (
        <ReportDialog open onClose={() => setReporting(null)} title={t('groupVoice.report', 'Signaler les propos de {{name}}', { name: presence.pseudo })} defaultCategory="hate_speech"
          target={{ contentKind: 'voice_chat', contentId: `${room.channelId}:${presence.userId}`, targetUserId: presence.userId, voiceEvidenceOf: { peerId: String(presence.userId), context: 'voice_chat', at: reporting.at } }} />
      )}
    </li>
  );
}

function PeerAudio({ remote, deafened }: { remote: Remote; deafened: boolean }) {
  const personal = usePersonalAudio(remote.userId);
  return <RemoteAudio stream={remote.stream} deafened={deafened} personalVolume={personal.volume} personalMuted={personal.muted} userId={remote.userId} />;
}

export function VoiceControls({ room }: { room: Room }) {
  const { t } = useTranslation();
  const webcamAsking = room.localStream.webcamStatus === 'requesting';
  return (
    <div className="qzn-voice-controls" role="toolbar" aria-label={t('groupVoice.controls', 'Contrôles du vocal')}>
      <Button variant={room.muted ? 'danger' : 'secondary'} leftIcon={room.muted ? <MicOff size={14} /> : <Mic size={14} />} onClick={room.toggleMute} aria-pressed={room.muted} data-testid="voice-mute">
        {room.muted ? t('groupVoice.unmute', 'Réactiver le micro') : t('groupVoice.mute', 'Couper le micro')}
      </Button>
      <Button variant={room.deafened ? 'danger' : 'secondary'} leftIcon={room.deafened ? <HeadphoneOff size={14} /> : <Headphones size={14} />} onClick={room.toggleDeaf} aria-pressed={room.deafened} data-testid="voice-deafen">
        {room.deafened ? t('groupVoice.undeafen', 'Réactiver le son') : t('groupVoice.deafen', 'Couper le son')}
      </Button>
      <Button variant="secondary" leftIcon={room.localStream.webcamTrack ? <CameraOff size={14} /> : <Camera size={14} />} onClick={() => void room.toggleWebcam()} disabled={webcamAsking} data-testid="voice-camera">
        {room.localStream.webcamTrack ? t('groupVoice.cameraOff', 'Arrêter la caméra') : t('groupVoice.cameraOn', 'Activer la caméra')}
      </Button>
      <Button variant="ghost" leftIcon={<LogOut size={14} />} onClick={() => void room.leave()} disabled={room.busy} data-testid="voice-leave">{t('groupVoice.leave', 'Quitter le salon')}</Button>
    </div>
  );
}

/** The remote voices: one hidden player each, mounted while inside. */
export function RoomAudio({ room }: { room: Room }) {
  if (!room.inChannel) return null;
  return <>{room.mesh.remotes.map((r) => <PeerAudio key={r.userId} remote={r} deafened={room.deafened} />)}</>;
}

export function VoiceRoomPanel({ room }: { room: Room }) {
  const { t } = useTranslation();
  if (!room.inChannel) {
    return (
      <section className="qzn-voice-room" data-testid="voice-room" data-in="false">
        <h4>{t('groupVoice.room', 'Salon « {{name}} »', { name: room.channelName })}</h4>
        <p>{t('groupVoice.joinToTalk', 'Rejoins le vocal pour discuter.')}</p>
        {room.presences && room.presences.length > 0 && <small data-testid="voice-present-count">{t('groupVoice.inRoom', '{{count}} dans le salon', { count: room.presences.length })}</small>}
        <MicGate room={room} />
        {room.error && <p className="qzn-voice-warn" role="alert" dir="auto">{room.error}</p>}
      </section>
    );
  }
  const others = (room.presences ?? []).filter((p) => p.userId !== room.myUserId);
  const byUser = new Map(room.mesh.remotes.map((r) => [r.userId, r]));
  return (
    <section className="qzn-voice-room" data-testid="voice-room" data-in="true">
      <h4>{t('groupVoice.room', 'Salon « {{name}} »', { name: room.channelName })} <small data-testid="voice-count">{t('groupVoice.participants', { count: others.length + 1, defaultValue_one: '{{count}} participant', defaultValue_other: '{{count}} participants' })}</small></h4>
      <ul className="qzn-voice-cards">
        <SelfCard room={room} />
        {others.map((p) => <PeerCard key={p.userId} room={room} presence={p} remote={byUser.get(p.userId)} quality={room.peerQuality[p.userId]} />)}
      </ul>
      {!others.length && <p className="qzn-voice-waiting">{t('groupVoice.waiting', "En attente d'autres participants…")}</p>}
      {room.shareError && <p className="qzn-voice-warn" role="alert" dir="auto">{room.shareError}</p>}
      <VoiceControls room={room} />
    </section>
  );
}
