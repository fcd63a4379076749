// The 24/7 TV channels: the list, the player of one channel (the programme
// loops on the clock) and the manager of the user's own channels.
import { Download, QrCode, Trash2 } from 'lucide-react';
import { ArrowLeft } from '../../shell/kit/dirIcons';
import { useCallback, useEffect, useMemo, useRef, useState, type FormEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { errorText, isNotAvailable } from '../../shell/bridge';
import { Button, EmptyState, Input, ReadFailure, Spinner, UserText } from '../../shell/kit';
import { askConfirmation } from '../../shell/confirm';
import { useAuthStore } from '../../shell/stores/auth';
import { showToast } from '../../shell/toasts';
import { useReloadStamp, useReloadWhenBack } from '../../shell/usePolling';
import { useTier } from '../../accounts';
import { unlessOffered } from '../../social/api';
import { tvChannels, videoReads } from '../api';
import { EntityQrDialog } from '../../social/journals/QrCodes';
import { HubCard } from './Card';
import {
  formatDuration, programmeLimit, type Source, sourceBlock, sourceFromClip, slotRemainingMs, sourceFromVideo, startOffset, type TvChannel,
  tvChannelFromRow,
} from './logic';
import type { TvChannelItem, TvNowPlaying } from '../../generated/streaming.records';

const TITLE_MAX = 120;
const DESCRIPTION_MAX = 240;

const danger = (title: string, e: unknown) => showToast({ variant: 'danger', title, description: errorText(e) });

function useChannels() {
  const [channels, setChannels] = useState<TvChannel[] | null>(null);
  // Why the channels could not be read: those shown stay, and they are read
  // again once calls answer again.
  const [failure, setFailure] = useState<string | null>(null);
  const reload = useCallback(async () => {
    try {
      const rows = await videoReads.tvChannels();
      setChannels(rows.map(tvChannelFromRow));
      setFailure(null);
    } catch (e) {
      // A client without TV channels has none to show.
      if (isNotAvailable(e)) {
        setChannels([]);
        setFailure(null);
      } else setFailure(errorText(e));
    }
  }, []);
  useEffect(() => {
    void reload();
  }, [reload]);
  useReloadWhenBack(reload, failure !== null);
  return { channels, reload, failure };
}

function ChannelCard({ channel, onOpen }: { channel: TvChannel; onOpen: (c: TvChannel) => void }) {
  const { t } = useTranslation();
  return (
    <HubCard
      testId="tv-card"
      data={{ 'channel-id': channel.id }}
      thumbnail={channel.coverUrl}
      badge={t('streaming.hub.tv.badge', '24/7')}
      badgeTone="tv"
      count={channel.clipCount > 0 ? (channel.clipCount > 1 ? t('streaming.hub.tv.counts.clipsMany', '{{n}} temps forts', { n: channel.clipCount }) : t('streaming.hub.tv.counts.clipsFew', '{{n}} temps fort', { n: channel.clipCount })) : undefined}
      lines={[channel.title, t('streaming.hub.tv.by', 'par {{name}}', { name: channel.ownerUsername }), `${(channel.itemCount > 1 ? t('streaming.hub.tv.counts.itemsMany', '{{n}} éléments', { n: channel.itemCount }) : t('streaming.hub.tv.counts.itemsFew', '{{n}} élément', { n: channel.itemCount }))} · ${formatDuration(channel.totalDurationSec)}`]}
      onOpen={() => onOpen(channel)}
    />
  );
}

/** What is on air, as `tv_channel_now_playing` answers it. */
type NowPlaying = TvNowPlaying;

/** Goes back on Escape, unless a dialog took the key or it was pressed in a
 *  field (whose text would be lost). */
function useEscapeBack(onBack: () => void) {
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.key !== 'Escape' || e.defaultPrevented || document.querySelector('[role="dialog"]')) return;
      const target = e.target instanceof HTMLElement ? e.target : null;
      if (target && (target.isContentEditable || ['INPUT', 'TEXTAREA', 'SELECT'].includes(target.tagName))) return;
      onBack();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [onBack]);
}

