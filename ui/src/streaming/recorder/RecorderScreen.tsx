// "Studio vidéo › Enregistrer": records the desktop with the encoder, with a
// microphone and a webcam overlay when chosen, or the voice-driven avatar.
import { useCallback, useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Circle, FolderOpen, Square, Upload } from 'lucide-react';
import { errorText } from '../../shell/bridge';
import { sessionToken } from '../../shell/bridge/calls';
import { Button } from '../../shell/kit';
import { showToast } from '../../shell/toasts';
import { usePolling } from '../../shell/usePolling';
import { recorder, type CaptureDevice } from '../api';
import { EncoderNotice, useEncoderCheck } from './encoder';
import { captureStartOf, captureSummary, diagramBox, elapsedOf, formatElapsed, FPS_CHOICES, POSITIONS, type WebcamPosition } from './logic';
import { PuppetAvatar, PuppetSettings } from './PuppetAvatar';
import { usePuppetAvatarStore } from './stores';
import './recorder.css';

type Phase = 'idle' | 'starting' | 'capturing' | 'stopping';
type Upload = { state: 'idle' | 'uploading' | 'success' | 'error'; result: string | null };

/** A device list switched on by a toggle: loaded when turned on, the first one selected. */
function useDeviceList(load: () => Promise<CaptureDevice[]>, failTitle: string, failText: string) {
  const [on, setOn] = useState(false);
  const [devices, setDevices] = useState<CaptureDevice[]>([]);
  const [selected, setSelected] = useState<string | null>(null);
  const toggle = useCallback(
    async (next: boolean) => {
      setOn(next);
      if (!next) return;
      try {
        const list = await load();
        const clean = Array.isArray(list) ? list.filter((d) => d && typeof d.id === 'string') : [];
        setDevices(clean);
        setSelected((cur) => (cur && clean.some((d) => d.id === cur) ? cur : clean[0]?.id ?? null));
      } catch {
        setDevices([]);
        setSelected(null);
        showToast({ variant: 'danger', title: failTitle, description: failText });
      }
    },
    [load, failTitle, failText],
  );
  const name = devices.find((d) => d.id === selected)?.name ?? selected;
  return { on, devices, selected, setSelected, toggle, name };
}

/** A device toggle and, when on, the list to pick from. */
function DeviceChoice({ list, locked, testId, label, deviceLabel, none }: { list: ReturnType<typeof useDeviceList>; locked: boolean; testId: string; label: string; deviceLabel: string; none: string }) {
  return (
    <>
      <label className="qzn-rec-check">
        <input type="checkbox" checked={list.on} disabled={locked} onChange={(e) => void list.toggle(e.target.checked)} data-testid={testId} />
        <span>{label}</span>
      </label>
      {list.on && (
        <select value={list.selected ?? ''} disabled={locked || !list.devices.length} onChange={(e) => list.setSelected(e.target.value)} data-testid={`${testId}-device`} aria-label={deviceLabel}>
          {!list.devices.length && <option value="">{none}</option>}
          {list.devices.map((d) => (
            <option key={d.id} value={d.id}>
              {d.name}
            </option>
          ))}
        </select>
      )}
    </>
  );
}

/** The live camera shown in the chosen corner while the webcam is on. */
function CameraPreview({ position }: { position: WebcamPosition }) {
  const { t } = useTranslation();
  const video = useRef<HTMLVideoElement>(null);
  const [error, setError] = useState<string | null>(null);
  useEffect(() => {
    let stream: MediaStream | null = null;
    let stopped = false;
    if (!navigator.mediaDevices?.getUserMedia) {
      setError(t('recorder.camera.unavailable', 'Caméra non disponible.'));
      return;
    }
    navigator.mediaDevices
      .getUserMedia({ video: { width: 320, height: 180 } })
      .then((s) => {
        if (stopped) return s.getTracks().forEach((tr) => tr.stop());
        stream = s;
        if (video.current) video.current.srcObject = s;
      })
      .catch((e: unknown) => {
        if (stopped) return;
        const name = (e as { name?: string })?.name;
        const message = (e as { message?: string })?.message;
        setError(name === 'NotAllowedError' ? t('recorder.camera.denied', 'Permission caméra refusée.') : message || t('recorder.camera.unavailable', 'Caméra non disponible.'));
      });
    return () => {
      stopped = true;
      stream?.getTracks().forEach((tr) => tr.stop());
    };
  }, [t]);
  return (
    <div className={`qzn-rec-cam qzn-rec-cam-${position}`} data-testid="recorder-camera">
      {error ? <span className="qzn-rec-warn">{error}</span> : <video ref={video} autoPlay muted playsInline width={192} height={108} />}
    </div>
  );
}

