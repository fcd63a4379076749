// One open channel: its header, its surfaces (chat for every channel; voice
// and stream in voice channels) behind their role and capability gates, the
// view-presence heartbeat, the chat, which is the channel's post feed read
// oldest to newest, and the voice room a voice channel holds while open.
import { useCallback, useEffect, useRef, useState } from 'react';
import { Headphones, Lock, PenSquare, Settings } from 'lucide-react';
import { LogOut } from '../../shell/kit/dirIcons';
import { useIsStaff } from '../../accounts';
import { sentText } from '../../shell/bridge';
import { Button, EmptyState, Spinner } from '../../shell/kit';
import { useAuthStore } from '../../shell/stores/auth';
import { showToast } from '../../shell/toasts';
import { usePolling } from '../../shell/usePolling';
import { usePostActions, toPosts, type Post, useComposerStore } from '../../social';
import { PostCard } from '../../social/posts/PostCard';
import { PostViewer } from '../../social/posts/PostViewer';
import { openGroupByTag } from '../../social/posts/PostList';
import '../../social/posts/posts.css';
import { useChannelSettingsStore } from '../stores/channelSettings';
import { useGroupsStore, type GroupSummary } from '../stores/groups';
import { StreamSurface } from '../voice/StreamSurface';
import { useVoiceRoom, type VoiceRoom } from '../voice/useVoiceRoom';
import { RoomAudio, VoiceRoomPanel } from '../voice/VoiceRoom';
import { useGroupPermission, useMyBaseRole } from '../permissions';
import { channelsApi } from './api';
import { ChannelSettingsDialog } from './ChannelSettings';
import { EmojiText } from './emoji';
import {
  channelNumber, chooseSurface, CLOSED_CAPS, DEFAULT_SETTINGS, enabledSurfaces, gateOf, mergeAtBottom, roleLabel, saysDeleted, surfaceLabel,
  type Caps, type Channel, type Surface,
} from './logic';
import { Trans, useTranslation } from 'react-i18next';
import { tr } from '../../shell/i18n/tr';
import { useScreenShown } from '../../shell/screenShown';

const PRESENCE_MS = 15_000;
const FEED_MS = 4_000;

/** Pings the channel's view presence while mounted; a deleted channel closes the view once. */
function usePresence(channelId: string, active: boolean, onGone: () => void) {
  const gone = useRef(false);
  const goneRef = useRef(onGone);
  goneRef.current = onGone;
  useEffect(() => {
    if (!active) return;
    let live = true;
    const ping = () =>
      channelsApi.ping(channelId).catch((e) => {
        if (!live || gone.current || !saysDeleted(sentText(e))) return;
        gone.current = true;
        showToast({ variant: 'warning', title: tr('groupChannels.view.gone', 'Channel supprimé'), description: tr('groupChannels.view.goneHint', 'Ce salon a été supprimé. Retour à la liste.'), durationMs: 3000 });
        goneRef.current();
      });
    void ping();
    const timer = setInterval(ping, PRESENCE_MS);
    return () => {
      live = false;
      clearInterval(timer);
      channelsApi.leave(channelId).catch(() => undefined);
    };
  }, [channelId, active]);
}