function TvPlayer({ channel, onBack }: { channel: TvChannel; onBack: () => void }) {
  const { t } = useTranslation();
  const [now, setNow] = useState<NowPlaying | null>(null);
  const [round, setRound] = useState(0);
  // The wall-clock time of the last answer, shown on the player so viewers
  // can be compared.
  const [answeredAt, setAnsweredAt] = useState(0);
  const [failed, setFailed] = useState<string | null>(null);
  const [qrOpen, setQrOpen] = useState(false);
  const ownId = useAuthStore((st) => st.user?.id ?? null);
  const video = useRef<HTMLVideoElement | null>(null);
  const seeked = useRef(false);
  // When the answer came: the video starts at the offset it gave plus the
  // time the page then took to load the file, so every viewer sees the same
  // moment of the loop.
  const fetchedAt = useRef(0);
  const alive = useRef(true);
  useEscapeBack(onBack);
  const load = useCallback(async () => {
    try {
      const v: NowPlaying | null = await tvChannels.nowPlaying(channel.id);
      if (!alive.current) return;
      if (!v?.current?.video_url) throw new Error(t('streaming.hub.tv.playFailedHint', 'Ajoute des vidéos à cette chaîne depuis « Créer / gérer ma chaîne ».'));
      seeked.current = false;
      fetchedAt.current = performance.now();
      setNow(v);
      setRound((r) => r + 1);
      setAnsweredAt(Date.now());
      setFailed(null);
    } catch (e) {
      if (alive.current) setFailed(errorText(e));
    }
  }, [channel.id, t]);
  useEffect(() => {
    alive.current = true;
    void load();
    return () => {
      alive.current = false;
    };
  }, [load]);
  // The loop moves on when the item's slot ends, whatever the file does: a
  // file longer than its slot is cut there, a shorter one holds its last
  // picture until then, so every viewer changes item at the same moment.
  const slotLeftMs = now ? slotRemainingMs(now.current?.duration_sec, now.offset_sec) : null;
  useEffect(() => {
    if (slotLeftMs === null) return;
    const timer = setTimeout(() => void load(), Math.max(0, slotLeftMs - (performance.now() - fetchedAt.current)));
    return () => clearTimeout(timer);
  }, [round, slotLeftMs, load]);
  const next = now?.next;
  return (
    <section className="qzn-hub-panel qzn-hub-player" data-testid="tv-player" data-channel-id={channel.id} data-item-id={now?.current?.id ?? ''} data-item-index={now?.item_index ?? ''} data-offset-sec={now?.offset_sec ?? ''} data-answered-at={answeredAt}>
      <div className="qzn-hub-row">
        <Button variant="ghost" size="sm" leftIcon={<ArrowLeft size={14} />} onClick={onBack}>
          {t('streaming.hub.tv.back', 'Retour aux chaînes')}
        </Button>
        <UserText as="h3" className="qzn-hub-grow">{channel.title}</UserText>
        <span className="qzn-hub-badge tv">{t('streaming.hub.tv.badge', '24/7')}</span>
        <Button variant="ghost" size="sm" leftIcon={<QrCode size={14} />} onClick={() => setQrOpen(true)} data-testid="tv-qr">{t('streaming.hub.tv.qr', 'QR')}</Button>
        <EntityQrDialog open={qrOpen} onClose={() => setQrOpen(false)} entityType="tv_channel" entityId={channel.id} title={channel.title} canManage={ownId !== null && ownId === channel.ownerId} />
      </div>
      {failed ? (
        <EmptyState title={t('streaming.hub.tv.playFailed', 'Lecture impossible')} description={t('streaming.hub.tv.playFailedHint', 'Ajoute des vidéos à cette chaîne depuis « Créer / gérer ma chaîne ».')} hint={failed} />
      ) : !now ? (
        <Spinner />
      ) : (
        <>
          <video
            key={round}
            ref={video}
            src={now.current?.video_url}
            controls
            autoPlay
            playsInline
            data-testid="tv-video"
            onLoadedMetadata={() => {
              if (!seeked.current && video.current) {
                seeked.current = true;
                video.current.currentTime = startOffset(now.offset_sec, (performance.now() - fetchedAt.current) / 1000, video.current.duration);
              }
            }}
            onEnded={() => {
              // Without a slot length the end of the file is the end of the item.
              if (slotLeftMs === null) void load();
            }}
          />
          <p>
            {t('streaming.hub.tv.nowPlaying', 'En cours : {{title}}', { title: now.current?.title ?? '' })}
            {next && (
              <span className="qzn-hub-muted">
                {' · '}
                {next.source_kind === 'clip' ? t('streaming.hub.tv.soonClip', 'Bientôt un temps fort : {{title}}', { title: next.title }) : t('streaming.hub.tv.next', 'Ensuite : {{title}}', { title: next.title })}
              </span>
            )}
          </p>
        </>
      )}
    </section>
  );
}

