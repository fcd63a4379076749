// The stream surface of a voice channel: the screen and camera shared through
// the room's connection, their announcement in the group's Streams section,
// and the live tiles of everyone who shows video.
import { useEffect, useRef, useState } from 'react';
import { Camera, CameraOff, MonitorUp, MonitorX } from 'lucide-react';
import { Button } from '../../shell/kit';
import { streamsApi } from './api';
import { REPUBLISH_MS } from './logic';
import type { VoiceRoom } from './useVoiceRoom';
import { VideoTile } from './VoiceRoom';
import { useTranslation } from 'react-i18next';

/** Announces the caller's broadcast while `live`, again for a long one, and
 *  withdraws it when it stops or the surface goes. */
function usePublication(groupId: string, channelId: string, live: boolean, withWebcam: boolean) {
  const published = useRef(false);
  useEffect(() => {
    if (!live) {
      if (published.current) {
        published.current = false;
        streamsApi.unpublish(channelId).catch(() => undefined);
      }
      return;
    }
    const publish = () =>
      streamsApi.publish(groupId, channelId, withWebcam).then(
        () => (published.current = true),
        () => undefined,
      );
    published.current = true;
    void publish();
    const timer = setInterval(publish, REPUBLISH_MS);
    return () => clearInterval(timer);
  }, [groupId, channelId, live, withWebcam]);
  useEffect(
    () => () => {
      if (published.current) streamsApi.unpublish(channelId).catch(() => undefined);
    },
    [channelId],
  );
}

export function StreamSurface({ groupId, room }: { groupId: string; room: VoiceRoom }) {
  const { t } = useTranslation();
  const [publishOn, setPublishOn] = useState(true);
  const { screenTrack, webcamTrack } = room.localStream;
  const sharing = room.inChannel && (!!screenTrack || !!webcamTrack);
  usePublication(groupId, room.channelId, sharing && publishOn, !!webcamTrack);

  if (!room.inChannel) {
    return (
      <section className="qzn-voice-stream" data-testid="voice-stream" data-in="false">
        <p>{t('groupVoice.stream.intro', 'Partage ton écran ou ta caméra avec le salon.')}</p>
        <Button onClick={() => void room.join()} loading={room.busy} data-testid="stream-join">{t('groupVoice.join', 'Rejoindre le vocal')}</Button>
      </section>
    );
  }
  const others = (room.presences ?? []).filter((p) => p.userId !== room.myUserId);
  const byUser = new Map(room.mesh.remotes.map((r) => [r.userId, r]));
  const remoteTiles = others.flatMap((p) => {
    const r = byUser.get(p.userId);
    return r?.hasVideo ? [{ userId: p.userId, label: p.pseudo || t('groupVoice.stream.user', 'User {{id}}', { id: p.userId }), stream: r.stream }] : [];
  });
  return (
    <section className="qzn-voice-stream" data-testid="voice-stream" data-in="true">
      <div className="qzn-voice-controls">
        <Button variant="secondary" leftIcon={screenTrack ? <MonitorX size={14} /> : <MonitorUp size={14} />} onClick={() => void room.toggleScreen()} data-testid="stream-screen">
          {screenTrack ? t('groupVoice.stream.screenOff', "Arrêter le partage d'écran") : t('groupVoice.stream.screenOn', "Partager l'écran")}
        </Button>
        <Button variant="secondary" leftIcon={webcamTrack ? <CameraOff size={14} /> : <Camera size={14} />} onClick={() => void room.toggleWebcam()} disabled={room.localStream.webcamStatus === 'requesting'} data-testid="stream-camera">
          {webcamTrack ? t('groupVoice.cameraOff', 'Arrêter la caméra') : t('groupVoice.cameraOn', 'Activer la caméra')}
        </Button>
        <label className="qzn-voice-switch">
          <input type="checkbox" checked={publishOn} onChange={(e) => setPublishOn(e.target.checked)} data-testid="stream-publish" />
          {t('groupVoice.stream.publish', 'Publier sur le Stream du groupe')}
        </label>
      </div>
      {room.shareError && <p className="qzn-voice-warn" role="alert" dir="auto">{room.shareError}</p>}
      <div className="qzn-voice-tiles" data-testid="stream-tiles">
        {screenTrack ? (
          <div className="qzn-voice-own">
            <VideoTile track={screenTrack} label={t('groupVoice.stream.yourScreen', 'Ton écran')} />
            {webcamTrack && <VideoTile track={webcamTrack} label={t('groupVoice.webcam', 'Webcam')} className="pip" />}
          </div>
        ) : webcamTrack ? <VideoTile track={webcamTrack} label={t('groupVoice.webcam', 'Webcam')} /> : null}
        {remoteTiles.map((tile) => (
          <div key={tile.userId} data-testid="stream-remote" data-user-id={tile.userId}>
            <VideoTile stream={tile.stream} label={tile.label} />
          </div>
        ))}
        {!screenTrack && !webcamTrack && !remoteTiles.length && <p className="qzn-voice-waiting">{t('groupVoice.stream.nobody', "Personne ne partage pour l'instant.")}</p>}
      </div>
    </section>
  );
}
