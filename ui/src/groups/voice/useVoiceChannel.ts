// What every polled voice channel does, a group's voice room or a party's
// voice channel: the participant list read at once and every 3 s, the
// heartbeat every 15 s while inside, joining and leaving (once more when the
// view closes while inside), mute and deafen, screen and camera while inside,
// the voice engine's mesh over the channel's signalling commands, the
// speaking flags and the app-wide voice bar. Each feature passes its commands
// and adds its own rules on top.
import { useCallback, useEffect, useMemo, useRef, useState, type MutableRefObject } from 'react';
import { errorText } from '../../shell/bridge';
import { useScreenShown } from '../../shell/screenShown';
import { useScreenPoll } from '../../shell/usePolling';
import { useAuthStore } from '../../shell/stores/auth';
import { showToast } from '../../shell/toasts';
import { useActiveVoiceStore } from '../../shell/voice/activeVoice';
import { useLocalCapture, type LocalCapture } from '../../shell/voice/capture';
import { useVoiceEngine, type VoiceEngine } from '../../shell/voice/engine';
import type { SignalKind, SignalTransport } from '../../shell/voice/mesh';
import { readPresences, serverFlags, toggledDeaf, toggledMute, type Presence, type PresenceRow, type VoiceFlags } from './logic';
import { tr } from '../../shell/i18n/tr';

export const LIST_MS = 3_000;
export const PING_MS = 15_000;

const sound = (name: 'joinChannel' | 'leaveChannel') => void import('../../shell/voice/sounds').then((m) => m.playSound(name)).catch(() => undefined);

/** The commands of one kind of voice channel, by channel number. */
export interface VoiceChannelApi {
  join(channelId: number): Promise<PresenceRow[]>;
  leave(channelId: number): Promise<unknown>;
  ping(channelId: number): Promise<unknown>;
  setState(channelId: number, muted: boolean, deafened: boolean): Promise<unknown>;
  list(channelId: number): Promise<PresenceRow[]>;
  sendSignal(channelId: number, toUser: number, kind: SignalKind, payload: string): Promise<unknown>;
  consumeSignals(channelId: number): Promise<unknown>;
}

export interface VoiceChannelOptions {
  channelName: string;
  /** The voice bar's owner. */
  source: string;
  onJoined?(): void;
  /** A refusal to share the screen or camera, or null when allowed. */
  shareRefusal?(): string | null;
  /** The voice bar's "back to the channel". */
  focus?(): void;
}

export interface VoiceChannel {
  myUserId: string;
  presences: Presence[] | null;
  error: string | null;
  inChannel: boolean;
  inChannelRef: MutableRefObject<boolean>;
  muted: boolean;
  deafened: boolean;
  flagsRef: MutableRefObject<VoiceFlags>;
  busy: boolean;
  mesh: VoiceEngine;
  capture: LocalCapture;
  shareError: string | null;
  speaking: Record<string, boolean>;
  setSpeaking(userId: string, speaking: boolean): void;
  sendState(next: VoiceFlags): void;
  join(): Promise<void>;
  leave(): Promise<void>;
  toggleMute(): void;
  toggleDeaf(): void;
  toggleScreen(): Promise<void>;
  toggleWebcam(): Promise<void>;
}

