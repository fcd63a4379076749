// Going live from the studio ("Diffuser") and coming back ("Arrêter"): the
// compositor's canvas and mixed audio become the broadcast, optionally
// delayed and recorded, announced to the signalling server, to followers and
// to the presence of the user's friends. The app-wide live store shows it.
import { tr as t } from '../../shell/i18n/tr';
import { sendFrame } from '../../shell/realtime';
import { useAuthStore } from '../../shell/stores/auth';
import { useSettingsStore } from '../../shell/stores/settings';
import { showToast } from '../../shell/toasts';
import { SignalingClient } from '../../shell/voice/signalling';
import { useProfilesStore, usePresenceStore } from '../../social';
import { useStreamAlertsStore } from '../alerts/store';
import { useLiveStreamStore } from '../../shell/stores/liveStream';
import type { Compositor } from '../studio/compositor';
import { activeScene, useStreamStudioStore } from '../studio/store';
import { useLivePanelsStore } from '../panels/livePanels';
import { liveApi } from './api';
import { createDelayPipeline, type DelayPipeline } from './delay';
import { useStreamMetaStore } from './metaStore';
import { captureProfile } from './quality';
import { uploadRecording, useRecordingsStore } from './recordings';
import { BroadcastSession, sceneManifest, streamIdFor } from './session';
import { streamShell, useStreamShellStore } from '../viewer';

const RECORDER_TYPES = ['video/webm;codecs=vp9,opus', 'video/webm;codecs=vp8,opus', 'video/webm', 'video/mp4'];

/** Page event read by the quests that count streams started in a place. */
export const QUEST_EVENT = 'qu3nzo:quest-event';

/** A thumbnail of the canvas: 320 pixels wide, JPEG at 0.6. */
export function thumbnailOf(canvas: HTMLCanvasElement): string {
  const w = 320;
  const h = Math.max(1, Math.round((canvas.height / Math.max(1, canvas.width)) * w));
  const small = document.createElement('canvas');
  small.width = w;
  small.height = h;
  small.getContext('2d')?.drawImage(canvas, 0, 0, w, h);
  return small.toDataURL('image/jpeg', 0.6);
}

interface Live {
  compositor: Compositor;
  signaling: SignalingClient;
  session: BroadcastSession | null;
  mic: MediaStream | null;
  delay: DelayPipeline | null;
  recorder: MediaRecorder | null;
  chunks: Blob[];
  startedAt: number;
  streamId: string;
  timers: ReturnType<typeof setTimeout>[];
  unsubscribe: (() => void)[];
  onFollow: ((d: { viewerId?: string; viewerName?: string; timestamp?: unknown }) => void) | null;
}

let live: Live | null = null;

export const isLive = () => live !== null;

/** Goes live with the studio's compositor. Resolves once on air or after a
 *  failure was shown and rolled back. */