function ChannelFeed({ channel }: { channel: Channel }) {
  const { t } = useTranslation();
  const me = useAuthStore((s) => s.user?.id ?? null);
  const token = useAuthStore((s) => s.token);
  const staff = useIsStaff();
  const published = useComposerStore((s) => s.publishedTick);
  const id = channelNumber(channel.id);
  const [posts, setPostsState] = useState<Post[] | null>(null);
  const [failed, setFailed] = useState(false);
  const [moderator, setModerator] = useState(false);
  const [viewer, setViewer] = useState<Post | null>(null);
  const loadSeq = useRef(0);
  const scroller = useRef<HTMLDivElement>(null);
  const stick = useRef(true);

  const load = useCallback(() => {
    if (id === null) return;
    const seq = ++loadSeq.current;
    channelsApi.feed(id).then(
      (v) => {
        if (seq !== loadSeq.current) return;
        setPostsState(toPosts(v));
        setFailed(false);
      },
      () => seq === loadSeq.current && setFailed(true),
    );
  }, [id]);
  useEffect(load, [load, published]);
  useEffect(() => {
    channelsApi.canModerate(channel.id).then((v) => setModerator(v), () => setModerator(false));
  }, [channel.id]);
  usePolling(async () => {
    if (id === null) return;
    const seq = loadSeq.current;
    const v = await channelsApi.feed(id);
    // A full load started since this poll was sent has the newer answer.
    if (seq !== loadSeq.current) return;
    setPostsState((cur) => (cur ? mergeAtBottom(cur, toPosts(v)) : toPosts(v)));
  }, FEED_MS);
  // The newest posts are at the bottom: follow them while the reader is there.
  useEffect(() => {
    const el = scroller.current;
    if (el && stick.current) el.scrollTop = el.scrollHeight;
  }, [posts]);

  const setPosts = useCallback((u: (p: Post[]) => Post[]) => setPostsState((cur) => u(cur ?? [])), []);
  const actions = usePostActions(setPosts, load);
  const compose = () => {
    if (!token) return showToast({ variant: 'warning', title: t('groupChannels.view.signInToPost', 'Connecte-toi pour publier'), userError: true });
    useComposerStore.getState().actions.openForChannel(channel.id);
  };
  return (
    <div className="qzn-ch-chat" data-testid="channel-chat">
      <div className="qzn-ch-feed" ref={scroller} onScroll={(e) => {
        const el = e.currentTarget;
        stick.current = el.scrollHeight - el.scrollTop - el.clientHeight < 40;
      }}>
        {failed && !posts ? <EmptyState title={t('groupChannels.view.loadFailed', 'Chargement impossible')} />
          : !posts ? <div className="qzn-row"><Spinner /> <small>{t('groupChannels.view.loading', 'Chargement…')}</small></div>
          : !posts.length ? <EmptyState title={t('groupChannels.view.noPosts', "Aucun post pour l'instant")} description={t('groupChannels.view.noPostsHint', 'Sois le premier à publier dans ce channel.')} />
          : (
            <div className="qzn-feed-items" data-testid="channel-posts">
              {posts.map((p) => (
                <PostCard key={p.id} post={p} currentUserId={me} moderator={moderator || staff} onMention={openGroupByTag} onHashtag={openGroupByTag}
                  onBookmark={(x, b) => void actions.bookmark(x, b)} onVote={(x, o) => void actions.vote(x, o)} onReact={(x, k) => void actions.react(x, k)}
                  onOpenViewer={setViewer} onOpenOriginal={(pid) => { const f = posts.find((x) => x.id === pid); if (f) setViewer(f); }} onEdit={actions.edit} onDelete={actions.remove} />
              ))}
            </div>
          )}
      </div>
      <div className="qzn-ch-compose">
        <Button leftIcon={<PenSquare size={14} />} onClick={compose} data-testid="channel-new-post">{t('groupChannels.view.newPost', 'Nouveau post')}</Button>
      </div>
      <PostViewer open={viewer !== null} post={viewer} onClose={() => setViewer(null)} onCount={actions.setComments} />
    </div>
  );
}

function ClosedGate({ surface, minRole, role }: { surface: Surface; minRole: Parameters<typeof roleLabel>[0]; role: Parameters<typeof roleLabel>[0] }) {
  const { t } = useTranslation();
  return (
    <div className="qzn-ch-gate" data-testid="channel-gate">
      <Lock size={20} />
      <p><strong>{t('groupChannels.view.restricted', 'Surface {{surface}} restreinte', { surface: surfaceLabel(surface) })}</strong></p>
      <p><Trans i18nKey="groupChannels.view.gate" defaults="Grade minimum requis : <min>{{min}}</min> · ton grade actuel : <mine>{{mine}}</mine>" values={{ min: roleLabel(minRole), mine: roleLabel(role) }} components={{ min: <strong />, mine: <strong /> }} /></p>
    </div>
  );
}

const NO_GROUP: GroupSummary = { id: '', name: '', iconUrl: null, ownerId: null, bannerUrl: null, themeAccent: null, isOfficial: false, themeConfig: null, homeConfig: null, kind: 'community' };

/** A voice channel's room lives as long as its view. */
function VoiceChannelView(props: { groupId: string; channel: Channel; onGone(): void }) {
  const group = useGroupsStore((s) => s.groups.find((g) => g.id === props.groupId)) ?? { ...NO_GROUP, id: props.groupId };
  const room = useVoiceRoom(group, props.channel);
  return <ChannelViewOf {...props} room={room} />;
}

