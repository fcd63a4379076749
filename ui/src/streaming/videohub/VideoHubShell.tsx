// The video hub ("Bibliothèque"): the creator's channel built from his
// recorded lives, clips and published videos, a player over all of them,
// his private recordings, and the upload wizard with its (simulated)
// encoding queue.
import { RefreshCw } from 'lucide-react';
import { useEffect, useMemo, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Button, Tabs } from '../../shell/kit';
import { useAuthStore } from '../../shell/stores/auth';
import { serverRecordings } from '../api';
import { ChannelTab, clipLabel, PlayerTab } from './ChannelViews';
import { useChannelData } from './data';
import { channelName, keepSelection, playerItems } from './logic';
import { isActive } from './queue';
import { RecordingsTab } from './RecordingsTab';
import { useVideoUploadsStore } from './stores';
import { QueueTab, UploadWizard, useUploadTicker } from './UploadViews';
import './videohub.css';

const TABS = ['channel', 'player', 'recordings', 'upload', 'queue'] as const;
type Tab = (typeof TABS)[number];
const TAB_FR: Record<Tab, string> = { channel: 'Ma chaîne', player: 'Lecteur', recordings: 'Mes enregistrements', upload: 'Upload', queue: "Files d'attente" };

export function VideoHubShell() {
  const { t } = useTranslation();
  const user = useAuthStore((s) => s.user);
  const userId = user?.id ?? null;
  const { data, loading, reload } = useChannelData(userId);
  const [tab, setTab] = useState<Tab>('channel');
  const [selected, setSelected] = useState<string | null>(null);
  const activeJobs = useVideoUploadsStore((s) => s.jobs.filter(isActive).length);
  useUploadTicker();

  const items = useMemo(
    () => playerItems({ recordings: data.recordings, clips: data.clips, videos: data.videos, fileUrl: (id) => serverRecordings.fileUrl(id, userId ?? ''), clipTitle: clipLabel }),
    [data, userId],
  );
  const current = keepSelection(items, selected);
  useEffect(() => {
    if (current !== selected) setSelected(current);
  }, [current, selected]);

  const play = (key: string) => {
    setSelected(key);
    setTab('player');
  };
  const name = channelName(user?.nickname, user?.displayName) ?? t('streaming.videohub.channel.defaultName', 'Ma chaîne');

  return (
    <div className="qzn-vh" data-testid="video-hub" data-tab={tab} data-loading={loading ? 'true' : 'false'}>
      <header className="qzn-hub-row">
        <div className="qzn-hub-grow">
          <h2>{t('streaming.videohub.title', 'Video Hub')}</h2>
          <p className="qzn-hub-muted">{t('streaming.videohub.subtitle', 'Chaînes · Upload · Encoding multi-bitrate')}</p>
        </div>
        <Button variant="secondary" size="sm" leftIcon={<RefreshCw size={14} />} loading={loading} onClick={() => void reload()} data-testid="vh-refresh">
          {t('streaming.videohub.refresh', 'Rafraîchir')}
        </Button>
      </header>
      <Tabs
        ariaLabel={t('streaming.videohub.tabsLabel', 'Onglets du Video Hub')}
        items={TABS.map((k) => ({ value: k, label: t(`streaming.videohub.tabs.${k}`, TAB_FR[k]), count: k === 'queue' && activeJobs > 0 ? activeJobs : undefined }))}
        value={tab}
        onChange={(v) => setTab(v as Tab)}
      />
      {data.errors.length > 0 && (
        <p className="qzn-vh-error" role="alert" data-testid="vh-load-error">
          {t('streaming.videohub.loadFailed', 'Chargement incomplet : {{error}}', { error: data.errors.join(' · ') })}
        </p>
      )}
      {tab === 'channel' && <ChannelTab name={name} avatar={null} data={data} onPlay={play} />}
      {tab === 'player' && <PlayerTab items={items} selected={current} onSelect={setSelected} />}
      {tab === 'recordings' && <RecordingsTab recordings={data.recordings} published={data.videos} onChanged={reload} onPlay={play} />}
      {tab === 'upload' && <UploadWizard onQueued={() => setTab('queue')} />}
      {tab === 'queue' && <QueueTab />}
    </div>
  );
}

export default VideoHubShell;