/** The composition diagram: the captured screen, the webcam box, the audio tag. */
function Composition({ webcam, position, audio }: { webcam: boolean; position: WebcamPosition; audio: boolean }) {
  const { t } = useTranslation();
  const box = diagramBox(position);
  return (
    <figure className="qzn-rec-diagram" data-testid="recorder-diagram">
      <svg viewBox="0 0 100 62" width={200} height={124} role="img" aria-label={t('recorder.diagram.label', 'Composition')}>
        <rect x={0.5} y={0.5} width={99} height={61} rx={3} className="qzn-rec-diagram-screen" />
        <text x={50} y={28} textAnchor="middle" className="qzn-rec-diagram-text">{t('recorder.diagram.screen', 'Écran capturé')}</text>
        <text x={50} y={36} textAnchor="middle" className="qzn-rec-diagram-small">{t('recorder.diagram.grab', '(x11grab / gdigrab / avfoundation)')}</text>
        {webcam && <rect x={box.x} y={box.y} width={28} height={8} rx={1.5} className="qzn-rec-diagram-cam" data-testid="recorder-diagram-cam" data-x={box.x} data-y={box.y} />}
        {audio && <text x={4} y={58} className="qzn-rec-diagram-small">♪ {t('recorder.diagram.audioTag', 'audio')}</text>}
      </svg>
      <figcaption>
        <ul>
          <li>{t('recorder.diagram.legendScreen', 'Écran (capture principale)')}</li>
          {webcam && <li>{t('recorder.diagram.legendWebcam', 'Webcam (320 × 180, coin {{position}})', { position })}</li>}
          {audio && <li>{t('recorder.diagram.legendAudio', 'Audio loopback')}</li>}
        </ul>
      </figcaption>
    </figure>
  );
}

