// The connection of one open group voice channel: the shared voice channel
// (./useVoiceChannel.ts) over the group's voice commands, plus what the room
// shows outside its view: the recent voice rooms, the tray's microphone item,
// the overlay window, push-to-talk, leaving on automatic away and the
// connection quality of every peer.
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { useMicrophoneStore } from '../../shell/stores/microphone';
import { useNavigationStore } from '../../shell/stores/navigation';
import { useSettingsStore } from '../../shell/stores/settings';
import type { LocalCapture } from '../../shell/voice/capture';
import { QUALITY_MS, qualityOf, usePushToTalk, useVoiceOverlay, type PeerQuality } from '../../shell/voice/desktop';
import type { VoiceEngine } from '../../shell/voice/engine';
import { setLeaveVoiceOnAway } from '../../social';
import { channelNumber, type Channel } from '../channels/logic';
import type { GroupSummary } from '../stores/groups';
import { useRecentVoiceStore } from '../stores/lists';
import { voiceApi } from './api';
import type { Presence } from './logic';
import { useVoiceChannel } from './useVoiceChannel';

export { LIST_MS, PING_MS } from './useVoiceChannel';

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
  const room = useVoiceChannel(voiceApi, channelNo, channel.id, {
    channelName: channel.name,
    source: 'group',
    onJoined: () =>
      useRecentVoiceStore.getState().record({ groupId: group.id, channelId: channel.id, groupName: group.name, channelName: channel.name, groupIconUrl: group.iconUrl }),
    focus: () => {
      const nav = useNavigationStore.getState().actions;
      nav.closeMainView();
      nav.closeSettings();
      nav.setNavTab('groupes');
    },
  });
  const { inChannel, inChannelRef, flagsRef, sendState, mesh, speaking, presences, myUserId: me } = room;
  const [peerQuality, setPeerQuality] = useState<Record<string, PeerQuality>>({});

  // The tray's microphone item mutes the room too.
  useEffect(
    () =>
      useMicrophoneStore.subscribe((s, prev) => {
        if (s.muted !== prev.muted && inChannelRef.current && !flagsRef.current.deafened) sendState({ ...flagsRef.current, muted: s.muted });
      }),
    [sendState, inChannelRef, flagsRef],
  );

  // Connection quality of every peer, every 2 s while inside.
  useEffect(() => {
    if (!inChannel) {
      setPeerQuality({});
      return;
    }
    let live = true;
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
      if (live) setPeerQuality(out);
    }, QUALITY_MS);
    return () => {
      live = false;
      clearInterval(timer);
    };
  }, [inChannel, mesh.connections]);

  // Automatic away takes the user out of the room.
  const leaveRef = useRef(room.leave);
  leaveRef.current = room.leave;
  useEffect(() => {
    if (!inChannel) return;
    setLeaveVoiceOnAway(() => void leaveRef.current());
    return () => setLeaveVoiceOnAway(null);
  }, [inChannel]);

  // The overlay window follows the room.
  const others = useMemo(() => (presences ?? []).filter((p) => p.userId !== me), [presences, me]);
  useVoiceOverlay(inChannel, {
    channelName: channel.name,
    peers: others.map((p) => ({ userId: p.userId, pseudo: p.pseudo, speaking: !!speaking[p.userId], muted: p.muted })),
    selfMuted: room.muted,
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
  const releasePtt = useCallback(() => {
    if (inChannelRef.current && flagsRef.current.muted && !flagsRef.current.deafened) sendState({ ...flagsRef.current, muted: false });
  }, [sendState, inChannelRef, flagsRef]);
  useEffect(() => {
    if (pttWasOn.current && !pttOn) releasePtt();
    pttWasOn.current = pttOn;
  }, [pttOn, releasePtt]);

  return {
    channelId: channel.id, channelName: channel.name, myUserId: me, presences, error: room.error, inChannel, muted: room.muted, deafened: room.deafened, busy: room.busy,
    mesh, localStream: room.capture, shareError: room.shareError, peerQuality, speaking, setSpeaking: room.setSpeaking, join: room.join, leave: room.leave,
    toggleMute: room.toggleMute, toggleDeaf: room.toggleDeaf, toggleScreen: room.toggleScreen, toggleWebcam: room.toggleWebcam,
  };
}