export function ChannelView(props: { groupId: string; channel: Channel; onGone(): void }) {
  return props.channel.type === 'voice' ? <VoiceChannelView key={props.channel.id} {...props} /> : <ChannelViewOf {...props} room={null} />;
}

function ChannelViewOf({ groupId, channel, onGone, room }: { groupId: string; channel: Channel; onGone(): void; room: VoiceRoom | null }) {
  const { t } = useTranslation();
  const role = useMyBaseRole(groupId);
  const canManage = useGroupPermission(groupId, 'manage_channels');
  const settings = useChannelSettingsStore((s) => s.settingsByChannel[channel.id]) ?? DEFAULT_SETTINGS;
  const [caps, setCaps] = useState<Caps | null>(null);
  const [surface, setSurface] = useState<Surface | null>(null);
  const [settingsOpen, setSettingsOpen] = useState(false);

  useEffect(() => {
    let live = true;
    useChannelSettingsStore.getState().actions.load(channel.id).catch(() => undefined);
    // A failed capability read closes the gates: the server would refuse anyway.
    channelsApi.myCaps(channel.id).then((v) => live && setCaps(v), () => live && setCaps(CLOSED_CAPS));
    return () => {
      live = false;
    };
  }, [channel.id]);
  useEffect(() => {
    setSurface((cur) => chooseSurface(channel.type, settings, cur));
  }, [channel.type, settings]);

  const gate = surface && caps ? gateOf(surface, role, settings, caps) : null;
  const voiceGate = caps && settings.allowVoice && room ? gateOf('voice', role, settings, caps) : null;
  const shown = useScreenShown();
  usePresence(channel.id, (shown && surface === 'chat' && !!gate?.open) || !!room?.inChannel, onGone);
  const surfaces = enabledSurfaces(channel.type, settings);

  return (
    <div className="qzn-ch-view" data-testid="channel-view" data-channel-id={channel.id}>
      <header className="qzn-ch-view-head">
        <h3>
          {channel.emoji && <EmojiText value={channel.emoji} size={20} />}
          <bdi style={channel.color ? { color: channel.color } : undefined}>#{channel.name}</bdi>
        </h3>
        {channel.topic && <small dir="auto">{channel.topic}</small>}
        {canManage && (
          <Button size="sm" variant="ghost" leftIcon={<Settings size={14} />} onClick={() => setSettingsOpen(true)} data-testid="channel-settings-open">{t('groupChannels.view.settings', 'Paramètres')}</Button>
        )}
        {room && voiceGate?.open && (
          room.inChannel
            ? <Button size="sm" variant="secondary" leftIcon={<LogOut size={14} />} onClick={() => void room.leave()} disabled={room.busy} data-testid="channel-voice-leave">{t('groupChannels.view.leaveVoice', 'Quitter vocal')}</Button>
            : <Button size="sm" leftIcon={<Headphones size={14} />} onClick={() => void room.join()} disabled={room.busy} data-testid="channel-voice-join">{t('groupChannels.view.joinVoice', 'Rejoindre vocal')}</Button>
        )}
      </header>
      {surfaces.length > 1 && (
        <div role="tablist" aria-label={t('groupChannels.view.surfaces', 'Surfaces du channel')} className="qzn-ch-filters">
          {surfaces.map((s) => (
            <button key={s} type="button" role="tab" aria-selected={surface === s} className={surface === s ? 'active' : ''} onClick={() => setSurface(s)}>{surfaceLabel(s)}</button>
          ))}
        </div>
      )}
      {!surfaces.length ? <EmptyState title={t('groupChannels.view.allOff', 'Toutes les surfaces de ce channel sont désactivées.')} />
        : !caps || !surface || !gate ? <div className="qzn-row"><Spinner /></div>
        : !gate.open ? <ClosedGate surface={surface} minRole={gate.minRole} role={role} />
        : surface === 'chat' ? <ChannelFeed channel={channel} />
        : !room ? null
        : surface === 'voice' ? <VoiceRoomPanel room={room} />
        : <StreamSurface groupId={groupId} room={room} />}
      {room && <RoomAudio room={room} />}
      {settingsOpen && <ChannelSettingsDialog groupId={groupId} channel={channel} onClose={() => setSettingsOpen(false)} onDeleted={onGone} />}
    </div>
  );
}
