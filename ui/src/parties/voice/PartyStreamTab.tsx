// The stream tab of a party channel: my share (the screen, with my camera as
// picture-in-picture when both run) and every remote with video, each tile
// able to go full screen. Outside the voice channel, an invitation to join.
import { useRef } from 'react';
import { Maximize2 } from 'lucide-react';
import { VideoTile } from '../../groups/voice/VoiceRoom';
import { Button, EmptyState, IconButton } from '../../shell/kit';
import type { Party } from '../logic';
import { RemoteCapture } from '../remote';
import { streamTitle, type VoiceChannel } from './logic';
import { usePartyVoiceContext } from './PartyVoiceHost';
import { JoinVoice, PartyVoiceControls } from './PartyVoiceTab';
import { Slot } from '../../shell/slots';
import './voice.css';
import { useTranslation } from 'react-i18next';

declare module '../../shell/slots' {
  interface SlotProps {
    /** A block of a party's stream tab beside the live share (the media
     *  area's local recording). */
    partyStreamTab: Record<string, never>;
  }
}

function Tile({ children, label, testId, userId }: { children: React.ReactNode; label: string; testId: string; userId: string }) {
  const { t } = useTranslation();
  const box = useRef<HTMLDivElement>(null);
  return (
    <div ref={box} className="qzn-pst-tile" data-testid={testId} data-user-id={userId}>
      {children}
      <IconButton label={t('partyStream.fullScreen', 'Plein écran — {{name}}', { name: label })} variant="ghost" className="qzn-pst-full" onClick={() => void box.current?.requestFullscreen?.().catch(() => undefined)}>
        <Maximize2 size={14} />
      </IconButton>
    </div>
  );
}

export function PartyStreamTab({ party, channel }: { party: Party; channel: VoiceChannel }) {
  const { t } = useTranslation();
  const voice = usePartyVoiceContext();
  if (!voice || voice.channel.id !== channel.id) return <EmptyState title={t('partyStream.unavailable', 'Stream indisponible.')} />;
  if (!voice.caps.canStream && party.partyType !== 'share') return <EmptyState title={t('partyStream.forbidden', 'Diffusion non autorisée dans ce salon')} />;
  const screen = voice.capture.screenTrack;
  const camera = voice.capture.webcamTrack;
  const remotes = voice.mesh.remotes.filter((r) => r.hasVideo);
  const pseudo = (id: string) => voice.presences?.find((p) => p.userId === id)?.pseudo ?? t('groupVoice.stream.user', 'User {{id}}', { id });
  return (
    <section className="qzn-pst" data-testid="party-stream-tab">
      <h4>{streamTitle({ mayStream: voice.mayStream, screen: !!screen, camera: !!camera, channel: channel.name })}</h4>
      {!voice.mayStream && party.partyType === 'share' && (
        <p className="qzn-pvc-note">{t('partyStream.shareOnly', 'Cette partie est de type Partage écran : seul le créateur diffuse. Tu reçois son flux et son audio en direct.')}</p>
      )}
      {!voice.inChannel ? (
        <div className="qzn-pst-out">
          <p>{t('partyStream.joinFirst', 'Tu dois rejoindre le vocal du salon pour que les autres reçoivent ton partage et ta voix.')}</p>
          <JoinVoice voice={voice} />
        </div>
      ) : (
        <>
          <div className="qzn-pst-tiles">
            {(screen || camera) && (
              <Tile label={t('partyStream.mine', 'Mon partage')} testId="party-stream-mine" userId={voice.myUserId}>
                <VideoTile track={screen ?? camera} label={screen ? t('partyStream.myScreen', 'Mon écran') : t('partyStream.myCamera', 'Ma caméra')} />
                {screen && camera && <VideoTile track={camera} label={t('partyStream.myCamera', 'Ma caméra')} className="qzn-pst-pip" />}
              </Tile>
            )}
            {remotes.map((r) => (
              <Tile key={r.userId} label={pseudo(r.userId)} testId="party-stream-remote" userId={r.userId}>
                <VideoTile track={r.screenTrack ?? r.webcamTrack} label={pseudo(r.userId)} />
                {r.screenTrack && r.webcamTrack && <VideoTile track={r.webcamTrack} label={t('partyStream.theirCamera', '{{name}} — caméra', { name: pseudo(r.userId) })} className="qzn-pst-pip" />}
                {party.partyType === 'share' && r.userId === party.hostUserId && <RemoteCapture />}
              </Tile>
            ))}
          </div>
          {!screen && !camera && !remotes.length && <p className="qzn-pvc-empty">{t('partyStream.none', 'Aucun partage en cours.')}</p>}
          {voice.shareError && <p className="qzn-pvc-warn" role="alert">{t('partyStream.shareError', 'Partage refusé : {{error}}', { error: voice.shareError })}</p>}
          {voice.mayStream ? <PartyVoiceControls voice={voice} /> : <Button variant="ghost" onClick={() => void voice.leave()} data-testid="party-voice-leave">{t('partyStream.leave', 'Quitter')}</Button>}
        </>
      )}
      {voice.mayStream && <Slot name="partyStreamTab" id="recording" props={{}} />}
    </section>
  );
}
