// Settings sections that only read and write local preferences: display
// (window mode, zoom), audio and video devices, notifications with the
// start-at-login switch, emoticons and the controller.
import { useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { errorText, framework } from '../../shell/bridge';
import { pickFileToOpen } from '../../shell/fileDialogs';
import { desktopApi, shellApi } from '../../shell/api';
import { Button } from '../../shell/kit';
import { playNotificationSound, synthBeep } from '../../shell/notify';
import { useSettingsStore } from '../../shell/stores/settings';
import { showToast } from '../../shell/toasts';
import { tr } from '../../shell/i18n/tr';

export const ZOOM_CHOICES = [0.9, 1, 1.1, 1.25, 1.5];

function Switch({ label, checked, onChange, testId }: { label: string; checked: boolean; onChange: (v: boolean) => void; testId?: string }) {
  return (
    <label className="qzn-check">
      <input type="checkbox" role="switch" checked={checked} onChange={(e) => onChange(e.target.checked)} data-testid={testId} />
      {label}
    </label>
  );
}

function Slider({ label, value, min = 0, max = 1, step = 0.01, shown, onChange, testId }: { label: string; value: number; min?: number; max?: number; step?: number; shown: string; onChange: (v: number) => void; testId?: string }) {
  return (
    <label className="qzn-settings-row">
      <span>{label}</span>
      <input type="range" min={min} max={max} step={step} value={value} onChange={(e) => onChange(Number(e.target.value))} aria-label={label} data-testid={testId} />
      <output>{shown}</output>
    </label>
  );
}

const percent = (v: number) => `${Math.round(v * 100)} %`;

// ---- display -------------------------------------------------------------

type WindowMode = 'windowed' | 'maximized' | 'fullscreen';

/** Leaves full screen and un-maximises first, then enters the chosen mode. */
export async function applyWindowMode(mode: WindowMode) {
  await framework.windowSetFullscreen(false);
  await framework.windowUnmaximize();
  if (mode === 'maximized') await framework.windowMaximize();
  if (mode === 'fullscreen') await framework.windowSetFullscreen(true);
}

export function DisplaySettings() {
  const { t } = useTranslation();
  const zoom = useSettingsStore((s) => s.uiZoom);
  const setZoom = useSettingsStore((s) => s.actions.setUiZoom);
  const [mode, setMode] = useState<WindowMode | null>(null);
  useEffect(() => {
    let live = true;
    (async () => {
      const full = await framework.windowIsFullscreen();
      const max = full ? false : await framework.windowIsMaximized();
      if (live) setMode(full ? 'fullscreen' : max ? 'maximized' : 'windowed');
    })().catch(() => undefined);
    return () => {
      live = false;
    };
  }, []);
  const choose = (m: WindowMode) => {
    setMode(m);
    applyWindowMode(m).catch(() => undefined);
  };
  return (
    <>
      <h3>{t('deviceSettings.windowMode', 'Mode fenêtre')}</h3>
      <div className="qzn-chips" role="radiogroup" aria-label={t('deviceSettings.windowMode', 'Mode fenêtre')}>
        {([['windowed', 'Fenêtré'], ['maximized', 'Plein écran fenêtré'], ['fullscreen', 'Plein écran']] as [WindowMode, string][]).map(([m, label]) => (
          <button key={m} type="button" role="radio" aria-checked={mode === m} onClick={() => choose(m)}>{t(`deviceSettings.window.${m}`, label)}</button>
        ))}
      </div>
      <h3>{t('deviceSettings.zoom', 'Zoom de l’interface')}</h3>
      <div className="qzn-chips" role="radiogroup" aria-label={t('deviceSettings.zoom', 'Zoom de l’interface')} data-testid="settings-zoom">
        {ZOOM_CHOICES.map((z) => (
          <button key={z} type="button" role="radio" aria-checked={zoom === z} data-zoom={z} onClick={() => setZoom(z)}>
            {Math.round(z * 100)} %{z === 1 ? ` · ${t('deviceSettings.zoomDefault', 'Défaut')}` : ''}
          </button>
        ))}
      </div>
    </>
  );
}

// ---- devices -------------------------------------------------------------

type Kind = 'audioinput' | 'audiooutput' | 'videoinput';

/** The devices of one kind, "Défaut système" first; unlabelled ones are
 *  named by their position. */
export function deviceOptions(devices: { deviceId: string; kind: string; label: string }[], kind: Kind, unnamed: string): { id: string | null; label: string }[] {
  const list = devices.filter((d) => d.kind === kind && d.deviceId !== 'default');
  return [{ id: null, label: tr('deviceSettings.systemDefault', 'Défaut système') }, ...list.map((d, i) => ({ id: d.deviceId, label: d.label || unnamed.replace('{{n}}', String(i + 1)) }))];
}

function useDevices() {
  const { t } = useTranslation();
  const [devices, setDevices] = useState<MediaDeviceInfo[]>([]);
  const [error, setError] = useState<string | null>(null);
  const load = async () => {
    try {
      setDevices(await navigator.mediaDevices.enumerateDevices());
    } catch (e) {
      setError(errorText(e));
    }
  };
  useEffect(() => {
    void load();
  }, []);
  const allow = async (constraints: MediaStreamConstraints) => {
    try {
      const stream = await navigator.mediaDevices.getUserMedia(constraints);
      stream.getTracks().forEach((t) => t.stop());
      setError(null);
      await load();
    } catch {
      setError(t('deviceSettings.permissionDenied', 'Permission refusée par le navigateur. Réinitialise les permissions du site.'));
    }
  };
  return { devices, error, allow };
}

function DeviceSelect({ label, options, value, onChange, testId }: { label: string; options: { id: string | null; label: string }[]; value: string | null; onChange: (v: string | null) => void; testId: string }) {
  return (
    <label className="qzn-settings-row">
      <span>{label}</span>
      <select className="qzn-input" value={value ?? ''} onChange={(e) => onChange(e.target.value || null)} data-testid={testId}>
        {options.map((o) => <option key={o.id ?? ''} value={o.id ?? ''}>{o.label}</option>)}
      </select>
    </label>
  );
}

/** "CommandOrControl+Shift+K" from a key press; modifier keys alone give null. */
export function acceleratorOf(e: { key: string; ctrlKey: boolean; metaKey: boolean; altKey: boolean; shiftKey: boolean }): string | null {
  if (['Control', 'Meta', 'Alt', 'Shift', 'AltGraph', 'OS'].includes(e.key)) return null;
  const parts: string[] = [];
  if (e.ctrlKey || e.metaKey) parts.push('CommandOrControl');
  if (e.altKey) parts.push('Alt');
  if (e.shiftKey) parts.push('Shift');
  parts.push(e.key.length === 1 ? e.key.toUpperCase() : e.key);
  return parts.join('+');
}
export const shownAccelerator = (acc: string) => acc.replace('CommandOrControl', '⌘/Ctrl').replace('Shift', '⇧');

function PushToTalk() {
  const { t } = useTranslation();
  const s = useSettingsStore();
  const [capturing, setCapturing] = useState(false);
  const [saved, setSaved] = useState(false);
  useEffect(() => {
    if (!capturing) return;
    const on = (e: KeyboardEvent) => {
      e.preventDefault();
      if (e.key === 'Escape') return setCapturing(false);
      const acc = acceleratorOf(e);
      if (!acc) return;
      s.actions.setPttKey(acc);
      setCapturing(false);
      setSaved(true);
      setTimeout(() => setSaved(false), 1500);
    };
    window.addEventListener('keydown', on, true);
    return () => window.removeEventListener('keydown', on, true);
  }, [capturing, s.actions]);
  return (
    <div className="qzn-settings-row">
      <Switch label={t('deviceSettings.pushToTalk', 'Push-to-talk')} checked={s.pttEnabled} onChange={s.actions.setPttEnabled} />
      <kbd data-testid="ptt-key">{shownAccelerator(s.pttKey)}</kbd>
      <Button size="sm" variant="secondary" onClick={() => setCapturing(true)}>{capturing ? t('deviceSettings.pressKey', 'Appuie sur une touche…') : t('deviceSettings.changeKey', 'Changer la touche')}</Button>
      {saved && <small className="qzn-accent">{t('deviceSettings.saved', 'Sauvegardé')}</small>}
    </div>
  );
}

function Loopback() {
  const { t } = useTranslation();
  const s = useSettingsStore();
  const [level, setLevel] = useState<number | null>(null);
  const stop = useRef<(() => void) | null>(null);
  useEffect(() => () => stop.current?.(), []);
  const start = async () => {
    try {
      const stream = await navigator.mediaDevices.getUserMedia({ audio: s.audioInputDeviceId ? { deviceId: { exact: s.audioInputDeviceId } } : true });
      const ctx = new AudioContext();
      const source = ctx.createMediaStreamSource(stream);
      const gain = ctx.createGain();
      gain.gain.value = Math.min(2, Math.max(0, s.masterVolume * s.audioOutputVolume * (0.5 + s.audioInputGain)));
      const delay = ctx.createDelay();
      delay.delayTime.value = 0.12;
      const analyser = ctx.createAnalyser();
      analyser.fftSize = 256;
      source.connect(gain).connect(delay).connect(ctx.destination);
      source.connect(analyser);
      const buf = new Float32Array(256);
      let frame = 0;
      const tick = () => {
        analyser.getFloatTimeDomainData(buf);
        const rms = Math.sqrt(buf.reduce((a, v) => a + v * v, 0) / buf.length);
        setLevel(Math.min(1, rms * 3));
        frame = requestAnimationFrame(tick);
      };
      tick();
      const timer = setTimeout(() => stop.current?.(), 15_000);
      stop.current = () => {
        clearTimeout(timer);
        cancelAnimationFrame(frame);
        stream.getTracks().forEach((t) => t.stop());
        ctx.close().catch(() => undefined);
        stop.current = null;
        setLevel(null);
      };
    } catch {
      showToast({ variant: 'danger', title: t('deviceSettings.micUnavailable', 'Micro indisponible'), description: t('deviceSettings.permissionDenied', 'Permission refusée par le navigateur. Réinitialise les permissions du site.') });
    }
  };
  return (
    <div className="qzn-settings-row">
      <Button size="sm" variant="secondary" onClick={() => synthBeep({ wave: 'sine', peak: 0.3, attack: 'exponential' })}>{t('deviceSettings.playTest', 'Jouer un son test')}</Button>
      {level === null ? <Button size="sm" variant="secondary" onClick={start}>{t('deviceSettings.startLoopback', 'Démarrer le loopback')}</Button> : <Button size="sm" onClick={() => stop.current?.()}>{t('deviceSettings.stop', 'Arrêter')}</Button>}
      {level !== null && (
        <>
          <span className="qzn-trust-bar qzn-meter"><i style={{ width: `${Math.round(level * 100)}%`, background: 'var(--color-accent)' }} /></span>
          <small>{t('deviceSettings.feedbackWarn', '⚠️ Retire ton casque ou baisse le volume pour éviter le larsen.')}</small>
        </>
      )}
    </div>
  );
}

export function AudioSection() {
  const { t } = useTranslation();
  const s = useSettingsStore();
  const { devices, error, allow } = useDevices();
  const inputs = deviceOptions(devices, 'audioinput', t('deviceSettings.deviceN', 'Périphérique {{n}}', { n: '{{n}}' }));
  const outputs = deviceOptions(devices, 'audiooutput', t('deviceSettings.deviceN', 'Périphérique {{n}}', { n: '{{n}}' }));
  const unlabelled = devices.some((d) => d.kind === 'audioinput') && devices.filter((d) => d.kind === 'audioinput').every((d) => !d.label);
  return (
    <div className="qzn-settings-section" data-testid="settings-audio">
      <DeviceSelect label={t('deviceSettings.input', 'Entrée (micro)')} options={inputs} value={s.audioInputDeviceId} onChange={s.actions.setAudioInputDeviceId} testId="audio-input" />
      <DeviceSelect label={t('deviceSettings.output', 'Sortie')} options={outputs} value={s.audioOutputDeviceId} onChange={s.actions.setAudioOutputDeviceId} testId="audio-output" />
      {unlabelled && <Button size="sm" variant="secondary" onClick={() => allow({ audio: true })}>{t('deviceSettings.allow', 'Autoriser')}</Button>}
      {error && <p className="qzn-danger" role="alert">{error}</p>}
      <Slider label={t('deviceSettings.masterVolume', 'Volume général')} value={s.masterVolume} shown={percent(s.masterVolume)} onChange={s.actions.setMasterVolume} />
      <Slider label={t('deviceSettings.micGain', 'Gain du micro')} value={s.audioInputGain} shown={percent(s.audioInputGain)} onChange={s.actions.setAudioInputGain} />
      <Slider label={t('deviceSettings.outputVolume', 'Volume de sortie')} value={s.audioOutputVolume} shown={percent(s.audioOutputVolume)} onChange={s.actions.setAudioOutputVolume} />
      <Loopback />
      <h3>{t('deviceSettings.noiseReduction', 'Réduction de bruit')}</h3>
      <Switch label={t('deviceSettings.noiseGate', 'Noise gate')} checked={s.noiseSuppression} onChange={s.actions.setNoiseSuppression} />
      <Slider label={t('deviceSettings.threshold', 'Seuil')} value={s.noiseGateThreshold} shown={`${Math.round(-60 + 40 * s.noiseGateThreshold)} dBFS`} onChange={s.actions.setNoiseGateThreshold} />
      <small className="qzn-profile-muted">{t('deviceSettings.thresholdHint', '−60 dBFS (plus sensible) → −20 dBFS (moins sensible)')}</small>
      <PushToTalk />
    </div>
  );
}

const RESOLUTIONS: Record<string, [number, number]> = { '480p': [854, 480], '720p': [1280, 720], '1080p': [1920, 1080] };

export function VideoSection() {
  const { t } = useTranslation();
  const s = useSettingsStore();
  const { devices, error, allow } = useDevices();
  const cameras = deviceOptions(devices, 'videoinput', t('deviceSettings.cameraN', 'Caméra {{n}}', { n: '{{n}}' }));
  const preview = useRef<HTMLVideoElement>(null);
  const [stream, setStream] = useState<MediaStream | null>(null);
  const [cameraError, setCameraError] = useState<string | null>(null);
  useEffect(() => () => stream?.getTracks().forEach((t) => t.stop()), [stream]);
  const test = async () => {
    if (stream) {
      setStream(null);
      return;
    }
    const [width, height] = RESOLUTIONS[s.videoResolution] ?? RESOLUTIONS['720p'];
    try {
      const next = await navigator.mediaDevices.getUserMedia({ video: { deviceId: s.videoDeviceId ? { exact: s.videoDeviceId } : undefined, width: { ideal: width }, height: { ideal: height }, frameRate: { ideal: s.videoFps } } });
      setCameraError(null);
      setStream(next);
      if (preview.current) preview.current.srcObject = next;
    } catch {
      setCameraError(t('deviceSettings.cameraError', 'Impossible d’accéder à la caméra. Vérifie les permissions.'));
    }
  };
  return (
    <div className="qzn-settings-section" data-testid="settings-video">
      <DeviceSelect label={t('deviceSettings.camera', 'Caméra')} options={cameras} value={s.videoDeviceId} onChange={s.actions.setVideoDeviceId} testId="video-device" />
      {cameras.length > 1 && devices.filter((d) => d.kind === 'videoinput').every((d) => !d.label) && <Button size="sm" variant="secondary" onClick={() => allow({ video: true })}>{t('deviceSettings.allow', 'Autoriser')}</Button>}
      {error && <p className="qzn-danger" role="alert">{error}</p>}
      <div className="qzn-chips" role="radiogroup" aria-label={t('deviceSettings.resolution', 'Résolution')}>
        {Object.keys(RESOLUTIONS).map((r) => <button key={r} type="button" role="radio" aria-checked={s.videoResolution === r} onClick={() => s.actions.setVideoResolution(r)}>{r}</button>)}
      </div>
      <div className="qzn-chips" role="radiogroup" aria-label={t('deviceSettings.fps', 'Images par seconde')}>
        {[15, 30, 60].map((f) => <button key={f} type="button" role="radio" aria-checked={s.videoFps === f} onClick={() => s.actions.setVideoFps(f)}>{f} fps</button>)}
      </div>
      <Button size="sm" variant="secondary" onClick={test} data-testid="camera-test">{stream ? t('deviceSettings.stopTest', 'Arrêter le test') : t('deviceSettings.testCamera', 'Tester la caméra')}</Button>
      {cameraError && <p className="qzn-danger" role="alert">{cameraError}</p>}
      <video ref={preview} autoPlay muted playsInline hidden={!stream} className="qzn-camera-preview" data-testid="camera-preview" />
      <Slider label={t('deviceSettings.streamDelay', 'Retard streamer (anti stream-snipe)')} value={s.streamDelaySec} min={0} max={30} step={1} shown={s.streamDelaySec === 0 ? t('deviceSettings.realtime', 'Temps réel') : `${s.streamDelaySec} s`} onChange={s.actions.setStreamDelaySec} />
      <small className="qzn-profile-muted">{t('deviceSettings.delayHint', 'Environ 3 Mo de mémoire par seconde de retard ; appliqué dès la prochaine diffusion.')}</small>
    </div>
  );
}

// ---- notifications ----------------------------------------------------------

const SOUND_TYPES: Record<string, string> = { mp3: 'audio/mpeg', wav: 'audio/wav', ogg: 'audio/ogg', m4a: 'audio/mp4', aac: 'audio/aac', flac: 'audio/flac' };

/** The bytes of a sound file as a data URL typed by its extension. */
export function soundDataUrl(path: string, bytes: number[] | Uint8Array): string {
  const ext = (path.split('.').pop() ?? '').toLowerCase();
  let binary = '';
  const arr = bytes instanceof Uint8Array ? bytes : Uint8Array.from(bytes);
  for (let i = 0; i < arr.length; i += 0x8000) binary += String.fromCharCode(...arr.subarray(i, i + 0x8000));
  return `data:${SOUND_TYPES[ext] ?? 'audio/mpeg'};base64,${btoa(binary)}`;
}

export function NotificationsSection() {
  const { t } = useTranslation();
  const s = useSettingsStore();
  useEffect(() => {
    desktopApi.autostartIsEnabled().then((on) => useSettingsStore.getState().actions.setStartWithWindows(on === true), () => undefined);
  }, []);
  const pick = async () => {
    const path = await pickFileToOpen(t('deviceSettings.pickSoundTitle', 'Choisir un son de notification'), 'Audio', Object.keys(SOUND_TYPES));
    if (!path) return;
    try {
      const arr = await shellApi.audioReadFile(path);
      const name = path.split(/[\\/]/).pop() ?? path;
      s.actions.setNotificationSound(soundDataUrl(path, arr), name);
      showToast({ variant: 'success', title: t('deviceSettings.soundLoaded', 'Son chargé'), description: name });
    } catch (e) {
      showToast({ variant: 'danger', title: t('deviceSettings.soundUnreadable', 'Son illisible'), description: errorText(e) });
    }
  };
  const autostart = async (on: boolean) => {
    try {
      await (on ? desktopApi.autostartEnable() : desktopApi.autostartDisable());
      s.actions.setStartWithWindows(on);
    } catch (e) {
      showToast({ variant: 'danger', title: t('deviceSettings.autostartFailed', 'Réglage du démarrage impossible'), description: errorText(e) });
    }
  };
  return (
    <div className="qzn-settings-section" data-testid="settings-notifications">
      <Switch label={t('deviceSettings.enableNotifs', 'Activer les notifications')} checked={s.notificationsEnabled} onChange={s.actions.setNotificationsEnabled} testId="notif-master" />
      <h3>{t('deviceSettings.soundTitle', 'Son de notification')}</h3>
      <p className="qzn-profile-muted">{s.notificationSoundName ?? t('deviceSettings.builtinDing', 'Ding intégré')} · {t('deviceSettings.formats', 'MP3, WAV, OGG, M4A, AAC ou FLAC, 2 Mo au plus.')}</p>
      <div className="qzn-settings-row">
        <Button size="sm" variant="secondary" onClick={pick}>{t('deviceSettings.pickSound', 'Choisir un son')}</Button>
        <Button size="sm" variant="ghost" onClick={() => { s.actions.setNotificationSound(null, null); showToast({ title: t('deviceSettings.soundReset', 'Son réinitialisé'), description: t('deviceSettings.soundResetDesc', 'Le ding intégré sera utilisé.') }); }}>{t('deviceSettings.reset', 'Réinitialiser')}</Button>
        <Button size="sm" variant="ghost" onClick={() => playNotificationSound('notif')}>{t('deviceSettings.listen', 'Écouter')}</Button>
      </div>
      <Slider label={t('deviceSettings.volume', 'Volume')} value={s.notificationSoundVolume} shown={percent(s.notificationSoundVolume)} onChange={s.actions.setNotificationSoundVolume} />
      {s.notificationSoundVolume === 0 && <small className="qzn-profile-muted">{t('deviceSettings.volumeZero', 'Volume à 0 : seuls la notification système et le toast restent.')}</small>}
      <Switch label={t('deviceSettings.dmSound', 'Son des messages privés')} checked={s.dmSoundEnabled} onChange={s.actions.setDmSoundEnabled} />
      <Switch label={t('deviceSettings.dmSystem', 'Notification système des messages privés')} checked={s.dmSystemNotifEnabled} onChange={s.actions.setDmSystemNotifEnabled} />
      <Switch label={t('deviceSettings.mentionSound', 'Son des mentions')} checked={s.mentionSoundEnabled} onChange={s.actions.setMentionSoundEnabled} />
      <Switch label={t('deviceSettings.notifSound', 'Son des notifications')} checked={s.notifSoundEnabled} onChange={s.actions.setNotifSoundEnabled} />
      <h3>{t('deviceSettings.startup', 'Démarrage')}</h3>
      <Switch label={t('deviceSettings.startWithSession', 'Démarrer avec la session')} checked={s.startWithWindows} onChange={autostart} testId="notif-autostart" />
      <small className="qzn-profile-muted">{t('deviceSettings.startupHint', 'Qu3nzo démarre alors réduit dans la zone de notification.')}</small>
    </div>
  );
}

// ---- controller ---------------------------------------------------------------

interface PadState { id: string; index: number; buttons: string; axes: string }

/** One controller as listed: its id (or "Gamepad n"), the pressed buttons as
 *  a bit field in four hexadecimal digits and the first four axes. */
export function padState(pad: { id: string; index: number; buttons: readonly { pressed: boolean }[]; axes: readonly number[] }): PadState {
  let bits = 0;
  pad.buttons.slice(0, 32).forEach((b, n) => {
    if (b.pressed) bits = (bits | (1 << n)) >>> 0;
  });
  return {
    id: pad.id || `Gamepad ${pad.index}`,
    index: pad.index,
    buttons: bits.toString(16).padStart(4, '0'),
    axes: pad.axes.slice(0, 4).map((v) => v.toFixed(2)).join(' '),
  };
}

export function GamepadSection() {
  const { t } = useTranslation();
  const share = useSettingsStore((s) => s.shareGamepadEnabled);
  const setShare = useSettingsStore((s) => s.actions.setShareGamepadEnabled);
  const [pads, setPads] = useState<PadState[]>([]);
  const last = useRef('');
  // Pads are read on every display frame only while one is connected; with
  // none, the page waits for the browser to announce one.
  useEffect(() => {
    let frame = 0;
    const poll = () => {
      frame = 0;
      const list = Array.from(navigator.getGamepads?.() ?? []).filter((p): p is Gamepad => !!p).map(padState);
      const key = JSON.stringify(list);
      if (key !== last.current) {
        last.current = key;
        setPads(list);
      }
      if (list.length) frame = requestAnimationFrame(poll);
    };
    const onConnected = () => {
      if (!frame) poll();
    };
    window.addEventListener('gamepadconnected', onConnected);
    window.addEventListener('gamepaddisconnected', onConnected);
    poll();
    return () => {
      cancelAnimationFrame(frame);
      window.removeEventListener('gamepadconnected', onConnected);
      window.removeEventListener('gamepaddisconnected', onConnected);
    };
  }, []);
  return (
    <div className="qzn-settings-section" data-testid="settings-gamepad">
      <Switch label={t('deviceSettings.padShare', 'Proposer ma manette au partage')} checked={share} onChange={setShare} testId="gamepad-share" />
      {pads.length === 0 ? (
        <p className="qzn-profile-muted">{t('deviceSettings.padNoneBefore', 'Aucune manette détectée. Branche ta manette puis ')}<strong>{t('deviceSettings.padNoneButton', 'appuie sur un bouton')}</strong>{t('deviceSettings.padNoneAfter', ' pour qu’elle soit reconnue (sécurité navigateur).')}</p>
      ) : (
        <ul className="qzn-plain-list">
          {pads.map((p) => <li key={p.index}><strong>{p.id}</strong> · #{p.index} · 0x{p.buttons} · {p.axes}</li>)}
        </ul>
      )}
    </div>
  );
}