function SourceRow({ src, block, onAdd }: { src: Source; block: ReturnType<typeof sourceBlock>; onAdd: (s: Source) => void }) {
  const { t } = useTranslation();
  return (
    <li data-testid="tv-source" data-kind={src.kind} data-blocked={block ?? ''}>
      <UserText className="qzn-hub-grow">{src.title || src.id}</UserText>
      {src.kind === 'clip' && src.approval === 'rejected' && <span className="qzn-hub-muted">{t('streaming.hub.tv.rejected', 'Rejeté')}</span>}
      {src.kind === 'clip' && src.approval === 'pending' && <span className="qzn-hub-muted">{t('streaming.hub.tv.pending', 'En attente')}</span>}
      <span className="qzn-hub-muted">{formatDuration(src.durationSec)}</span>
      {src.kind === 'clip' && src.videoUrl && (
        <a href={src.videoUrl} download aria-label={t('streaming.hub.tv.download', 'Télécharger')}>
          <Download size={14} />
        </a>
      )}
      <Button size="sm" variant="secondary" disabled={block !== null} onClick={() => onAdd(src)}>
        {t('streaming.hub.tv.add', 'Ajouter')}
      </Button>
    </li>
  );
}

function TvManager({ channels, reload, onBack }: { channels: TvChannel[]; reload: () => Promise<void>; onBack: () => void }) {
  const { t } = useTranslation();
  const userId = useAuthStore((s) => (s.user?.id ? String(s.user.id) : null));
  const tier = useTier();
  const limit = programmeLimit(tier);
  const mine = useMemo(() => channels.filter((c) => userId !== null && c.ownerId === userId), [channels, userId]);
  const [selected, setSelected] = useState<string | null>(null);
  const [items, setItems] = useState<TvChannelItem[]>([]);
  const [vods, setVods] = useState<Source[]>([]);
  const [clips, setClips] = useState<Source[]>([]);
  const [title, setTitle] = useState('');
  const [description, setDescription] = useState('');
  const [busy, setBusy] = useState(false);
  useEscapeBack(onBack);

  // Why the programme or the VOD and clips to add could not be read: what
  // was shown stays, none is claimed, and both are read again once calls
  // answer again.
  const [itemsFailure, setItemsFailure] = useState<string | null>(null);
  const [sourcesFailure, setSourcesFailure] = useState<string | null>(null);
  const again = useReloadStamp(itemsFailure !== null || sourcesFailure !== null);
  const shownChannel = useRef<string | null>(null);
  const loadItems = useCallback(async (id: string) => {
    try {
      const rows = await unlessOffered(videoReads.tvChannelItems(id));
      if (shownChannel.current !== id) return;
      setItems(rows);
      setItemsFailure(null);
    } catch (e) {
      if (shownChannel.current === id) setItemsFailure(errorText(e));
    }
  }, []);
  useEffect(() => {
    // Another channel shows nothing of the previous one's programme.
    if (shownChannel.current !== selected) {
      setItems([]);
      setItemsFailure(null);
    }
    shownChannel.current = selected;
    if (selected) void loadItems(selected);
  }, [selected, loadItems, again]);
  useEffect(() => {
    if (!userId) return;
    let live = true;
    void (async () => {
      try {
        const own = (await unlessOffered(videoReads.channels())).filter((c) => String(c.owner_id) === userId);
        const lists = await Promise.all(own.map((c) => unlessOffered(videoReads.published(String(c.id)))));
        const mineClips = await unlessOffered(videoReads.highlightsByPlayer(userId));
        if (!live) return;
        setVods(lists.flat().map(sourceFromVideo));
        setClips(mineClips.map(sourceFromClip));
        setSourcesFailure(null);
      } catch (e) {
        if (live) setSourcesFailure(errorText(e));
      }
    })();
    return () => {
      live = false;
    };
  }, [userId, again]);
  const readFailed = t('kit.readFailed', 'Lecture impossible');

  const create = async (e: FormEvent) => {
    e.preventDefault();
    setBusy(true);
    try {
      // The new channel's id comes back as a bare number.
      const made = Number(await tvChannels.create(title.trim(), description.trim() || null));
      setTitle('');
      setDescription('');
      await reload();
      if (Number.isFinite(made) && made > 0) setSelected(String(made));
    } catch (err) {
      danger(t('streaming.hub.tv.createFailed', 'Création impossible'), err);
    } finally {
      setBusy(false);
    }
  };
  const add = async (src: Source) => {
    if (!selected) return;
    try {
      await tvChannels.addItem(selected, src.kind, src.id);
      await loadItems(selected);
      await reload();
    } catch (err) {
      danger(t('streaming.hub.tv.addFailed', 'Ajout impossible'), err);
    }
  };
  const removeItem = async (itemId: string) => {
    if (!selected) return;
    try {
      await tvChannels.removeItem(selected, itemId);
      await loadItems(selected);
      await reload();
    } catch (err) {
      danger(t('streaming.hub.tv.removeFailed', 'Retrait impossible'), err);
    }
  };
  const autofill = async () => {
    if (!selected) return;
    try {
      const n = Number(await tvChannels.fillTopClips(selected)) || 0;
      if (n > 0) showToast({ variant: 'success', title: (n > 1 ? t('streaming.hub.tv.counts.addedMany', '{{n}} clips ajoutés', { n }) : t('streaming.hub.tv.counts.addedFew', '{{n}} clip ajouté', { n })), description: t('streaming.hub.tv.autofillDone', 'Tes meilleurs temps forts validés tournent désormais en boucle.') });
      else showToast({ title: t('streaming.hub.tv.autofillNothing', 'Rien à ajouter'), description: t('streaming.hub.tv.autofillNothingHint', 'Aucun nouveau clip validé éligible (déjà tous présents ?).') });
      await loadItems(selected);
      await reload();
    } catch (err) {
      danger(t('streaming.hub.tv.autofillFailed', 'Auto-remplissage impossible'), err);
    }
  };
  const remove = async (c: TvChannel) => {
    if (!(await askConfirmation(t('streaming.hub.tv.deleteConfirm', 'Supprimer la chaîne « {{title}} » ?', { title: c.title })))) return;
    try {
      await tvChannels.delete(c.id);
      if (selected === c.id) setSelected(null);
      await reload();
    } catch (err) {
      danger(t('streaming.hub.tv.deleteFailed', 'Suppression impossible'), err);
    }
  };
  const full = items.length >= limit;
  return (
    <section className="qzn-hub-panel" data-testid="tv-manager">
      <div className="qzn-hub-row">
        <Button variant="ghost" size="sm" leftIcon={<ArrowLeft size={14} />} onClick={onBack}>
          {t('streaming.hub.tv.back', 'Retour aux chaînes')}
        </Button>
        <h3 className="qzn-hub-grow">{t('streaming.hub.tv.manage', 'Créer / gérer mes chaînes TV')}</h3>
      </div>
      <form className="qzn-hub-row" onSubmit={create} data-testid="tv-create">
        <Input className="qzn-hub-grow" value={title} maxLength={TITLE_MAX} onChange={(e) => setTitle(e.target.value)} placeholder={t('streaming.hub.tv.createTitle', 'Titre de la chaîne')} aria-label={t('streaming.hub.tv.createTitle', 'Titre de la chaîne')} />
        <Input className="qzn-hub-grow" value={description} maxLength={DESCRIPTION_MAX} onChange={(e) => setDescription(e.target.value)} placeholder={t('streaming.hub.tv.createDescription', 'Description')} aria-label={t('streaming.hub.tv.createDescription', 'Description')} />
        <Button type="submit" size="sm" loading={busy} disabled={!title.trim()}>
          {t('streaming.hub.tv.create', 'Créer la chaîne')}
        </Button>
      </form>
      <div className="qzn-hub-two">
        <div>
          <h4>{t('streaming.hub.tv.myChannels', 'Mes chaînes')}</h4>
          {!mine.length ? (
            <p className="qzn-hub-muted">{t('streaming.hub.tv.noChannel', 'Tu n’as pas encore de chaîne.')}</p>
          ) : (
            <ul className="qzn-hub-list">
              {mine.map((c) => (
                <li key={c.id} className={c.id === selected ? 'active' : ''}>
                  <button type="button" className="qzn-hub-grow" style={{ background: 'none', border: 0, color: 'inherit', textAlign: 'start', cursor: 'pointer' }} onClick={() => setSelected(c.id)}>
                    <UserText>{c.title}</UserText> <span className="qzn-hub-muted">· {(c.itemCount > 1 ? t('streaming.hub.tv.counts.itemsMany', '{{n}} éléments', { n: c.itemCount }) : t('streaming.hub.tv.counts.itemsFew', '{{n}} élément', { n: c.itemCount }))}</span>
                  </button>
                  <button type="button" onClick={() => void remove(c)} aria-label={t('streaming.hub.tv.delete', 'Supprimer la chaîne')} style={{ background: 'none', border: 0, color: 'inherit', cursor: 'pointer' }}>
                    <Trash2 size={14} />
                  </button>
                </li>
              ))}
            </ul>
          )}
        </div>
        <div>
          {!selected ? (
            <p className="qzn-hub-muted">{t('streaming.hub.tv.select', 'Choisis une chaîne pour voir son programme.')}</p>
          ) : (
            <>
              <div className="qzn-hub-row">
                <h4 className="qzn-hub-grow">
                  {t('streaming.hub.tv.programme', 'Programme')} · {items.length}/{limit}
                </h4>
                <Button size="sm" variant="secondary" disabled={full} onClick={() => void autofill()}>
                  {t('streaming.hub.tv.autofill', 'Studio : auto-remplir avec mes top clips')}
                </Button>
              </div>
              {full && <p className="qzn-hub-muted">{t('streaming.hub.tv.limit', 'Limite atteinte : ton rang autorise {{n}} vidéos par chaîne.', { n: limit })}</p>}
              {itemsFailure !== null && <p role="alert" data-testid="tv-programme-failure">{readFailed} · {itemsFailure}</p>}
              {!items.length ? (
                itemsFailure === null && <p className="qzn-hub-muted">{t('streaming.hub.tv.programmeEmpty', 'Programme vide : ajoute des VOD ou des clips.')}</p>
              ) : (
                <ol className="qzn-hub-list">
                  {items.map((it, i) => (
                    <li key={String(it.id)}>
                      <span>{i + 1}.</span>
                      <UserText className="qzn-hub-grow">{it.title}</UserText>
                      <span className="qzn-hub-muted">{formatDuration(it.duration_sec)}</span>
                      <Button size="sm" variant="ghost" onClick={() => void removeItem(String(it.id))}>
                        {t('streaming.hub.tv.remove', 'Retirer')}
                      </Button>
                    </li>
                  ))}
                </ol>
              )}
              {sourcesFailure !== null && <p role="alert" data-testid="tv-sources-failure">{readFailed} · {sourcesFailure}</p>}
              <h4>{t('streaming.hub.tv.myVods', 'Mes VOD')}</h4>
              {!vods.length && sourcesFailure !== null ? null : !vods.length ? <p className="qzn-hub-muted">{t('streaming.hub.tv.noSource', 'Rien à proposer ici.')}</p> : <ul className="qzn-hub-list">{vods.map((s) => <SourceRow key={`v${s.id}`} src={s} block={sourceBlock(s, items, limit)} onAdd={(x) => void add(x)} />)}</ul>}
              <h4>{t('streaming.hub.tv.myClips', 'Mes clips')}</h4>
              {!clips.length && sourcesFailure !== null ? null : !clips.length ? <p className="qzn-hub-muted">{t('streaming.hub.tv.noSource', 'Rien à proposer ici.')}</p> : <ul className="qzn-hub-list">{clips.map((s) => <SourceRow key={`c${s.id}`} src={s} block={sourceBlock(s, items, limit)} onAdd={(x) => void add(x)} />)}</ul>}
            </>
          )}
        </div>
      </div>
    </section>
  );
}

