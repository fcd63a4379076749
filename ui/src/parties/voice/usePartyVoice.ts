// The voice connection of one open party channel: the participant list read at
// once and every 3 s, the heartbeat every 15 s while inside, joining and
// leaving, mute and deafen, screen and camera, and the voice engine's mesh
// with the party's signalling commands. Closing the channel while inside
// sends one leave.
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { readPresences, serverFlags, toggledDeaf, toggledMute, type Presence, type VoiceFlags } from '../../groups/voice/logic';
import { errorText } from '../../shell/bridge';
import { useAuthStore } from '../../shell/stores/auth';
import { showToast } from '../../shell/toasts';
import { useActiveVoiceStore } from '../../shell/voice/activeVoice';
import { useLocalCapture, type LocalCapture } from '../../shell/voice/capture';
import { useVoiceEngine, type VoiceEngine } from '../../shell/voice/engine';
import type { SignalTransport } from '../../shell/voice/mesh';
import type { Party } from '../logic';
import { partyVoiceApi } from './api';
import { mayStreamIn, OPEN_VOICE_CAPS, SHARE_REFUSED, voiceCapsFromRow, type VoiceCaps, type VoiceChannel } from './logic';

export const LIST_MS = 3_000;
export const PING_MS = 15_000;
const SOURCE = 'party';

const sound = (name: 'joinChannel' | 'leaveChannel') => void import('../../shell/voice/sounds').then((m) => m.playSound(name)).catch(() => undefined);

export interface PartyVoice {
  party: Party;
  channel: VoiceChannel;
  myUserId: string;
  presences: Presence[] | null;
  error: string | null;
  caps: VoiceCaps;
  mayStream: boolean;
  inChannel: boolean;
  muted: boolean;
  deafened: boolean;
  busy: boolean;
  mesh: VoiceEngine;
  capture: LocalCapture;
  shareError: string | null;
  speaking: Record<string, boolean>;
  setSpeaking(userId: string, speaking: boolean): void;
  join(): Promise<void>;
  leave(): Promise<void>;
  toggleMute(): void;
  toggleDeaf(): void;
  toggleScreen(): Promise<void>;
  toggleWebcam(): Promise<void>;
}