export async function goLive(compositor: Compositor): Promise<void> {
  if (live) return;
  const store = useLiveStreamStore.getState().actions;
  const user = useAuthStore.getState().user;
  const name = user?.displayName || user?.nickname || 'Qu3nzo';
  const userId = Number(user?.id) || 0;
  const meta = useStreamMetaStore.getState();
  const capture = captureProfile(meta.captureQuality);
  const streamId = streamIdFor(name);
  const state: Live = { compositor, signaling: new SignalingClient(), session: null, mic: null, delay: null, recorder: null, chunks: [], startedAt: Date.now(), streamId, timers: [], unsubscribe: [], onFollow: null };
  live = state;
  store.setStatus('connecting', meta.gameSlug);
  try {
    const outgoing = new MediaStream(compositor.captureStream(30).getVideoTracks());
    try {
      state.mic = await navigator.mediaDevices.getUserMedia({ audio: true });
      compositor.attachMic(state.mic);
    } catch {
      showToast({ variant: 'warning', title: t('studio.live.noMic', 'Sans micro'), description: t('studio.live.noMicBody', 'Diffusion sans micro (son du bureau seul si capturé).') });
    }
    for (const track of compositor.captureAudioStream().getAudioTracks()) outgoing.addTrack(track);
    let stream = outgoing;
    const delaySec = useSettingsStore.getState().streamDelaySec;
    if (delaySec > 0) {
      try {
        state.delay = await createDelayPipeline(outgoing, delaySec);
        stream = state.delay.output;
      } catch {
        showToast({ variant: 'warning', title: t('studio.live.noDelay', 'Retard streamer désactivé'), description: t('studio.live.noDelayBody', 'Ton navigateur ne supporte pas le pipeline requis.') });
      }
    }
    store.setAudioControls({ setMicMuted: (m) => compositor.setMicMuted(m), setAudioMuted: (m) => compositor.setDesktopMuted(m) });
    if (meta.record) {
      try {
        const mimeType = RECORDER_TYPES.find((type) => MediaRecorder.isTypeSupported(type));
        const recorder = new MediaRecorder(stream, mimeType ? { mimeType } : undefined);
        recorder.ondataavailable = (e) => e.data.size && state.chunks.push(e.data);
        recorder.start(1000);
        state.recorder = recorder;
      } catch {
        showToast({ variant: 'warning', title: t('studio.live.noRecording', 'Enregistrement indisponible'), description: t('studio.live.noRecordingBody', 'La diffusion continue, mais sans enregistrement local.') });
      }
    }
    await state.signaling.connect(name, userId);
    if (live !== state) return;
    const studio = useStreamStudioStore.getState();
    const session = new BroadcastSession({
      signaling: state.signaling,
      externalStream: stream,
      captureQuality: capture.id,
      streamInfo: { customStreamId: streamId, title: meta.title.trim() || t('studio.live.defaultTitle', '{{name}} en direct', { name }), game: meta.gameLabel, streamerName: name, quality: capture.id, fps: capture.fps, streamerUserId: userId },
      description: meta.description,
      image: meta.image,
      panels: useLivePanelsStore.getState().panels,
      gridCols: useLivePanelsStore.getState().gridCols,
      scenes: sceneManifest(studio.scenes),
      activeSceneId: studio.activeSceneId,
      tier: null,
      onViewerCount: (n) => useLiveStreamStore.getState().actions.setViewers(n),
      onUploadStats: (s) => useLiveStreamStore.getState().actions.setNetwork(s),
      onError: (e) => {
        showToast({ variant: 'danger', title: t('studio.live.error', 'Erreur diffusion'), description: e instanceof Error ? e.message : String(e) });
        void stopLive();
      },
    });
    state.session = session;
    await session.start();
    state.onFollow = (d) => {
      const at = typeof d?.timestamp === 'string' || typeof d?.timestamp === 'number' ? new Date(d.timestamp).getTime() : NaN;
      useLiveStreamStore.getState().actions.addFollower({ id: String(d?.viewerId ?? d?.viewerName ?? Date.now()), name: String(d?.viewerName ?? ''), at: Number.isFinite(at) ? at : Date.now() });
      showToast({ variant: 'success', title: t('studio.live.newFollower', 'Nouveau follower'), description: String(d?.viewerName ?? '') });
      useStreamAlertsStore.getState().actions.push('follow', { user: String(d?.viewerName ?? '') });
    };
    state.signaling.on('new-follow', state.onFollow);
    // Thumbnails for the live lists: 3 s after going live, then every 15 s.
    const thumb = () => {
      try {
        state.signaling.sendThumbnail(streamId, thumbnailOf(compositor.canvas));
      } catch {
        /* the socket reconnects by itself */
      }
    };
    state.timers.push(setTimeout(thumb, 3000), setInterval(thumb, 15000));
    state.unsubscribe.push(followStudio(session), followMeta(session), followPanels(session));
    store.setLive(streamId, meta.gameSlug);
    store.setSignaling(state.signaling);
    store.setLocalStream(stream);
    void sendFrame({ type: 'presence.update', presence: 'streaming', game: meta.gameSlug });
    liveApi.notifyLiveStart(meta.title, meta.gameSlug).catch(() => undefined);
    const profile = user ? useProfilesStore.getState().profilesById[user.id] : undefined;
    window.dispatchEvent(new CustomEvent(QUEST_EVENT, { detail: { event: 'stream:started', city: profile?.city || null, country: profile?.country || null } }));
    // The viewer shell opens on the own stream, as the mini-player so the
    // studio stays in reach.
    streamShell().openSelfView(streamId, { streamerName: name, title: meta.title, description: meta.description, image: meta.image, game: meta.gameLabel, fps: 30, quality: '1080p', startTime: Date.now(), streamerUserId: userId || null });
    streamShell().enterPip();
    showToast({ variant: 'success', title: t('studio.live.onAir', 'En direct'), description: t('studio.live.onAirBody', 'Ta scène Studio est diffusée.') });
  } catch (e) {
    if (live === state) {
      showToast({ variant: 'danger', title: t('studio.live.failed', 'Diffusion impossible'), description: e instanceof Error ? e.message : String(e) });
      await stopLive();
    }
  }
}

