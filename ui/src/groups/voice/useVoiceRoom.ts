// The connection of one open voice channel: the participant list read at once
// and every 3 s, the heartbeat every 15 s while inside, joining and leaving,
// mute and deafen, screen and camera, the voice engine's mesh, and what the
// room shows outside its view (the voice bar, the overlay window,
// push-to-talk, leaving on automatic away).
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { errorText } from '../../shell/bridge';
import { useAuthStore } from '../../shell/stores/auth';
import { useMicrophoneStore } from '../../shell/stores/microphone';
import { useNavigationStore } from '../../shell/stores/navigation';
import { useSettingsStore } from '../../shell/stores/settings';
import { showToast } from '../../shell/toasts';
import { useActiveVoiceStore } from '../../shell/voice/activeVoice';
import { useLocalCapture, type LocalCapture } from '../../shell/voice/capture';
import { QUALITY_MS, qualityOf, usePushToTalk, useVoiceOverlay, type PeerQuality } from '../../shell/voice/desktop';
import { useVoiceEngine, type VoiceEngine } from '../../shell/voice/engine';
import type { SignalTransport } from '../../shell/voice/mesh';
import { setLeaveVoiceOnAway } from '../../social/presence';
import { channelNumber, type Channel } from '../channels/logic';
import type { GroupSummary } from '../stores/groups';
import { useRecentVoiceStore } from '../stores/lists';
import { voiceApi } from './api';
import { readPresences, serverFlags, toggledDeaf, toggledMute, type Presence, type VoiceFlags } from './logic';

export const LIST_MS = 3_000;
export const PING_MS = 15_000;
const SOURCE = 'group';

const sound = (name: 'joinChannel' | 'leaveChannel') => void import('../../shell/voice/sounds').then((m) => m.playSound(name)).catch(() => undefined);

export interface VoiceRoom {
  channelId: string;
  channelName: string;
  myUserId: string;
  presences: Presence[] | null;
  error: string | null;
  inChannel: boolean;
  muted: boolean;
  deafened: boolean;
  busy: boolean;
  mesh: VoiceEngine;
  localStream: LocalCapture;
  shareError: string | null;
  peerQuality: Record<string, PeerQuality>;
  /** The speaking flags the cards report, for the bar and the overlay. */
  speaking: Record<string, boolean>;
  setSpeaking(userId: string, speaking: boolean): void;
  join(): Promise<void>;
  leave(): Promise<void>;
  toggleMute(): void;
  toggleDeaf(): void;
  toggleScreen(): Promise<void>;
  toggleWebcam(): Promise<void>;
}