export function useVoiceChannel(api: VoiceChannelApi, channelNo: number | null, roomId: string | null, options: VoiceChannelOptions): VoiceChannel {
  const me = useAuthStore((s) => s.user?.id ?? '');
  const myName = useAuthStore((s) => s.user?.nickname || s.user?.displayName || '');
  const [presences, setPresences] = useState<Presence[] | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [flags, setFlags] = useState<VoiceFlags>({ muted: false, deafened: false });
  const [busy, setBusy] = useState(false);
  const [shareError, setShareError] = useState<string | null>(null);
  const [speaking, setSpeakingMap] = useState<Record<string, boolean>>({});
  const capture = useLocalCapture();
  const live = useRef(true);
  const busyRef = useRef(false);
  const flagsRef = useRef(flags);
  flagsRef.current = flags;
  const opts = useRef(options);
  opts.current = options;
  // A list read sent before the last local change must not undo it.
  const changeSeq = useRef(0);
  // Nor one sent before a join or a leave: a list that still shows the
  // caller after he left would put him back inside, and the heartbeat would
  // then store his presence again.
  const membershipSeq = useRef(0);

  const inChannel = !!presences?.some((p) => p.userId === me);
  const inChannelRef = useRef(inChannel);
  inChannelRef.current = inChannel;

  const read = useCallback(async () => {
    if (channelNo === null) return;
    const seq = changeSeq.current;
    const membership = membershipSeq.current;
    try {
      const rows = readPresences(await api.list(channelNo));
      if (!live.current || membership !== membershipSeq.current) return;
      setPresences(rows);
      setError(null);
      const server = seq === changeSeq.current ? serverFlags(rows, me, flagsRef.current) : null;
      if (server) setFlags(server);
    } catch (e) {
      if (live.current) setError(errorText(e));
    }
  }, [api, channelNo, me]);

  useEffect(() => {
    live.current = true;
    return () => {
      live.current = false;
    };
  }, [read]);
  // The list: at once, then every 3 s, never two at once; while the screen is
  // shown, or while inside, where it tells the call whom to connect to (the
  // call goes on from other screens and with the window minimised). Outside
  // the channel it only shows who is there: it waits for the window.
  useScreenPoll(read, LIST_MS, { whileHidden: inChannel, key: read });
  const shown = useScreenShown();
  useEffect(() => {
    if (shown || !inChannel) return;
    let running = false;
    const timer = setInterval(async () => {
      if (running) return;
      running = true;
      await read();
      running = false;
    }, LIST_MS);
    return () => clearInterval(timer);
  }, [read, shown, inChannel]);

  // The heartbeat while inside. The server stores the presence again when a
  // heartbeat finds none, so a leave waits for the heartbeat on its way and
  // none goes out while it runs: a heartbeat served after the leave would
  // put the caller back inside.
  const heartbeat = useRef<Promise<unknown> | null>(null);
  const leaving = useRef(false);
  const afterHeartbeat = useCallback(async () => {
    leaving.current = true;
    await heartbeat.current;
  }, []);
  useEffect(() => {
    if (!inChannel || channelNo === null) return;
    const timer = setInterval(() => {
      // Out already (the leave answered) though the screen has not drawn
      // it yet: a beat now would store the presence again.
      if (leaving.current || !inChannelRef.current) return;
      const sent = api
        .ping(channelNo)
        .catch(() => undefined)
        .finally(() => {
          if (heartbeat.current === sent) heartbeat.current = null;
        });
      heartbeat.current = sent;
    }, PING_MS);
    return () => clearInterval(timer);
  }, [api, inChannel, channelNo]);

  const sendState = useCallback(
    (next: VoiceFlags) => {
      changeSeq.current += 1;
      flagsRef.current = next;
      setFlags(next);
      if (channelNo !== null) api.setState(channelNo, next.muted, next.deafened).catch(() => undefined);
    },
    [api, channelNo],
  );
  const toggleMute = useCallback(() => sendState(toggledMute(flagsRef.current)), [sendState]);
  const toggleDeaf = useCallback(() => sendState(toggledDeaf(flagsRef.current)), [sendState]);

  const join = useCallback(async () => {
    if (busyRef.current || channelNo === null) return;
    busyRef.current = true;
    setBusy(true);
    membershipSeq.current += 1;
    try {
      const rows = readPresences(await api.join(channelNo));
      membershipSeq.current += 1;
      if (!live.current) return;
      changeSeq.current += 1;
      setPresences(rows);
      setError(null);
      const mine = rows.find((p) => p.userId === me);
      if (mine) setFlags({ muted: mine.muted, deafened: mine.deafened });
      opts.current.onJoined?.();
      sound('joinChannel');
      showToast({ variant: 'success', title: tr('groupVoice.connectedTo', 'Connecté à #{{name}}', { name: opts.current.channelName }), durationMs: 1600 });
    } catch (e) {
      showToast({ variant: 'danger', title: tr('groupVoice.joinRefused', 'Connexion vocale refusée'), description: errorText(e), durationMs: 3000, userError: true });
    } finally {
      busyRef.current = false;
      if (live.current) setBusy(false);
    }
  }, [api, channelNo, me]);

  const leave = useCallback(async () => {
    if (busyRef.current || channelNo === null) return;
    busyRef.current = true;
    setBusy(true);
    membershipSeq.current += 1;
    try {
      await afterHeartbeat();
      await api.leave(channelNo);
      membershipSeq.current += 1;
      // The caller is out now: a view closing before the next read sends no second leave.
      inChannelRef.current = false;
      if (live.current) setPresences((cur) => cur?.filter((p) => p.userId !== me) ?? null);
      sound('leaveChannel');
    } catch (e) {
      showToast({ variant: 'danger', title: tr('groupVoice.leaveFailed', 'Déconnexion vocale ratée'), description: errorText(e), userError: true });
    } finally {
      leaving.current = false;
      busyRef.current = false;
      if (live.current) setBusy(false);
    }
    await read();
  }, [api, channelNo, me, read, afterHeartbeat]);

  // Closing the view while inside leaves the channel, once.
  useEffect(
    () => () => {
      if (inChannelRef.current && channelNo !== null) {
        inChannelRef.current = false;
        const leave = () => void api.leave(channelNo).catch(() => undefined);
        leaving.current = true;
        if (heartbeat.current) void heartbeat.current.then(leave);
        else leave();
      }
    },
    [api, channelNo],
  );

  // Screen and camera only run inside the channel.
  useEffect(() => {
    if (inChannel) return;
    if (capture.screenTrack) capture.disableScreen();
    if (capture.webcamTrack) capture.disableWebcam();
  }, [inChannel, capture.screenTrack, capture.webcamTrack]);
  const share = useCallback(
    async (running: boolean, stop: () => void, start: () => Promise<unknown>) => {
      setShareError(null);
      const refusal = opts.current.shareRefusal?.() ?? null;
      if (refusal) {
        showToast({ variant: 'danger', title: refusal, userError: true });
        return;
      }
      if (running) return stop();
      if (!(await start())) setShareError(capture.lastError() ?? tr('groupVoice.shareFailed', 'Partage impossible.'));
    },
    [capture],
  );
  const toggleScreen = useCallback(() => share(!!capture.screenTrack, capture.disableScreen, capture.enableScreen), [share, capture]);
  const toggleWebcam = useCallback(() => share(!!capture.webcamTrack, capture.disableWebcam, capture.enableWebcam), [share, capture]);

  const transport = useMemo<SignalTransport>(
    () => ({
      send: (toUser, kind, payload) => (channelNo === null ? Promise.resolve(null) : api.sendSignal(channelNo, toUser, kind, payload)),
      consume: () => (channelNo === null ? Promise.resolve([]) : api.consumeSignals(channelNo)),
    }),
    [api, channelNo],
  );
  const presenceIds = useMemo(() => (presences ?? []).map((p) => Number(p.userId)).filter(Number.isSafeInteger), [presences]);
  const mesh = useVoiceEngine({
    roomId: channelNo === null ? null : roomId, selfId: me && Number.isSafeInteger(Number(me)) ? Number(me) : null, inRoom: inChannel, presences: presenceIds,
    muted: flags.muted || flags.deafened, screenTrack: capture.screenTrack, webcamTrack: capture.webcamTrack, transport,
  });

  const setSpeaking = useCallback((userId: string, on: boolean) => {
    setSpeakingMap((cur) => ((cur[userId] ?? false) === on ? cur : { ...cur, [userId]: on }));
    useActiveVoiceStore.getState().setSpeaking(userId, on);
  }, []);

  // The app-wide bar while inside.
  const participants = useMemo(() => (presences ?? []).map((p) => ({ userId: p.userId, pseudo: p.userId === me ? myName || p.pseudo : p.pseudo, avatarUrl: p.avatarUrl, muted: p.muted })), [presences, me, myName]);
  useEffect(() => {
    if (!inChannel) return;
    useActiveVoiceStore.getState().publish({ source: opts.current.source, channelName: options.channelName, participants, selfMuted: flags.muted, selfDeafened: flags.deafened });
  }, [inChannel, options.channelName, participants, flags.muted, flags.deafened]);
  const actions = useRef({ toggleMute, toggleDeaf, leave });
  actions.current = { toggleMute, toggleDeaf, leave };
  useEffect(() => {
    if (!inChannel) return;
    const source = opts.current.source;
    useActiveVoiceStore.getState().setActions(source, {
      toggleMute: () => actions.current.toggleMute(),
      toggleDeaf: () => actions.current.toggleDeaf(),
      leave: () => void actions.current.leave(),
      ...(opts.current.focus ? { focus: () => opts.current.focus?.() } : {}),
    });
    return () => {
      useActiveVoiceStore.getState().clear(source);
      setSpeakingMap({});
    };
  }, [inChannel]);

  return {
    myUserId: me, presences, error, inChannel, inChannelRef, muted: flags.muted, deafened: flags.deafened, flagsRef, busy, mesh, capture, shareError, speaking, setSpeaking,
    sendState, join, leave, toggleMute, toggleDeaf, toggleScreen, toggleWebcam,
  };
}
