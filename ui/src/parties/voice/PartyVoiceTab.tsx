// The voice tab of a party channel: joining, one card per participant (the
// caller first) with the speaking ring, the state text and, for the others, a
// volume slider; mute, deafen, screen, camera and leaving.
import { useEffect, useMemo } from 'react';
import { useTranslation } from 'react-i18next';
import { Camera, CameraOff, Headphones, HeadphoneOff, Mic, MicOff, MonitorUp } from 'lucide-react';
import { LogOut } from '../../shell/kit/dirIcons';
import { VideoTile } from '../../groups/voice/VoiceRoom';
import type { Presence } from '../../groups';
import { Avatar, Button, EmptyState, resolveAvatarUrl } from '../../shell/kit';
import { useSpeaking } from '../../shell/voice/speaking';
import type { Remote } from '../../shell/voice/mesh';
import { useFriendsStore, STATUS_INFO, usePresenceStore } from '../../social';
import { presenceDot, type Party } from '../logic';
import { gainToPercent, percentToGain, voiceCardLabel, voiceCardState, type VoiceChannel } from './logic';
import { usePartyVoiceContext } from './PartyVoiceHost';
import type { PartyVoice } from './usePartyVoice';
import { useVoiceUserGain, useVoiceUserVolumeStore } from './volumes';
import './voice.css';

/** The avatar with its presence dot: my own status for me, the friends' live presence for others. */
function CardAvatar({ userId, self, name, url }: { userId: string; self: boolean; name: string; url: string | null }) {
  const live = useFriendsStore((st) => st.presence[userId]);
  const mine = usePresenceStore((st) => st.status);
  const dot = self ? STATUS_INFO[mine]?.avatar ?? 'online' : presenceDot(live);
  const src = resolveAvatarUrl(url);
  return src ? <Avatar src={src} name={name} status={dot} /> : <Avatar name={name} status={dot} />;
}

function SelfCard({ voice }: { voice: PartyVoice }) {
  const me = voice.presences?.find((p) => p.userId === voice.myUserId);
  const { t } = useTranslation();
  const track = voice.mesh.localAudioTrack;
  const stream = useMemo(() => (track ? new MediaStream([track]) : null), [track]);
  const speaking = useSpeaking(stream, { enabled: !voice.muted && !voice.deafened }) && !voice.muted && !voice.deafened;
  const { setSpeaking } = voice;
  useEffect(() => setSpeaking(voice.myUserId, speaking), [speaking, voice.myUserId, setSpeaking]);
  const name = me?.pseudo ?? t('groupVoice.me', 'Moi');
  return (
    <li className={`qzn-pvc-card self${speaking ? ' speaking' : ''}`} data-testid="party-voice-card" data-user-id={voice.myUserId} data-state={voiceCardState(voice, speaking)}>
      {voice.capture.webcamTrack ? <VideoTile track={voice.capture.webcamTrack} label={t('parties.voiceTab.camera', 'Caméra')} /> : <CardAvatar userId={voice.myUserId} self name={name} url={me?.avatarUrl ?? null} />}
      <strong><bdi>{name}</bdi> <small className="qzn-pvc-tag">{t('groupVoice.you', 'toi')}</small></strong>
      <small className="qzn-pvc-state">{voiceCardLabel(voice, speaking)}</small>
    </li>
  );
}

function PeerCard({ voice, presence, remote }: { voice: PartyVoice; presence: Presence; remote: Remote | undefined }) {
  const raw = useSpeaking(remote?.stream ?? null, { enabled: !presence.muted && !presence.deafened });
  const { t } = useTranslation();
  const speaking = raw && !presence.muted && !presence.deafened;
  const { setSpeaking } = voice;
  useEffect(() => setSpeaking(presence.userId, speaking), [speaking, presence.userId, setSpeaking]);
  const gain = useVoiceUserGain(presence.userId);
  const video = remote?.hasVideo ? remote.webcamTrack : null;
  const percent = gainToPercent(gain);
  return (
    <li className={`qzn-pvc-card${speaking ? ' speaking' : ''}`} data-testid="party-voice-card" data-user-id={presence.userId} data-state={voiceCardState(presence, speaking)}
      data-connection={voice.mesh.peerStates[presence.userId] ?? 'new'}>
      {video ? <VideoTile track={video} label={presence.pseudo} /> : <CardAvatar userId={presence.userId} self={false} name={presence.pseudo} url={presence.avatarUrl} />}
      <strong>{presence.pseudo}</strong>
      <small className="qzn-pvc-state">{voiceCardLabel(presence, speaking)}</small>
      <label className="qzn-pvc-volume">
        <span>{t('parties.voiceTab.volume', 'Volume {{percent}} %', { percent })}</span>
        <input type="range" min={0} max={200} step={5} value={percent} aria-label={t('parties.voiceTab.volumeOf', 'Volume de {{pseudo}}', { pseudo: presence.pseudo })} data-testid="party-voice-volume"
          onChange={(e) => useVoiceUserVolumeStore.getState().actions.set(presence.userId, percentToGain(Number(e.target.value)))} />
      </label>
    </li>
  );
}

