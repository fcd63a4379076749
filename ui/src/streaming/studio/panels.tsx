// The stage editor around the compositor: the scene bar, the sources panel,
// the stage with its draggable boxes and the properties panel.
import { useEffect, useRef, useState, type PointerEvent as ReactPointerEvent, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { ChevronDown, ChevronUp, Eye, EyeOff, Lock, LockOpen, MicOff, Pencil, Plus, RotateCcw, Trash2, VolumeX } from 'lucide-react';
import { askConfirmation } from '../../shell/confirm';
import { UserText } from '../../shell/kit';
import { showToast } from '../../shell/toasts';
import { useEmoticonsStore } from '../../social';
import { uploadAsset } from './assets';
import type { Compositor } from './compositor';
import { dragBox } from './geometry';
import { byZ, effectiveShortcut, keyLabel, SOURCE_KIND_ORDER, SOURCE_KINDS, type BgMode, type Source, type SourceKind } from './scene';
import { activeScene, selectedSource, useStreamStudioStore } from './store';

/** Listens for the next key (not a modifier); Escape cancels. */
export function useKeyCapture(onKey: (key: string) => void) {
  const [capturing, setCapturing] = useState(false);
  useEffect(() => {
    if (!capturing) return;
    const h = (e: KeyboardEvent) => {
      if (['Shift', 'Control', 'Alt', 'Meta'].includes(e.key)) return;
      e.preventDefault();
      e.stopPropagation();
      setCapturing(false);
      if (e.key !== 'Escape') onKey(e.key);
    };
    window.addEventListener('keydown', h, true);
    return () => window.removeEventListener('keydown', h, true);
  }, [capturing, onKey]);
  return [capturing, () => setCapturing(true)] as const;
}

function KeyButton({ value, onKey, title }: { value: string | null; onKey: (key: string) => void; title: string }) {
  const { t } = useTranslation();
  // The capture listens before the studio's shortcuts and stops the key there.
  const [capturing, start] = useKeyCapture(onKey);
  return (
    <button type="button" className="qzn-studio-key" data-capturing={capturing || undefined} title={title} onClick={start}>
      {capturing ? t('studio.keys.press', 'Touche…') : keyLabel(value)}
    </button>
  );
}

export function SceneBar() {
  const { t } = useTranslation();
  const scenes = useStreamStudioStore((s) => s.scenes);
  const activeId = useStreamStudioStore((s) => s.activeSceneId);
  const a = useStreamStudioStore((s) => s.actions);
  const add = () => {
    const name = window.prompt(t('studio.scenes.newPrompt', 'Nom de la nouvelle scène :'), t('studio.scenes.newDefault', 'Scène {{n}}', { n: scenes.length + 1 }));
    if (name !== null) a.addScene(name);
  };
  const reset = async () => {
    if (!(await askConfirmation(t('studio.scenes.resetConfirm', 'Réinitialiser les scènes (Main + BRB) ? Modifications locales perdues.')))) return;
    a.resetSeed();
    showToast({ variant: 'success', title: t('studio.scenes.resetDone', 'Scènes réinitialisées') });
  };
  return (
    <div className="qzn-studio-scenes" data-testid="studio-scenes" role="toolbar" aria-label={t('studio.scenes.title', 'Scènes')}>
      {scenes.map((scene, i) => (
        <div key={scene.id} className="qzn-studio-scene" data-active={scene.id === activeId || undefined} data-testid="studio-scene" data-scene={scene.name}>
          <KeyButton value={effectiveShortcut(scene, i)} onKey={(k) => a.setSceneShortcut(scene.id, k)} title={t('studio.scenes.shortcut', 'Raccourci de la scène')} />
          <button type="button" className="qzn-studio-scene-name" aria-pressed={scene.id === activeId} onClick={() => a.setActiveScene(scene.id)}>
            <UserText>{scene.name}</UserText>
          </button>
          <button type="button" className="qzn-studio-toggle" aria-pressed={!!scene.muteMicOnSwitch} title={t('studio.scenes.muteMic', 'Couper le micro en passant sur cette scène')} onClick={() => a.toggleSceneMuteMic(scene.id)}>
            <MicOff size={14} />
          </button>
          <button type="button" className="qzn-studio-toggle" aria-pressed={!!scene.muteAudioOnSwitch} title={t('studio.scenes.muteAudio', 'Couper le son du stream en passant sur cette scène')} onClick={() => a.toggleSceneMuteAudio(scene.id)}>
            <VolumeX size={14} />
          </button>
        </div>
      ))}
      <button type="button" className="qzn-studio-add" onClick={add} data-testid="studio-add-scene">
        <Plus size={14} /> {t('studio.scenes.add', 'Scène')}
      </button>
      <button type="button" className="qzn-studio-add" onClick={() => void reset()} title={t('studio.scenes.reset', 'Réinitialiser')}>
        <RotateCcw size={14} />
      </button>
    </div>
  );
}

const ADDABLE: SourceKind[] = SOURCE_KIND_ORDER.filter((k) => k !== 'browser' && k !== 'game');

export function SourcesPanel() {
  const { t } = useTranslation();
  const scene = useStreamStudioStore(activeScene);
  const sceneCount = useStreamStudioStore((s) => s.scenes.length);
  const selectedId = useStreamStudioStore((s) => s.selectedSourceId);
  const a = useStreamStudioStore((s) => s.actions);
  if (!scene) return <aside className="qzn-studio-panel" />;
  const list = byZ(scene.sources).reverse();
  const rename = () => {
    const name = window.prompt(t('studio.scenes.renamePrompt', 'Renommer la scène :'), scene.name);
    if (name !== null) a.renameScene(scene.id, name);
  };
  const removeScene = async () => {
    if (await askConfirmation(t('studio.scenes.deleteConfirm', 'Supprimer la scène « {{name}} » ?', { name: scene.name }))) a.removeScene(scene.id);
  };
  const removeSource = async (src: Source) => {
    if (await askConfirmation(t('studio.sources.deleteConfirm', 'Supprimer la source « {{name}} » ?', { name: src.name }))) a.removeSource(src.id);
  };
  return (
    <aside className="qzn-studio-panel" data-testid="studio-sources">
      <header className="qzn-studio-panel-head">
        <UserText as="h3">{scene.name}</UserText>
        <button type="button" className="qzn-studio-icon" title={t('studio.scenes.rename', 'Renommer la scène')} onClick={rename}>
          <Pencil size={14} />
        </button>
        {sceneCount > 1 && (
          <button type="button" className="qzn-studio-icon" title={t('studio.scenes.delete', 'Supprimer la scène')} onClick={() => void removeScene()}>
            <Trash2 size={14} />
          </button>
        )}
      </header>
      {list.length === 0 && <p className="qzn-muted qzn-studio-empty">{t('studio.sources.empty', 'Aucune source. Ajoute-en une depuis le menu en bas.')}</p>}
      <ul className="qzn-studio-sources">
        {list.map((src, i) => (
          <li key={src.id} data-selected={src.id === selectedId || undefined} data-testid="studio-source" data-kind={src.kind}>
            <button type="button" className="qzn-studio-source-name" onClick={() => a.selectSource(src.id)}>
              <span aria-hidden>{SOURCE_KINDS[src.kind].emoji}</span> <UserText>{src.name}</UserText>
            </button>
            <button type="button" className="qzn-studio-icon" title={src.visible ? t('studio.sources.hide', 'Masquer') : t('studio.sources.show', 'Afficher')} onClick={() => a.toggleSourceVisible(src.id)}>
              {src.visible ? <Eye size={14} /> : <EyeOff size={14} />}
            </button>
            <button type="button" className="qzn-studio-icon" title={src.locked ? t('studio.sources.unlock', 'Déverrouiller') : t('studio.sources.lock', 'Verrouiller')} onClick={() => a.toggleSourceLocked(src.id)}>
              {src.locked ? <Lock size={14} /> : <LockOpen size={14} />}
            </button>
            <button type="button" className="qzn-studio-icon" disabled={i === 0} title={t('studio.sources.up', 'Monter')} onClick={() => a.reorderSource(src.id, 'up')}>
              <ChevronUp size={14} />
            </button>
            <button type="button" className="qzn-studio-icon" disabled={i === list.length - 1} title={t('studio.sources.down', 'Descendre')} onClick={() => a.reorderSource(src.id, 'down')}>
              <ChevronDown size={14} />
            </button>
            <button type="button" className="qzn-studio-icon" title={t('studio.sources.delete', 'Supprimer')} onClick={() => void removeSource(src)}>
              <Trash2 size={14} />
            </button>
          </li>
        ))}
      </ul>
      <div className="qzn-studio-add-sources">
        {ADDABLE.map((kind) => (
          <button key={kind} type="button" className="qzn-studio-add" data-testid={`studio-add-${kind}`} onClick={() => a.addSource(kind)}>
            <span aria-hidden>{SOURCE_KINDS[kind].emoji}</span> {t(`studio.kinds.${kind}`, SOURCE_KINDS[kind].label)}
          </button>
        ))}
      </div>
    </aside>
  );
}

export function Stage({ compositor, children }: { compositor: Compositor | null; children?: ReactNode }) {
  const { t } = useTranslation();
  const scene = useStreamStudioStore(activeScene);
  const selectedId = useStreamStudioStore((s) => s.selectedSourceId);
  const a = useStreamStudioStore((s) => s.actions);
  const host = useRef<HTMLDivElement>(null);
  const stage = useRef<HTMLDivElement>(null);
  useEffect(() => {
    const el = host.current;
    if (!el || !compositor) return;
    compositor.canvas.className = 'qzn-studio-canvas';
    compositor.canvas.dataset.testid = 'studio-canvas';
    el.appendChild(compositor.canvas);
    return () => compositor.canvas.remove();
  }, [compositor]);
  const press = (src: Source) => (e: ReactPointerEvent<HTMLDivElement>) => {
    a.selectSource(src.id);
    if (src.locked || !stage.current) return;
    const rect = stage.current.getBoundingClientRect();
    const start = { x: e.clientX, y: e.clientY, box: src.box };
    const target = e.currentTarget;
    target.setPointerCapture?.(e.pointerId);
    const move = (ev: PointerEvent) => a.updateSource(src.id, { box: dragBox(start.box, ev.clientX - start.x, ev.clientY - start.y, rect.width, rect.height) });
    const up = () => {
      target.removeEventListener('pointermove', move);
      target.removeEventListener('pointerup', up);
      target.removeEventListener('pointercancel', up);
    };
    target.addEventListener('pointermove', move);
    target.addEventListener('pointerup', up);
    target.addEventListener('pointercancel', up);
  };
  const visible = scene ? byZ(scene.sources).filter((s) => s.visible) : [];
  return (
    <div className="qzn-studio-stage" ref={stage} data-testid="studio-stage">
      <div className="qzn-studio-canvas-host" ref={host} />
      {visible.map((src) => {
        const colour = SOURCE_KINDS[src.kind].color;
        const selected = src.id === selectedId;
        return (
          <div
            key={src.id}
            className="qzn-studio-hitbox"
            data-testid="studio-hitbox"
            data-source={src.id}
            data-selected={selected || undefined}
            data-locked={src.locked || undefined}
            style={{
              left: `${src.box.x * 100}%`, top: `${src.box.y * 100}%`, width: `${src.box.w * 100}%`, height: `${src.box.h * 100}%`,
              borderColor: colour, borderStyle: selected ? 'solid' : 'dashed', background: `${colour}14`, zIndex: selected ? 1000 : 1 + src.z,
            }}
            onPointerDown={press(src)}
            title={src.name}
          />
        );
      })}
      {visible.length === 0 && (
        <div className="qzn-studio-stage-empty">
          <strong>{t('studio.stage.empty', 'Stage vide')}</strong>
          <span>{t('studio.stage.emptyHint', 'Ajoute une source depuis le panneau de gauche pour commencer la composition.')}</span>
        </div>
      )}
      {children}
    </div>
  );
}

export const TEXT_COLOURS: [string, string][] = [
  ['Acid', 'var(--color-acid)'], ['Blanc', '#ffffff'], ['Noir', '#000000'], ['Jaune', '#facc15'], ['Orange', '#fb923c'],
  ['Rouge', '#ef4444'], ['Rose', '#f472b6'], ['Violet', '#a855f7'], ['Bleu', '#60a5fa'], ['Vert', '#22c55e'],
];

const pct = (v: number) => Math.round(v * 100);
const clamp01 = (v: number) => Math.min(1, Math.max(0, v));

export function PropertiesPanel({ compositor }: { compositor: Compositor | null }) {
  const { t } = useTranslation();
  const src = useStreamStudioStore(selectedSource);
  const a = useStreamStudioStore((s) => s.actions);
  const [name, setName] = useState('');
  useEffect(() => setName(src?.name ?? ''), [src?.id, src?.name]);
  if (!src) {
    return (
      <aside className="qzn-studio-panel qzn-studio-props" data-testid="studio-properties">
        <p className="qzn-muted qzn-studio-empty">{t('studio.props.none', 'Sélectionne une source pour éditer ses propriétés.')}</p>
      </aside>
    );
  }
  const up = (patch: Partial<Source>) => a.updateSource(src.id, patch);
  const boxField = (key: 'x' | 'y' | 'w' | 'h', label: string) => (
    <label className="qzn-studio-field">
      <span>{label}</span>
      <input type="number" min={0} max={100} step={1} value={pct(src.box[key])} data-testid={`studio-box-${key}`}
        onChange={(e) => up({ box: { ...src.box, [key]: clamp01(Math.round(Number(e.target.value) || 0) / 100) } })} />
    </label>
  );
  return (
    <aside className="qzn-studio-panel qzn-studio-props" data-testid="studio-properties" data-kind={src.kind}>
      <label className="qzn-studio-field">
        <span>{t('studio.props.name', 'Nom')}</span>
        <input value={name} onChange={(e) => setName(e.target.value)} onBlur={() => name.trim() && up({ name: name.trim() })} data-testid="studio-prop-name" />
      </label>
      <label className="qzn-studio-field">
        <span>{t('studio.props.opacity', 'Opacité')} · {pct(src.opacity)} %</span>
        <input type="range" min={0} max={1} step={0.05} value={src.opacity} onChange={(e) => up({ opacity: Number(e.target.value) })} />
      </label>
      <div className="qzn-studio-grid4">
        {boxField('x', 'X')}
        {boxField('y', 'Y')}
        {boxField('w', t('studio.props.width', 'Largeur'))}
        {boxField('h', t('studio.props.height', 'Hauteur'))}
      </div>
      {src.kind === 'text' && <TextEditor src={src} update={up} />}
      {src.kind === 'browser' && (
        <label className="qzn-studio-field">
          <span>{t('studio.props.url', 'Adresse')}</span>
          <input value={src.url ?? ''} onChange={(e) => up({ url: e.target.value })} />
        </label>
      )}
      {src.kind === 'webcam' && <WebcamEditor src={src} update={up} />}
      {(src.kind === 'screen' || src.kind === 'window' || src.kind === 'game') && <CaptureEditor src={src} compositor={compositor} />}
      {src.kind === 'image' && <ImageEditor src={src} update={up} />}
    </aside>
  );
}

function TextEditor({ src, update }: { src: Source; update: (p: Partial<Source>) => void }) {
  const { t } = useTranslation();
  const emoticons = useEmoticonsStore((s) => s.emoticons);
  const colour = src.color ?? '';
  return (
    <>
      <label className="qzn-studio-field">
        <span>{t('studio.props.text', 'Texte')}</span>
        <textarea rows={3} value={src.text ?? ''} onChange={(e) => update({ text: e.target.value })} data-testid="studio-prop-text" />
      </label>
      <div className="qzn-studio-colours" role="group" aria-label={t('studio.props.colour', 'Couleur')}>
        {TEXT_COLOURS.map(([label, value]) => (
          <button key={value} type="button" className="qzn-studio-colour" title={t(`studio.colours.${label}`, label)} aria-pressed={colour === value} style={{ background: value }} onClick={() => update({ color: value })} />
        ))}
        <input type="color" value={/^#[0-9a-f]{6}$/i.test(colour) ? colour : '#00ff9d'} onChange={(e) => update({ color: e.target.value })} title={t('studio.props.customColour', 'Couleur personnalisée')} />
      </div>
      <label className="qzn-studio-field">
        <span>{t('studio.props.fontSize', 'Taille')}</span>
        <input type="number" min={8} max={200} value={src.fontSize ?? 32} onChange={(e) => update({ fontSize: Math.min(200, Math.max(8, Math.round(Number(e.target.value) || 8))) })} />
      </label>
      <select className="qzn-studio-emoji" value="" aria-label={t('studio.props.insertEmoji', 'Insérer un emoji')}
        onChange={(e) => {
          const pick = emoticons.find((m) => m.id === e.target.value);
          if (pick) update({ text: `${src.text ?? ''}${pick.kind === 'emoji' ? pick.value : pick.shortcode}` });
        }}>
        <option value="">{t('studio.props.insertEmoji', 'Insérer un emoji')}</option>
        {emoticons.slice(0, 200).map((m) => (
          <option key={m.id} value={m.id}>{m.kind === 'emoji' ? `${m.value} ${m.shortcode}` : m.shortcode}</option>
        ))}
      </select>
    </>
  );
}

const BG_MODES: [BgMode, string, string][] = [['none', 'studio.bg.none', 'Aucun'], ['blur', 'studio.bg.blur', 'Flou'], ['black', 'studio.bg.black', 'Noir'], ['image', 'studio.bg.image', 'Image']];

function WebcamEditor({ src, update }: { src: Source; update: (p: Partial<Source>) => void }) {
  const { t } = useTranslation();
  const [cameras, setCameras] = useState<MediaDeviceInfo[]>([]);
  const list = async (unlock: boolean) => {
    try {
      if (unlock) (await navigator.mediaDevices.getUserMedia({ video: true })).getTracks().forEach((tr) => tr.stop());
      setCameras((await navigator.mediaDevices.enumerateDevices()).filter((d) => d.kind === 'videoinput'));
    } catch (e) {
      showToast({ variant: 'danger', title: t('studio.props.cameraError', 'Caméra inaccessible'), description: e instanceof Error ? e.message : String(e) });
    }
  };
  useEffect(() => {
    void list(false);
  }, []);
  const mode = src.bgMode ?? 'none';
  return (
    <>
      <div className="qzn-studio-row">
        <select value={src.deviceLabel ?? ''} onChange={(e) => update({ deviceLabel: e.target.value || null })} aria-label={t('studio.props.camera', 'Caméra')}>
          <option value="">{t('studio.props.autoCamera', 'Auto · première caméra dispo')}</option>
          {cameras.map((c, i) => (
            <option key={c.deviceId || i} value={c.label} disabled={!c.label}>
              {c.label || t('studio.props.unnamedCamera', 'Caméra {{n}} (autoriser pour le nom)', { n: i + 1 })}
            </option>
          ))}
        </select>
        <button type="button" className="qzn-studio-icon" title={t('studio.props.refresh', 'Actualiser')} onClick={() => void list(true)}>
          <RotateCcw size={14} />
        </button>
      </div>
      <div className="qzn-studio-row" role="group" aria-label={t('studio.props.background', 'Arrière-plan')}>
        {BG_MODES.map(([m, key, fallback]) => (
          <button key={m} type="button" className="qzn-studio-chip" aria-pressed={mode === m} onClick={() => update({ bgMode: m })}>
            {t(key, fallback)}
          </button>
        ))}
      </div>
      {mode === 'blur' && (
        <label className="qzn-studio-field">
          <span>{t('studio.props.blur', 'Intensité')} · {src.bgBlur ?? 8}</span>
          <input type="range" min={1} max={20} step={1} value={src.bgBlur ?? 8} onChange={(e) => update({ bgBlur: Number(e.target.value) })} />
        </label>
      )}
      {mode === 'image' && <UploadButton accept="image/png,image/jpeg,image/webp" onUploaded={(url) => update({ bgImagePath: url })} />}
    </>
  );
}

function CaptureEditor({ src, compositor }: { src: Source; compositor: Compositor | null }) {
  const { t } = useTranslation();
  const [, setTick] = useState(0);
  const capturing = compositor?.isCapturing(src.id) ?? false;
  const pick = async () => {
    if (!compositor) return;
    try {
      await compositor.pickCaptureSource(src.id);
    } catch (e) {
      const message = e instanceof Error ? `${e.name} ${e.message}` : String(e);
      if (!/Permission denied|NotAllowedError|aborted/i.test(message)) {
        showToast({ variant: 'danger', title: t('studio.props.captureFailed', 'Capture impossible'), description: e instanceof Error ? e.message : String(e) });
      }
    }
    setTick((n) => n + 1);
  };
  return (
    <div className="qzn-studio-row">
      <button type="button" className="qzn-studio-chip" onClick={() => void pick()} data-testid="studio-pick-capture">
        {capturing ? t('studio.props.changeCapture', 'Changer la capture') : t('studio.props.chooseCapture', 'Choisir l’écran ou la fenêtre')}
      </button>
      {capturing && (
        <button type="button" className="qzn-studio-chip" onClick={() => (compositor?.stopCapture(src.id), setTick((n) => n + 1))}>
          {t('studio.props.stopCapture', 'Arrêter la capture')}
        </button>
      )}
    </div>
  );
}

function ImageEditor({ src, update }: { src: Source; update: (p: Partial<Source>) => void }) {
  const { t } = useTranslation();
  return (
    <>
      <label className="qzn-studio-field">
        <span>{t('studio.props.imagePath', 'Image')}</span>
        <input value={src.imagePath ?? ''} placeholder={t('studio.props.imageHint', 'URL hébergée, C:\\… ou /Users/…')} onChange={(e) => update({ imagePath: e.target.value || null })} data-testid="studio-prop-image" />
      </label>
      <UploadButton accept="image/png,image/jpeg,image/webp,image/gif" onUploaded={(url) => update({ imagePath: url })} />
    </>
  );
}

/** Picks a picture and puts it on the media server; failures show a toast. */
export function UploadButton({ accept, onUploaded, label, testId }: { accept: string; onUploaded: (url: string) => void; label?: string; testId?: string }) {
  const { t } = useTranslation();
  const input = useRef<HTMLInputElement>(null);
  const [busy, setBusy] = useState(false);
  const chosen = async (file: File | undefined) => {
    if (!file) return;
    setBusy(true);
    try {
      onUploaded(await uploadAsset(file));
    } catch (e) {
      const err = e as Error & { title?: string };
      showToast({ variant: 'danger', title: err.title ?? t('studio.upload.failed', 'Upload impossible'), description: err.message, userError: true });
    } finally {
      setBusy(false);
      if (input.current) input.current.value = '';
    }
  };
  return (
    <>
      <input ref={input} type="file" accept={accept} hidden onChange={(e) => void chosen(e.target.files?.[0])} data-testid={testId ? `${testId}-file` : undefined} />
      <button type="button" className="qzn-studio-chip" disabled={busy} onClick={() => input.current?.click()} data-testid={testId}>
        {busy ? t('studio.upload.busy', 'Envoi…') : (label ?? t('studio.upload.button', 'Téléverser une image'))}
      </button>
    </>
  );
}