/** Scene switches and edits reach the viewers; a switch applies the scene's
 *  mute choices. */
function followStudio(session: BroadcastSession) {
  return useStreamStudioStore.subscribe((s, prev) => {
    if (s.scenes === prev.scenes && s.activeSceneId === prev.activeSceneId) return;
    session.updateScenes(sceneManifest(s.scenes), s.activeSceneId);
    if (s.activeSceneId !== prev.activeSceneId) {
      const scene = activeScene(s);
      const liveStore = useLiveStreamStore.getState().actions;
      liveStore.setMicMuted(!!scene?.muteMicOnSwitch);
      liveStore.setAudioMuted(!!scene?.muteAudioOnSwitch);
    }
  });
}

function followMeta(session: BroadcastSession) {
  return useStreamMetaStore.subscribe((s, prev) => {
    if (s.title !== prev.title || s.description !== prev.description || s.image !== prev.image) session.updateStreamInfo(s.title, s.description, s.image);
    if (s.captureQuality !== prev.captureQuality) void session.updateCaptureQuality(s.captureQuality);
  });
}

function followPanels(session: BroadcastSession) {
  return useLivePanelsStore.subscribe((s, prev) => {
    if (s.panels !== prev.panels || s.gridCols !== prev.gridCols) session.updatePanels(s.panels, s.gridCols);
  });
}

/** Ends the broadcast: the recording is kept and uploaded, everything is
 *  released and the presence goes back to what it was. */
export async function stopLive(): Promise<void> {
  const state = live;
  if (!state) return;
  live = null;
  for (const timer of state.timers) clearInterval(timer);
  for (const off of state.unsubscribe) off();
  if (state.onFollow) state.signaling.off('new-follow', state.onFollow);
  state.session?.stop();
  if (state.recorder) await finishRecording(state);
  state.delay?.destroy();
  state.mic?.getTracks().forEach((tr) => tr.stop());
  state.signaling.disconnect();
  const store = useLiveStreamStore.getState().actions;
  store.setAudioControls(null);
  state.compositor.setMicMuted(false);
  state.compositor.setDesktopMuted(false);
  store.reset();
  const shell = useStreamShellStore.getState();
  if (shell.selfView && shell.customStreamId === state.streamId) shell.actions.close();
  void sendFrame({ type: 'presence.update', presence: usePresenceStore.getState().status, game: null });
}

async function finishRecording(state: Live) {
  const recorder = state.recorder!;
  if (recorder.state !== 'inactive') {
    await new Promise<void>((resolve) => {
      recorder.addEventListener('stop', () => resolve(), { once: true });
      recorder.stop();
    });
  }
  const type = recorder.mimeType || 'video/webm';
  const blob = new Blob(state.chunks, { type });
  if (!blob.size) return;
  const meta = useStreamMetaStore.getState();
  const user = useAuthStore.getState().user;
  const name = user?.displayName || user?.nickname || 'Qu3nzo';
  const rec = useRecordingsStore.getState().actions.add({
    blob, mimeType: type, durationMs: Date.now() - state.startedAt, game: meta.gameLabel, title: meta.title, description: meta.description, streamerName: name, startedAt: state.startedAt,
  });
  showToast({ variant: 'success', title: t('studio.live.recordingReady', 'Enregistrement prêt'), description: t('studio.live.recordingReadyBody', '{{size}} Mo — envoi vers ta bibliothèque privée…', { size: (blob.size / 1048576).toFixed(1) }) });
  if (user?.id) void uploadRecording(rec.id, user.id, name);
}