export function TvChannels() {
  const { t } = useTranslation();
  const { channels, reload, failure } = useChannels();
  const [view, setView] = useState<{ kind: 'list' } | { kind: 'play'; channel: TvChannel } | { kind: 'manage' }>({ kind: 'list' });
  // Back on the list, the counts and durations are read again.
  const back = useCallback(() => {
    setView({ kind: 'list' });
    void reload();
  }, [reload]);
  if (view.kind === 'play') return <TvPlayer channel={view.channel} onBack={back} />;
  if (view.kind === 'manage') return <TvManager channels={channels ?? []} reload={reload} onBack={back} />;
  return (
    <section className="qzn-hub-body" style={{ padding: 0 }} data-testid="tv-channels" data-count={channels?.length ?? -1}>
      <div className="qzn-hub-row">
        <h3 className="qzn-hub-grow">{channels ? (channels.length > 1 ? t('streaming.hub.tv.counts.channelsMany', '{{n}} chaînes en boucle 24/7', { n: channels.length }) : t('streaming.hub.tv.counts.channelsFew', '{{n}} chaîne en boucle 24/7', { n: channels.length })) : ''}</h3>
        <Button size="sm" variant="secondary" onClick={() => setView({ kind: 'manage' })} data-testid="tv-manage">
          {t('streaming.hub.tv.manage', 'Créer / gérer mes chaînes TV')}
        </Button>
      </div>
      {channels !== null && failure !== null && <p role="alert" data-testid="tv-channels-failure">{t('kit.readFailed', 'Lecture impossible')} · {failure}</p>}
      {channels === null && failure !== null ? (
        <ReadFailure testId="tv-channels-failure" reason={failure} />
      ) : channels === null ? (
        <Spinner />
      ) : !channels.length ? (
        <EmptyState title={t('streaming.hub.tv.emptyTitle', 'Aucune chaîne TV')} description={t('streaming.hub.tv.emptyHint', 'Crée ta chaîne et regroupe tes VOD et clips : ils tourneront en boucle 24h/24.')} />
      ) : (
        <ul className="qzn-hub-grid">
          {channels.map((c) => (
            <ChannelCard key={c.id} channel={c} onOpen={(ch) => setView({ kind: 'play', channel: ch })} />
          ))}
        </ul>
      )}
    </section>
  );
}