export function usePartyVoice(party: Party, channel: VoiceChannel): PartyVoice {
  const channelId = channel.id;
  const me = useAuthStore((s) => s.user?.id ?? '');
  const myName = useAuthStore((s) => s.user?.nickname || s.user?.displayName || '');
  const [presences, setPresences] = useState<Presence[] | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [caps, setCaps] = useState<VoiceCaps>(OPEN_VOICE_CAPS);
  const [flags, setFlags] = useState<VoiceFlags>({ muted: false, deafened: false });
  const [busy, setBusy] = useState(false);
  const [shareError, setShareError] = useState<string | null>(null);
  const [speaking, setSpeakingMap] = useState<Record<string, boolean>>({});
  const capture = useLocalCapture();
  const live = useRef(true);
  const busyRef = useRef(false);
  const flagsRef = useRef(flags);
  flagsRef.current = flags;
  // A list read sent before the last local change must not undo it.
  const changeSeq = useRef(0);
  const mayStream = mayStreamIn(party, me) && caps.canStream;

  const inChannel = !!presences?.some((p) => p.userId === me);
  const inChannelRef = useRef(inChannel);
  inChannelRef.current = inChannel;

  useEffect(() => {
    let on = true;
    partyVoiceApi.myCaps(channelId).then((row) => on && setCaps(voiceCapsFromRow(row)), () => on && setCaps(OPEN_VOICE_CAPS));
    return () => {
      on = false;
    };
  }, [channelId]);

  const read = useCallback(async () => {
    const seq = changeSeq.current;
    try {
      const rows = readPresences(await partyVoiceApi.list(channelId));
      if (!live.current) return;
      setPresences(rows);
      setError(null);
      const server = seq === changeSeq.current ? serverFlags(rows, me, flagsRef.current) : null;
      if (server) setFlags(server);
    } catch (e) {
      if (live.current) setError(errorText(e));
    }
  }, [channelId, me]);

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

  // The heartbeat while inside; a refusal (ban, role taken) shows at the next list.
  useEffect(() => {
    if (!inChannel) return;
    const timer = setInterval(() => void partyVoiceApi.ping(channelId).catch(() => undefined), PING_MS);
    return () => clearInterval(timer);
  }, [inChannel, channelId]);

  const sendState = useCallback(
    (next: VoiceFlags) => {
      changeSeq.current += 1;
      flagsRef.current = next;
      setFlags(next);
      partyVoiceApi.setState(channelId, next.muted, next.deafened).catch(() => undefined);
    },
    [channelId],
  );
  const toggleMute = useCallback(() => sendState(toggledMute(flagsRef.current)), [sendState]);
  const toggleDeaf = useCallback(() => sendState(toggledDeaf(flagsRef.current)), [sendState]);

  const join = useCallback(async () => {
    if (busyRef.current) return;
    busyRef.current = true;
    setBusy(true);
    try {
      const rows = readPresences(await partyVoiceApi.join(channelId));
      if (!live.current) return;
      changeSeq.current += 1;
      setPresences(rows);
      setError(null);
      const mine = rows.find((p) => p.userId === me);
      if (mine) setFlags({ muted: mine.muted, deafened: mine.deafened });
      sound('joinChannel');
      showToast({ variant: 'success', title: `Connecté à #${channel.name}`, durationMs: 1600 });
    } catch (e) {
      showToast({ variant: 'danger', title: 'Connexion vocale refusée', description: errorText(e), durationMs: 3000, userError: true });
    } finally {
      busyRef.current = false;
      if (live.current) setBusy(false);
    }
  }, [channelId, me, channel.name]);

  const leave = useCallback(async () => {
    if (busyRef.current) return;
    busyRef.current = true;
    setBusy(true);
    try {
      await partyVoiceApi.leave(channelId);
      // Out now: a view closing before the next read sends no second leave.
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
  }, [channelId, me, read]);

  // Closing the channel while inside leaves it, once.
  useEffect(
    () => () => {
      if (inChannelRef.current) {
        inChannelRef.current = false;
        partyVoiceApi.leave(channelId).catch(() => undefined);
      }
    },
    [channelId],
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
      if (!mayStreamIn(party, me)) {
        showToast({ variant: 'danger', title: SHARE_REFUSED, userError: true });
        return;
      }
      if (running) return stop();
      if (!(await start())) setShareError(capture.lastError() ?? 'Partage impossible.');
    },
    [party, me, capture],
  );
  const toggleScreen = useCallback(() => share(!!capture.screenTrack, capture.disableScreen, capture.enableScreen), [share, capture]);
  const toggleWebcam = useCallback(() => share(!!capture.webcamTrack, capture.disableWebcam, capture.enableWebcam), [share, capture]);

  const transport = useMemo<SignalTransport>(
    () => ({
      send: (toUser, kind, payload) => partyVoiceApi.sendSignal(channelId, toUser, kind, payload),
      consume: () => partyVoiceApi.consumeSignals(channelId),
    }),
    [channelId],
  );
  const presenceIds = useMemo(() => (presences ?? []).map((p) => Number(p.userId)).filter(Number.isSafeInteger), [presences]);
  const mesh = useVoiceEngine({
    roomId: `party:${channelId}`, selfId: me && Number.isSafeInteger(Number(me)) ? Number(me) : null, inRoom: inChannel, presences: presenceIds,
    muted: flags.muted || flags.deafened, screenTrack: capture.screenTrack, webcamTrack: capture.webcamTrack, transport,
  });

  const setSpeaking = useCallback((userId: string, on: boolean) => {
    setSpeakingMap((cur) => ((cur[userId] ?? false) === on ? cur : { ...cur, [userId]: on }));
    useActiveVoiceStore.getState().setSpeaking(userId, on);
  }, []);

  // The app-wide voice bar while inside.
  const participants = useMemo(() => (presences ?? []).map((p) => ({ userId: p.userId, pseudo: p.userId === me ? myName || p.pseudo : p.pseudo, avatarUrl: p.avatarUrl, muted: p.muted })), [presences, me, myName]);
  useEffect(() => {
    if (!inChannel) return;
    useActiveVoiceStore.getState().publish({ source: SOURCE, channelName: channel.name, participants, selfMuted: flags.muted, selfDeafened: flags.deafened });
  }, [inChannel, channel.name, participants, flags.muted, flags.deafened]);
  const actions = useRef({ toggleMute, toggleDeaf, leave });
  actions.current = { toggleMute, toggleDeaf, leave };
  useEffect(() => {
    if (!inChannel) return;
    useActiveVoiceStore.getState().setActions(SOURCE, {
      toggleMute: () => actions.current.toggleMute(),
      toggleDeaf: () => actions.current.toggleDeaf(),
      leave: () => void actions.current.leave(),
    });
    return () => {
      useActiveVoiceStore.getState().clear(SOURCE);
      setSpeakingMap({});
    };
  }, [inChannel]);

  return {
    party, channel, myUserId: me, presences, error, caps, mayStream, inChannel, muted: flags.muted, deafened: flags.deafened, busy, mesh, capture, shareError,
    speaking, setSpeaking, join, leave, toggleMute, toggleDeaf, toggleScreen, toggleWebcam,
  };
}