export default function RecorderScreen() {
  const { t } = useTranslation();
  const encoder = useEncoderCheck();
  const [fps, setFps] = useState<number>(30);
  const audio = useDeviceList(recorder.audioDevices, t('recorder.devices.audio', 'Devices audio'), t('recorder.devices.audioFailed', 'Impossible de lister les périphériques.'));
  const webcam = useDeviceList(recorder.videoDevices, t('recorder.devices.video', 'Devices vidéo'), t('recorder.devices.videoFailed', 'Impossible de lister les caméras.'));
  const [position, setPosition] = useState<WebcamPosition>('br');
  const avatarOn = usePuppetAvatarStore((s) => s.enabled);
  const avatar = usePuppetAvatarStore((s) => s.actions);
  const [phase, setPhase] = useState<Phase>('idle');
  const [outputPath, setOutputPath] = useState<string | null>(null);
  const [startedAt, setStartedAt] = useState<number | null>(null);
  const [elapsed, setElapsed] = useState(0);
  const [upload, setUpload] = useState<Upload>({ state: 'idle', result: null });
  const capturing = phase === 'capturing' || phase === 'stopping';
  const webcamUsed = webcam.on && !avatarOn;

  // A recording started earlier (before leaving this screen) is picked up again.
  useEffect(() => {
    let alive = true;
    void (async () => {
      const running = await recorder.status().catch(() => false);
      if (!alive || !running) return;
      const path = await recorder.outputPath().catch(() => null);
      if (!alive) return;
      const start = captureStartOf(path);
      setOutputPath(path);
      setStartedAt(start === null ? Date.now() : start * 1000);
      setPhase((p) => (p === 'idle' ? 'capturing' : p));
    })();
    return () => {
      alive = false;
    };
  }, []);

  useEffect(() => {
    if (!capturing || startedAt === null) return;
    const tick = () => setElapsed(Math.max(0, elapsedOf(Math.floor(startedAt / 1000)) ?? 0));
    tick();
    const timer = setInterval(tick, 1000);
    return () => clearInterval(timer);
  }, [capturing, startedAt]);

  usePolling(
    async () => {
      const running = await recorder.status().catch(() => false);
      if (!running) setPhase((p) => (p === 'capturing' ? 'idle' : p));
    },
    3000,
    phase === 'capturing',
  );

  const start = async () => {
    if (!encoder.available || phase !== 'idle') return;
    setPhase('starting');
    const useAudio = audio.on && audio.selected !== null;
    const useWebcam = webcamUsed && webcam.selected !== null;
    try {
      const path = await recorder.start({
        fps,
        audioDeviceId: useAudio ? audio.selected : null,
        webcamDeviceId: useWebcam ? webcam.selected : null,
        webcamPosition: useWebcam ? position : null,
      });
      setOutputPath(typeof path === 'string' ? path : null);
      setStartedAt(Date.now());
      setElapsed(0);
      setUpload({ state: 'idle', result: null });
      setPhase('capturing');
      showToast({
        variant: 'success',
        title: t('recorder.started', 'Capture démarrée'),
        description: captureSummary(fps, useAudio ? audio.name : null, useWebcam ? { name: webcam.name ?? '', position } : null),
      });
    } catch (e) {
      setPhase('idle');
      showToast({ variant: 'danger', title: t('recorder.startFailed', 'Capture impossible'), description: errorText(e) });
    }
  };

  const stop = async () => {
    setPhase('stopping');
    try {
      await recorder.stop();
      const path = outputPath ?? (await recorder.outputPath().catch(() => null));
      setOutputPath(path);
      showToast({ variant: 'success', title: t('recorder.stopped', 'Capture arrêtée'), description: path ? t('recorder.file', 'Fichier : {{path}}', { path }) : t('recorder.done', 'Enregistrement terminé.') });
    } catch (e) {
      showToast({ variant: 'danger', title: t('recorder.stopFailed', 'Arrêt impossible'), description: errorText(e) });
    }
    setPhase('idle');
  };

  const sendClip = async () => {
    if (!outputPath) return;
    if (!sessionToken()) {
      showToast({ variant: 'warning', title: t('recorder.upload.login', 'Connexion requise pour uploader.'), userError: true });
      return;
    }
    setUpload({ state: 'uploading', result: null });
    try {
      const r = await recorder.upload(outputPath);
      const text = typeof r === 'string' ? r : t('recorder.upload.done', 'Clip téléversé');
      setUpload({ state: 'success', result: text });
      showToast({ variant: 'success', title: text });
    } catch (e) {
      setUpload({ state: 'error', result: errorText(e) });
      showToast({ variant: 'danger', title: t('recorder.upload.failed', 'Upload échoué — vérifie ta connexion.'), description: errorText(e), userError: true });
    }
  };

  const locked = phase !== 'idle';
  return (
    <section className="qzn-rec" data-testid="recorder-screen" data-phase={phase}>
      <header className="qzn-rec-head">
        <h2>{t('recorder.title', 'Enregistrer')}</h2>
        <p>{t('recorder.subtitle', 'Enregistre ton bureau en MP4 sur ce PC, avec ton micro et ta webcam si tu veux.')}</p>
      </header>
      <EncoderNotice check={encoder} installingText={t('recorder.encoder.installing', 'Installation automatique de FFmpeg en cours…')} />

      <div className="qzn-rec-grid">
        <div className="qzn-rec-panel">
          <label className="qzn-rec-field">
            <span>{t('recorder.fps', 'Images par seconde')}</span>
            <select value={fps} disabled={locked} onChange={(e) => setFps(Number(e.target.value))} data-testid="recorder-fps">
              {FPS_CHOICES.map((n) => (
                <option key={n} value={n}>
                  {t('recorder.summary.fps', '{{n}} fps', { n })}
                </option>
              ))}
            </select>
          </label>

          <DeviceChoice list={audio} locked={locked} testId="recorder-audio" label={t('recorder.audio', 'Audio')} deviceLabel={t('recorder.audioDevice', 'Périphérique audio')} none={t('recorder.noDevice', 'Aucun périphérique')} />
          {audio.on && <p className="qzn-rec-hint">{t('recorder.loopbackHint', 'Pour enregistrer le son du PC : sous Linux choisis la source « Monitor of … » de ta sortie ; sous Windows active « Mixage stéréo » (Paramètres son › Enregistrement) ; sous macOS installe BlackHole (brew install blackhole-2ch).')}</p>}

          {!avatarOn && (
            <>
              <DeviceChoice list={webcam} locked={locked} testId="recorder-webcam" label={t('recorder.webcam', 'Webcam en incrustation')} deviceLabel={t('recorder.webcamDevice', 'Caméra')} none={t('recorder.noCamera', 'Aucune caméra')} />
              {webcam.on && (
                <>
                  <div className="qzn-rec-row" role="group" aria-label={t('recorder.position', 'Coin de la webcam')}>
                    {POSITIONS.map((p) => (
                      <button key={p} type="button" className="qzn-rec-chip" disabled={locked} aria-pressed={position === p} onClick={() => setPosition(p)} data-position={p}>
                        {t(`recorder.positions.${p}`, { tl: 'Haut gauche', tr: 'Haut droite', bl: 'Bas gauche', br: 'Bas droite' }[p])}
                      </button>
                    ))}
                  </div>
                </>
              )}
            </>
          )}

          <label className="qzn-rec-check">
            <input type="checkbox" checked={avatarOn} onChange={(e) => avatar.setEnabled(e.target.checked)} data-testid="recorder-avatar" />
            <span>{t('recorder.avatar.toggle', 'Avatar animé par la voix (à la place de la webcam)')}</span>
          </label>
          {avatarOn && <PuppetSettings />}
        </div>

        <div className="qzn-rec-panel qzn-rec-stage">
          <div className="qzn-rec-preview">
            <Composition webcam={webcamUsed} position={position} audio={audio.on} />
            {webcamUsed && <CameraPreview position={position} />}
            {avatarOn && <PuppetAvatar />}
          </div>
          <div className="qzn-rec-actions">
            {capturing ? (
              <>
                <span className="qzn-rec-live" data-testid="recorder-elapsed">
                  <Circle size={10} fill="currentColor" /> {t('recorder.recording', 'ENREGISTREMENT')} {formatElapsed(elapsed)}
                </span>
                <Button variant="danger" leftIcon={<Square size={14} />} loading={phase === 'stopping'} onClick={() => void stop()} data-testid="recorder-stop">
                  {t('recorder.stop', 'Arrêter la capture')}
                </Button>
              </>
            ) : (
              <Button leftIcon={<Circle size={14} />} loading={phase === 'starting'} disabled={!encoder.available || phase !== 'idle'} onClick={() => void start()} data-testid="recorder-start">
                {t('recorder.start', 'Démarrer la capture')}
              </Button>
            )}
          </div>
          {outputPath && !capturing && (
            <div className="qzn-rec-after" data-testid="recorder-after">
              <p>
                {t('recorder.file', 'Fichier : {{path}}', { path: '' })}
                <code data-testid="recorder-path">{outputPath}</code>
              </p>
              <div className="qzn-rec-row">
                <Button size="sm" variant="secondary" leftIcon={<FolderOpen size={14} />} onClick={() => void recorder.openFolder(outputPath).catch((e) => showToast({ variant: 'danger', title: t('recorder.openFailed', 'Ouverture impossible'), description: errorText(e) }))} data-testid="recorder-open-folder">
                  {t('recorder.openFolder', 'Ouvrir le dossier')}
                </Button>
                <Button size="sm" variant="secondary" leftIcon={<Upload size={14} />} loading={upload.state === 'uploading'} onClick={() => void sendClip()} data-testid="recorder-upload">
                  {t('recorder.upload.button', 'Téléverser le clip')}
                </Button>
              </div>
              {upload.state === 'error' && upload.result && <p className="qzn-rec-warn" data-testid="recorder-upload-error">{upload.result}</p>}
              {upload.state === 'success' && upload.result && <p className="qzn-rec-ok">{upload.result}</p>}
            </div>
          )}
        </div>
      </div>
    </section>
  );
}