export function PartyVoiceControls({ voice }: { voice: PartyVoice }) {
  const { t } = useTranslation();
  return (
    <div className="qzn-pvc-controls" role="toolbar" aria-label={t('parties.voiceTab.controls', 'Contrôles du vocal')}>
      <Button variant={voice.muted ? 'danger' : 'secondary'} leftIcon={voice.muted ? <MicOff size={14} /> : <Mic size={14} />} onClick={voice.toggleMute} aria-pressed={voice.muted} data-testid="party-voice-mute">
        {voice.muted ? t('parties.voiceTab.unmute', 'Réactiver le micro') : t('parties.voiceTab.mute', 'Couper le micro')}
      </Button>
      <Button variant={voice.deafened ? 'danger' : 'secondary'} leftIcon={voice.deafened ? <HeadphoneOff size={14} /> : <Headphones size={14} />} onClick={voice.toggleDeaf} aria-pressed={voice.deafened} data-testid="party-voice-deafen">
        {voice.deafened ? t('parties.voiceTab.undeafen', 'Réactiver le son') : t('parties.voiceTab.deafen', 'Sourdine')}
      </Button>
      <Button variant="secondary" leftIcon={<MonitorUp size={14} />} onClick={() => void voice.toggleScreen()} aria-pressed={!!voice.capture.screenTrack} data-testid="party-voice-screen">
        {voice.capture.screenTrack ? t('parties.voiceTab.stopScreen', "Arrêter l'écran") : t('parties.voiceTab.shareScreen', "Partager l'écran")}
      </Button>
      <Button variant="secondary" leftIcon={voice.capture.webcamTrack ? <CameraOff size={14} /> : <Camera size={14} />} onClick={() => void voice.toggleWebcam()} aria-pressed={!!voice.capture.webcamTrack} data-testid="party-voice-camera">
        {voice.capture.webcamTrack ? t('parties.voiceTab.stopCamera', 'Arrêter la caméra') : t('parties.voiceTab.camera', 'Caméra')}
      </Button>
      <Button variant="ghost" leftIcon={<LogOut size={14} />} onClick={() => void voice.leave()} disabled={voice.busy} data-testid="party-voice-leave">{t('parties.voiceTab.leave', 'Quitter')}</Button>
    </div>
  );
}

export function JoinVoice({ voice }: { voice: PartyVoice }) {
  const { t } = useTranslation();
  return (
    <Button onClick={() => void voice.join()} loading={voice.busy} disabled={voice.busy || !voice.caps.canVoice} data-testid="party-voice-join">{t('parties.voiceTab.join', 'Rejoindre le vocal')}</Button>
  );
}

export function PartyVoiceTab({ channel }: { party: Party; channel: VoiceChannel }) {
  const voice = usePartyVoiceContext();
  const { t } = useTranslation();
  if (!voice || voice.channel.id !== channel.id) return <EmptyState title={t('parties.voiceTab.unavailable', 'Vocal indisponible.')} />;
  if (!voice.caps.canVoice) return <EmptyState title={t('parties.voiceTab.notAllowed', 'Vocal non autorisé dans ce salon')} />;
  const others = (voice.presences ?? []).filter((p) => p.userId !== voice.myUserId);
  const byUser = new Map(voice.mesh.remotes.map((r) => [r.userId, r]));
  return (
    <section className="qzn-pvc" data-testid="party-voice-tab" data-in={voice.inChannel}>
      {!voice.inChannel ? (
        <>
          {others.length ? (
            <ul className="qzn-pvc-cards">
              {others.map((p) => (
                <li key={p.userId} className="qzn-pvc-card" data-testid="party-voice-card" data-user-id={p.userId} data-state={voiceCardState(p, false)}>
                  <CardAvatar userId={p.userId} self={false} name={p.pseudo} url={p.avatarUrl} />
                  <strong>{p.pseudo}</strong>
                  <small className="qzn-pvc-state">{voiceCardLabel(p, false)}</small>
                </li>
              ))}
            </ul>
          ) : (
            <p className="qzn-pvc-empty">{t('parties.voiceTab.empty', 'Personne dans ce vocal — rejoins pour démarrer.')}</p>
          )}
          <JoinVoice voice={voice} />
        </>
      ) : (
        <>
          <ul className="qzn-pvc-cards">
            <SelfCard voice={voice} />
            {others.map((p) => <PeerCard key={p.userId} voice={voice} presence={p} remote={byUser.get(p.userId)} />)}
          </ul>
          {!voice.mesh.localReady && !voice.mesh.micError && <p className="qzn-pvc-note">{t('parties.voiceTab.micInit', 'Initialisation du micro…')}</p>}
          {voice.mesh.micError && <p className="qzn-pvc-warn" role="alert">{t('parties.voiceTab.micError', 'Micro indisponible : {{error}}', { error: voice.mesh.micError })}</p>}
          {voice.shareError && <p className="qzn-pvc-warn" role="alert">{t('parties.voiceTab.shareError', 'Partage refusé : {{error}}', { error: voice.shareError })}</p>}
          <PartyVoiceControls voice={voice} />
        </>
      )}
      {voice.error && <p className="qzn-pvc-warn" role="alert">{voice.error}</p>}
    </section>
  );
}
