// The group's Streams section: who broadcasts in which channel, read now and
// every 5 s; joining one opens its channel.
import { useCallback, useEffect, useState } from 'react';
import { Radio } from 'lucide-react';
import { Avatar, Button, EmptyState, LivePill, resolveAvatarUrl } from '../../shell/kit';
import { useGroupsStore } from '../stores/groups';
import { streamsApi } from './api';
import { readStreams, streamsByChannel, type StreamChannel } from './logic';
import './voice.css';
import { useTranslation } from 'react-i18next';
import { useScreenShown } from '../../shell/screenShown';

export const STREAMS_MS = 5_000;

export function StreamsTab({ groupId, onOpenChannels }: { groupId: string; onOpenChannels(): void }) {
  const { t } = useTranslation();
  const [channels, setChannels] = useState<StreamChannel[] | null>(null);
  const [failed, setFailed] = useState(false);
  const load = useCallback(async () => {
    try {
      const rows = readStreams(await streamsApi.list(groupId));
      setChannels(streamsByChannel(rows));
      setFailed(false);
    } catch {
      setFailed(true);
    }
  }, [groupId]);
  const shown = useScreenShown();
  useEffect(() => {
    if (!shown) return;
    let live = true;
    let running = false;
    const tick = async () => {
      if (running || !live) return;
      running = true;
      await load();
      running = false;
    };
    void tick();
    const timer = setInterval(tick, STREAMS_MS);
    return () => {
      live = false;
      clearInterval(timer);
    };
  }, [load, shown]);

  if (failed && !channels) return <EmptyState title={t('groupVoice.streams.unavailable', 'Streams indisponibles')} />;
  if (!channels) return <p>{t('groupVoice.streams.loading', 'Chargement…')}</p>;
  if (!channels.length) return <EmptyState icon={<Radio size={20} />} title={t('groupVoice.streams.none', 'Aucun stream en cours')} />;
  const watch = (channelId: string) => {
    useGroupsStore.getState().actions.setActiveChannel(channelId);
    onOpenChannels();
  };
  return (
    <ul className="qzn-streams" data-testid="group-streams">
      {channels.map((c) => (
        <li key={c.channelId} className="qzn-streams-channel" data-testid="group-stream-channel" data-channel-id={c.channelId}>
          <header>
            <strong><bdi>#{c.channelName}</bdi></strong> <LivePill />
          </header>
          <ul>
            {c.streams.map((s) => {
              const src = resolveAvatarUrl(s.avatar);
              return (
                <li key={s.userId}>
                  {src ? <Avatar src={src} name={s.pseudo} size="sm" /> : <Avatar name={s.pseudo} size="sm" />}
                  <bdi>{s.pseudo}</bdi>
                  {s.withWebcam && <small>{t('groupVoice.streams.withWebcam', '· webcam')}</small>}
                </li>
              );
            })}
          </ul>
          <Button size="sm" onClick={() => watch(c.channelId)} data-testid="group-stream-watch">{t('groupVoice.streams.watch', 'Rejoindre pour regarder')}</Button>
        </li>
      ))}
    </ul>
  );
}
