// The open stream's connection: for another user's stream a signalling
// client of its own and a viewer link; in self view the broadcast's own
// client and picture (no link to oneself). The chat rides on the same client.
import { useEffect, useState } from 'react';
import { tr as t } from '../../shell/i18n/tr';
import { useAuthStore } from '../../shell/stores/auth';
import { SignalingClient } from '../../shell/voice/signalling';
import { useLiveStreamStore } from '../../shell/stores/liveStream';
import { ViewerLink } from './link';
import { qualityRequest, useStreamShellStore } from './store';

export interface ViewerConnection {
  signaling: SignalingClient | null;
  link: ViewerLink | null;
  stream: MediaStream | null;
  /** How the link ended for this viewer, when it did. */
  removed: 'kicked' | 'banned' | null;
  /** The peer connection's state ("new" before the offer). */
  peerState: string;
}

const EMPTY: ViewerConnection = { signaling: null, link: null, stream: null, removed: null, peerState: 'new' };

export function useViewerConnection(): ViewerConnection {
  const isOpen = useStreamShellStore((s) => s.isOpen);
  const selfView = useStreamShellStore((s) => s.selfView);
  const streamId = useStreamShellStore((s) => s.customStreamId);
  const generation = useStreamShellStore((s) => s.generation);
  // Read only in self view, so the own broadcast never restarts another link.
  const ownSignaling = useLiveStreamStore((s) => (selfView ? s.signaling : null)) as SignalingClient | null;
  const ownStream = useLiveStreamStore((s) => (selfView ? s.localStream : null));
  const ownViewers = useLiveStreamStore((s) => s.viewers);
  const [conn, setConn] = useState<ViewerConnection>(EMPTY);

  useEffect(() => {
    if (isOpen && selfView) useStreamShellStore.getState().actions.setViewerCount(ownViewers);
  }, [isOpen, selfView, ownViewers]);

  useEffect(() => {
    if (!isOpen || !streamId) {
      setConn(EMPTY);
      return;
    }
    if (selfView) {
      setConn({ signaling: ownSignaling, link: null, stream: ownStream, removed: null, peerState: 'new' });
      return;
    }
    const shell = () => useStreamShellStore.getState();
    const current = () => shell().generation === generation;
    const act = shell().actions;
    const user = useAuthStore.getState().user;
    const signaling = new SignalingClient();
    let live = true;
    const onCount = (d: { viewerCount?: number }) => current() && typeof d?.viewerCount === 'number' && act.setViewerCount(d.viewerCount);
    signaling.on('viewer-count-updated', onCount);
    const link = new ViewerLink(signaling, streamId, {
      onRemoteStream: (stream) => {
        if (!current()) return;
        setConn((c) => (c.stream === stream ? c : { ...c, stream }));
        if (shell().status === 'connecting') {
          act.setStatus('live');
          // A stored choice goes out again once the stream is live.
          const layer = qualityRequest(shell().selectedQuality);
          if (layer) link.requestQuality(layer, shell().selectedSceneId);
        }
      },
      onStreamMeta: (meta, viewers) => {
        if (!current()) return;
        act.setMeta(meta);
        if (viewers !== null) act.setViewerCount(viewers);
      },
      onStreamInfo: (title, description, image) => current() && act.setStreamInfo(title, description, image),
      onPanelsInfo: (panels, cols) => current() && act.setPanels(panels, cols),
      onPartyInfo: (party) => current() && act.setPartyInfo(party),
      onSceneManifest: (scenes, activeId) => current() && act.setScenes(scenes, activeId),
      onQualityAck: (ack) => current() && act.setAppliedQuality(ack.appliedLayer, ack.appliedResolution, ack.captureHeight),
      onStreamEnded: () => current() && act.setStatus('ended', t('streaming.viewer.ended', 'Le streamer a coupé le live.')),
      onError: (message, notFound) =>
        current() && act.setStatus('error', notFound ? t('streaming.viewer.notFound', 'Stream introuvable') : t('streaming.viewer.error', 'Erreur : {{message}}', { message })),
      onConnectionState: (peerState) => current() && setConn((c) => ({ ...c, peerState })),
      onKicked: () => {
        if (!current()) return;
        setConn((c) => ({ ...c, stream: null, removed: 'kicked' }));
        act.setStatus('ended', t('streaming.viewer.kicked', 'Tu as été expulsé de ce live.'));
      },
      onBanned: () => {
        if (!current()) return;
        setConn((c) => ({ ...c, stream: null, removed: 'banned' }));
        act.setStatus('ended', t('streaming.viewer.banned', 'Tu as été banni de cette chaîne.'));
      },
    });
    setConn({ signaling, link, stream: null, removed: null, peerState: 'new' });
    const name = user?.displayName || user?.nickname || 'Anonyme';
    signaling
      .connect(name, Number(user?.id) || null)
      .then(() => {
        if (live) link.join();
      })
      .catch((e: unknown) => {
        if (live && current()) act.setStatus('error', t('streaming.viewer.error', 'Erreur : {{message}}', { message: e instanceof Error ? e.message : String(e) }));
      });
    return () => {
      live = false;
      link.leave();
      signaling.off('viewer-count-updated', onCount);
      signaling.disconnect();
    };
  }, [isOpen, selfView, streamId, generation, ownSignaling, ownStream]);

  return conn;
}
