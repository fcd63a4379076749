// "Ma chaîne" (the creator's page: counters and his lives, clips and VOD)
// and "Lecteur" (one list over all of them and the player).
import { Play } from 'lucide-react';
import type { ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { Avatar, Button, EmptyState, UserText } from '../../shell/kit';
import { formatSize } from '../recorder/logic';
import type { ChannelData } from './data';
import { ago, type Ago, type Clip, formatClock, formatCount, type PlayerItem } from './logic';

export function useAgoText() {
  const { t } = useTranslation();
  return (a: Ago) =>
    (a.key === 'now'
      ? t('streaming.videohub.ago.now', 'à l\'instant')
      : a.key === 'minutes'
        ? t('streaming.videohub.ago.minutes', 'il y a {{n}} min', { n: a.n })
        : a.key === 'hours'
          ? t('streaming.videohub.ago.hours', 'il y a {{n}} h', { n: a.n })
          : t('streaming.videohub.ago.days', 'il y a {{n}} j', { n: a.n }));
}

export const clipLabel = (c: Clip) => [c.kind, c.game].filter(Boolean).join(' · ');

function ListSection({ testId, title, empty, children }: { testId: string; title: string; empty: string; children: ReactNode[] }) {
  return (
    <section className="qzn-hub-panel" data-testid={testId}>
      <h3>{title}</h3>
      {children.length === 0 ? <p className="qzn-hub-muted">{empty}</p> : <ul className="qzn-hub-list">{children}</ul>}
    </section>
  );
}

function Line({ testId, id, title, detail, badge, onPlay }: { testId: string; id: string; title: string; detail: (string | null)[]; badge?: ReactNode; onPlay?: () => void }) {
  const { t } = useTranslation();
  return (
    <li data-testid={testId} data-id={id}>
      <span className="qzn-hub-grow">
        <UserText as="strong">{title}</UserText> <small className="qzn-hub-muted">{detail.filter(Boolean).join(' · ')}</small>
      </span>
      {badge}
      {onPlay && (
        <Button size="sm" variant="ghost" leftIcon={<Play size={14} />} onClick={onPlay}>
          {t('streaming.videohub.channel.play', 'Lire')}
        </Button>
      )}
    </li>
  );
}

export function ChannelTab({ name, avatar, data, onPlay }: { name: string; avatar: string | null; data: ChannelData; onPlay: (key: string) => void }) {
  const { t } = useTranslation();
  const agoText = useAgoText();
  const views = data.videos.reduce((s, v) => s + v.views, 0);
  const counters = [
    t('streaming.videohub.channel.livesCount', '{{count}} directs', { count: data.recordings.length }),
    t('streaming.videohub.channel.clipsCount', '{{count}} clips', { count: data.clips.length }),
    t('streaming.videohub.channel.vodsCount', '{{count}} VOD', { count: data.videos.length }),
    t('streaming.videohub.channel.views', '{{n}} vues', { n: formatCount(views) }),
  ].join(' · ');
  const empty = data.recordings.length === 0 && data.clips.length === 0 && data.videos.length === 0;
  return (
    <div className="qzn-vh-channel" data-testid="vh-channel">
      <div className="qzn-vh-banner" />
      <div className="qzn-hub-row qzn-vh-identity">
        <Avatar src={avatar} name={name} size="xl" />
        <div className="qzn-hub-grow">
          <h2 data-testid="vh-channel-name">{name}</h2>
          <p className="qzn-hub-muted" data-testid="vh-counters">{counters}</p>
        </div>
      </div>
      {empty ? (
        <EmptyState title={t('streaming.videohub.channel.emptyTitle', 'Ta chaîne est vide')} description={t('streaming.videohub.channel.emptyHint', 'Lance un direct depuis le Studio ou publie une VOD : tes contenus apparaîtront ici.')} />
      ) : (
        <>
          <ListSection testId="vh-lives" title={t('streaming.videohub.channel.livesTitle', 'Mes directs enregistrés')} empty={t('streaming.videohub.channel.noLives', 'Aucun direct enregistré.')}>
            {data.recordings.map((r) => (
              <Line
                key={r.id}
                testId="vh-live"
                id={r.id}
                title={r.title}
                detail={[r.game ?? t('streaming.videohub.channel.defaultGame', 'Qu3nzo'), formatSize(r.sizeBytes), formatClock(r.durationMs / 1000)]}
                badge={<span className={`qzn-vh-badge ${r.visibility}`}>{r.visibility === 'public' ? t('streaming.videohub.channel.public', 'Public') : t('streaming.videohub.channel.private', 'Privé')}</span>}
                onPlay={() => onPlay(`live:${r.id}`)}
              />
            ))}
          </ListSection>
          <ListSection testId="vh-clips" title={t('streaming.videohub.channel.clipsTitle', 'Mes clips')} empty={t('streaming.videohub.channel.noClips', 'Aucun clip validé. Découpe tes temps forts depuis le Studio.')}>
            {data.clips.map((c) => (
              <Line
                key={c.id}
                testId="vh-clip"
                id={c.id}
                title={clipLabel(c)}
                detail={[c.durationSec === null ? null : formatClock(c.durationSec), agoText(ago(c.createdAt)), c.approvalStatus === 'pending' ? t('streaming.videohub.channel.pending', 'en attente') : null]}
                onPlay={c.videoUrl ? () => onPlay(`clip:${c.id}`) : undefined}
              />
            ))}
          </ListSection>
          <ListSection testId="vh-vods" title={t('streaming.videohub.channel.vodsTitle', 'Mes VOD publiées')} empty={t('streaming.videohub.channel.noVods', 'Aucune VOD publiée.')}>
            {data.videos.map((v) => (
              <Line
                key={v.id}
                testId="vh-vod"
                id={v.id}
                title={v.title}
                detail={[t('streaming.videohub.channel.views', '{{n}} vues', { n: formatCount(v.views) }), t('streaming.videohub.channel.likes', '{{n}} j’aime', { n: formatCount(v.likes) }), agoText(ago(v.publishedAt))]}
                onPlay={() => onPlay(`vod:${v.id}`)}
              />
            ))}
          </ListSection>
        </>
      )}
    </div>
  );
}

const KIND_FR = { live: 'Direct', clip: 'Clip', vod: 'VOD' } as const;

export function PlayerTab({ items, selected, onSelect }: { items: PlayerItem[]; selected: string | null; onSelect: (key: string) => void }) {
  const { t } = useTranslation();
  const current = items.find((i) => i.key === selected) ?? null;
  if (items.length === 0) return <EmptyState title={t('streaming.videohub.player.empty', 'Aucune vidéo à lire')} />;
  return (
    <div className="qzn-hub-two" data-testid="vh-player">
      <ul className="qzn-hub-list" aria-label={t('streaming.videohub.player.list', 'Vidéos')}>
        {items.map((i) => (
          <li key={i.key} className={i.key === selected ? 'active' : ''} data-testid="vh-player-item" data-key={i.key}>
            <button type="button" className="qzn-vh-pick" aria-pressed={i.key === selected} onClick={() => onSelect(i.key)}>
              <span className={`qzn-vh-kind ${i.kind}`}>{t(`streaming.videohub.kinds.${i.kind}`, KIND_FR[i.kind])}</span>
              <UserText className="qzn-hub-grow">{i.title}</UserText>
            </button>
          </li>
        ))}
      </ul>
      <div className="qzn-hub-player">
        {current && (
          <>
            {/* A fresh element per item, so the previous one stops at once. */}
            <video key={current.key} data-testid="vh-video" src={current.src} controls autoPlay muted playsInline />
            <p>
              <UserText as="strong">{current.title}</UserText>
            </p>
          </>
        )}
      </div>
    </div>
  );
}