export function useVoiceRoom(group: GroupSummary, channel: Channel): VoiceRoom {
  const channelNo = channelNumber(channel.id);
  const me = useAuthStore((s) => s.user?.id ?? '');
  const myName = useAuthStore((s) => s.user?.nickname || s.user?.displayName || '');
  const [presences, setPresences] = useState<Presence[] | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [flags, setFlags] = useState<VoiceFlags>({ muted: false, deafened: false });
  const [busy, setBusy] = useState(false);
  const [shareError, setShareError] = useState<string | null>(null);
  const [peerQuality, setPeerQuality] = useState<Record<string, PeerQuality>>({});
  const [speaking, setSpeakingMap] = useState<Record<string, boolean>>({});
  const capture = useLocalCapture();
  const live = useRef(true);
  const busyRef = useRef(false);
  const flagsRef = useRef(flags);
  flagsRef.current = flags;
  // A list read sent before the last local change must not undo it.
  const changeSeq = useRef(0);

  const inChannel = !!presences?.some((p) => p.userId === me);
  const inChannelRef = useRef(inChannel);
  inChannelRef.current = inChannel;

  const read = useCallback(async () => {
    if (channelNo === null) return;
    const seq = changeSeq.current;
    try {
      const rows = readPresences(await voiceApi.list(channelNo));
      if (!live.current) return;
      setPresences(rows);
      setError(null);
      const server = seq === changeSeq.current ? serverFlags(rows, me, flagsRef.current) : null;
      if (server) setFlags(server);
    } catch (e) {
      if (live.current) setError(errorText(e));
    }
  }, [channelNo, me]);

  // The list: at once, then every 3 s, never two at once.
  useEffect(() => {
    live.current = true;
    let running = false;
    const tick = async () => {
      if (running) return;
      running = true;
      await read();
      running = false;
    };
    void tick();
    const timer = setInterval(tick, LIST_MS);
    return () => {
      live.current = false;
      clearInterval(timer);
    };
  }, [read]);

  // The heartbeat while inside.
  useEffect(() => {
    if (!inChannel || channelNo === null) return;
    const timer = setInterval(() => void voiceApi.ping(channelNo).catch(() => undefined), PING_MS);
    return () => clearInterval(timer);
  }, [inChannel, channelNo]);

  const sendState = useCallback(
    (next: VoiceFlags) => {
      changeSeq.current += 1;
      flagsRef.current = next;
      setFlags(next);
      if (channelNo !== null) voiceApi.setState(channelNo, next.muted, next.deafened).catch(() => undefined);
    },
    [channelNo],
  );
  const toggleMute = useCallback(() => sendState(toggledMute(flagsRef.current)), [sendState]);
  // The tray's microphone item mutes the room too.
  useEffect(
    () =>
      useMicrophoneStore.subscribe((s, prev) => {
        if (s.muted !== prev.muted && inChannelRef.current && !flagsRef.current.deafened) sendState({ ...flagsRef.current, muted: s.muted });
      }),
    [sendState],
  );
  const toggleDeaf = useCallback(() => sendState(toggledDeaf(flagsRef.current)), [sendState]);

  const join = useCallback(async () => {
    if (busyRef.current || channelNo === null) return;
    busyRef.current = true;
    setBusy(true);
    try {
      const rows = readPresences(await voiceApi.join(channelNo));
      if (!live.current) return;
      changeSeq.current += 1;
      setPresences(rows);
      setError(null);
      const mine = rows.find((p) => p.userId === me);
      if (mine) setFlags({ muted: mine.muted, deafened: mine.deafened });
      useRecentVoiceStore.getState().record({ groupId: group.id, channelId: channel.id, groupName: group.name, channelName: channel.name, groupIconUrl: group.iconUrl });
      sound('joinChannel');
      showToast({ variant: 'success', title: `Connecté à #${channel.name}`, durationMs: 1600 });
    } catch (e) {
      showToast({ variant: 'danger', title: 'Connexion vocale refusée', description: errorText(e), durationMs: 3000, userError: true });
    } finally {
      busyRef.current = false;
      if (live.current) setBusy(false);
    }
  }, [channelNo, me, group.id, group.name, group.iconUrl, channel.id, channel.name]);

  const leave = useCallback(async () => {
    if (busyRef.current || channelNo === null) return;
    busyRef.current = true;
    setBusy(true);
    try {
      await voiceApi.leave(channelNo);
      // The caller is out now: a view closing before the next read sends no second leave.
      inChannelRef.current = false;
      if (live.current) setPresences((cur) => cur?.filter((p) => p.userId !== me) ?? null);
      sound('leaveChannel');
    } catch (e) {
      showToast({ variant: 'danger', title: 'Déconnexion vocale ratée', description: errorText(e), userError: true });
    } finally {
      busyRef.current = false;
      if (live.current) setBusy(false);
    }
    await read();
  }, [channelNo, me, read]);

  // Closing the view while inside leaves the room, once.
  useEffect(
    () => () => {
      if (inChannelRef.current && channelNo !== null) {
        inChannelRef.current = false;
        voiceApi.leave(channelNo).catch(() => undefined);
      }
    },
    [channelNo],
  );

  // Screen and camera only run inside the room.
  useEffect(() => {
    if (inChannel) return;
    if (capture.screenTrack) capture.disableScreen();
    if (capture.webcamTrack) capture.disableWebcam();
  }, [inChannel, capture.screenTrack, capture.webcamTrack]);
  const toggleScreen = useCallback(async () => {
    setShareError(null);
    if (capture.screenTrack) return capture.disableScreen();
    if (!(await capture.enableScreen())) setShareError(captureMessage(capture));
  }, [capture]);
  const toggleWebcam = useCallback(async () => {
    setShareError(null);
    if (capture.webcamTrack) return capture.disableWebcam();
    if (!(await capture.enableWebcam())) setShareError(captureMessage(capture));
  }, [capture]);

  const transport = useMemo<SignalTransport>(
    () => ({
      send: (toUser, kind, payload) => (channelNo === null ? Promise.resolve(null) : voiceApi.sendSignal(channelNo, toUser, kind, payload)),
      consume: () => (channelNo === null ? Promise.resolve([]) : voiceApi.consumeSignals(channelNo)),
    }),
    [channelNo],
  );
  const presenceIds = useMemo(() => (presences ?? []).map((p) => Number(p.userId)).filter(Number.isSafeInteger), [presences]);
  const mesh = useVoiceEngine({
    roomId: channelNo === null ? null : channel.id, selfId: me && Number.isSafeInteger(Number(me)) ? Number(me) : null, inRoom: inChannel, presences: presenceIds,
    muted: flags.muted || flags.deafened, screenTrack: capture.screenTrack, webcamTrack: capture.webcamTrack, transport,
  });

  // Connection quality of every peer, every 2 s while inside.
  useEffect(() => {
    if (!inChannel) {
      setPeerQuality({});
      return;
    }
    const timer = setInterval(async () => {
      const out: Record<string, PeerQuality> = {};
      for (const [id, pc] of mesh.connections()) {
        try {
          const report = await pc.getStats();
          out[id] = qualityOf([...report.values()] as Record<string, unknown>[]);
        } catch {
          out[id] = { pingMs: null, packetLossRatio: null, jitterMs: null };
        }
      }
      if (live.current) setPeerQuality(out);
    }, QUALITY_MS);
    return () => clearInterval(timer);
  }, [inChannel, mesh.connections]);

  const setSpeaking = useCallback((userId: string, on: boolean) => {
    setSpeakingMap((cur) => ((cur[userId] ?? false) === on ? cur : { ...cur, [userId]: on }));
    useActiveVoiceStore.getState().setSpeaking(userId, on);
  }, []);

  // The app-wide bar while inside.
  const others = useMemo(() => (presences ?? []).filter((p) => p.userId !== me), [presences, me]);
  const participants = useMemo(() => (presences ?? []).map((p) => ({ userId: p.userId, pseudo: p.userId === me ? myName || p.pseudo : p.pseudo, avatarUrl: p.avatarUrl, muted: p.muted })), [presences, me, myName]);
  useEffect(() => {
    if (!inChannel) return;
    const store = useActiveVoiceStore.getState();
    store.publish({ source: SOURCE, channelName: channel.name, participants, selfMuted: flags.muted, selfDeafened: flags.deafened });
  }, [inChannel, channel.name, participants, flags.muted, flags.deafened]);
  const actions = useRef({ toggleMute, toggleDeaf, leave });
  actions.current = { toggleMute, toggleDeaf, leave };
  useEffect(() => {
    if (!inChannel) return;
    useActiveVoiceStore.getState().setActions(SOURCE, {
      toggleMute: () => actions.current.toggleMute(),
      toggleDeaf: () => actions.current.toggleDeaf(),
      leave: () => void actions.current.leave(),
      focus: () => {
        const nav = useNavigationStore.getState().actions;
        nav.closeMainView();
        nav.closeSettings();
        nav.setNavTab('groupes');
      },
    });
    setLeaveVoiceOnAway(() => void actions.current.leave());
    return () => {
      setLeaveVoiceOnAway(null);
      useActiveVoiceStore.getState().clear(SOURCE);
      setSpeakingMap({});
    };
  }, [inChannel]);

  // The overlay window follows the room.
  useVoiceOverlay(inChannel, {
    channelName: channel.name,
    peers: others.map((p) => ({ userId: p.userId, pseudo: p.pseudo, speaking: !!speaking[p.userId], muted: p.muted })),
    selfMuted: flags.muted,
  });

  // Push-to-talk: the held key opens the microphone; off again, it stays open.
  const pttEnabled = useSettingsStore((s) => s.pttEnabled);
  const pttKey = useSettingsStore((s) => s.pttKey);
  const pttOn = pttEnabled && inChannel;
  usePushToTalk(pttOn, pttKey, (talking) => {
    if (flagsRef.current.deafened) return;
    if (flagsRef.current.muted === !talking) return;
    sendState({ ...flagsRef.current, muted: !talking });
  });
  const pttWasOn = useRef(false);
  useEffect(() => {
    if (pttWasOn.current && !pttOn && inChannelRef.current && flagsRef.current.muted && !flagsRef.current.deafened) sendState({ ...flagsRef.current, muted: false });
    pttWasOn.current = pttOn;
  }, [pttOn, sendState]);

  return {
    channelId: channel.id, channelName: channel.name, myUserId: me, presences, error, inChannel, muted: flags.muted, deafened: flags.deafened, busy,
    mesh, localStream: capture, shareError, peerQuality, speaking, setSpeaking, join, leave, toggleMute, toggleDeaf, toggleScreen, toggleWebcam,
  };
}

function captureMessage(c: LocalCapture): string {
  return c.lastError() ?? 'Partage impossible.';
}
