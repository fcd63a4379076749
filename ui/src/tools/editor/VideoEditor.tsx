// The video editor: a multi-track timeline with cuts, ripple delete, trims and
// moves, transitions, effects, titles and stickers, voice-over placeholders and
// a simulated export. The project is kept on this computer.
import { useEffect, useRef, useState, type PointerEvent as ReactPointerEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { framework } from '../../shell/bridge';
import { Button } from '../../shell/kit';
import { tr } from '../../shell/i18n/tr';
import { showToast } from '../../shell/toasts';
import { useVideoChannelsStore } from '../../streaming';
import { AUDIO_CODECS, CONTAINERS, defaultExportConfig, HW_ACCELS, PRESETS, VIDEO_CODECS, type ExportConfig, type PresetId } from './exportJob';
import { useVideoEditorStore } from './store';
import {
  EFFECTS, findSegment, formatTime, librarySegment, rulerStep, segmentEnd, STICKERS, TITLE_PRESETS, TRACK_KINDS, TRANSITIONS,
  type EffectKind, type Project, type Segment, type TitlePreset, type Track, type TrackKind, type TransitionKind,
} from './timeline';
import './videoEditor.css';

const TICK_MS = 250;
const EXPORT_TICK_MS = 400;
const LIBRARY_SIZE = 12;
const HANDLE_PX = 6;

type DragMode = 'move' | 'start' | 'end';
interface Drag { id: string; mode: DragMode; x: number; dxSec: number }

const inField = (e: KeyboardEvent) => {
  const el = e.target as HTMLElement | null;
  return !!el && (el.tagName === 'INPUT' || el.tagName === 'TEXTAREA' || el.tagName === 'SELECT' || el.isContentEditable);
};

/** The segment as it shows while a drag is under way. */
function dragged(s: Segment, drag: Drag | null): { left: number; width: number } {
  if (!drag || drag.id !== s.id) return { left: s.startInTrackSec, width: s.durationSec };
  if (drag.mode === 'move') return { left: Math.max(0, s.startInTrackSec + drag.dxSec), width: s.durationSec };
  if (drag.mode === 'end') return { left: s.startInTrackSec, width: Math.max(0.5, s.durationSec + drag.dxSec) };
  const start = Math.min(Math.max(0, s.startInTrackSec + drag.dxSec), segmentEnd(s) - 0.5);
  return { left: start, width: segmentEnd(s) - start };
}

/** The editor shows on the desktop builds; elsewhere it says where it runs. */
function DesktopOnly({ children }: { children: React.ReactNode }) {
  const { t } = useTranslation();
  const [os, setOs] = useState<string | null>(null);
  useEffect(() => {
    let live = true;
    framework.osPlatform().then((p) => live && setOs(p), () => live && setOs('unknown'));
    return () => {
      live = false;
    };
  }, []);
  const desktop = os === null || os === 'unknown' || ['windows', 'macos', 'linux'].includes(os);
  return desktop ? <>{children}</> : <p className="qzn-ve-notice" role="note">{t('videoEditor.desktopOnly', "L'éditeur vidéo (timeline + FFmpeg + accélération GPU) requiert un environnement desktop. Disponible sur Windows, macOS et Linux.")}</p>;
}

export function VideoEditor() {
  const { t } = useTranslation();
  return (
    <section className="qzn-video-editor" data-testid="video-editor">
      <header>
        <h2>{t('videoEditor.title', 'Video Editor')}</h2>
        <p>{t('videoEditor.subtitle', 'Timeline · Transitions · Export FFmpeg (desktop)')}</p>
      </header>
      <DesktopOnly>
        <EditorBody />
      </DesktopOnly>
    </section>
  );
}

function EditorBody() {
  const { t } = useTranslation();
  const project = useVideoEditorStore((s) => s.project);
  const canUndo = useVideoEditorStore((s) => s.undoStack.length > 0);
  const canRedo = useVideoEditorStore((s) => s.redoStack.length > 0);
  const actions = useVideoEditorStore((s) => s.actions);
  const [playhead, setPlayhead] = useState(0);
  const [playing, setPlaying] = useState(false);
  const [name, setName] = useState(project.name);
  useEffect(() => setName(project.name), [project.name]);

  useEffect(() => {
    if (!playing) return;
    const id = window.setInterval(() => {
      setPlayhead((p) => {
        const next = p + TICK_MS / 1000;
        if (next >= useVideoEditorStore.getState().project.durationSec) {
          setPlaying(false);
          return useVideoEditorStore.getState().project.durationSec;
        }
        return next;
      });
    }, TICK_MS);
    return () => window.clearInterval(id);
  }, [playing]);

  const split = () => {
    const cuts = actions.splitAtPlayhead(playhead);
    if (cuts === 0) showToast({ title: tr('videoEditor.toasts.noCut', 'Aucune coupe'), description: tr('videoEditor.toasts.noCutBody', 'Le playhead ne traverse aucun segment.') });
    else showToast({ variant: 'success', title: tr('videoEditor.toasts.cut', '{{count}} segment coupé', { count: cuts }), description: tr('videoEditor.toasts.cutAt', 'à {{time}}', { time: formatTime(playhead) }) });
  };
  const ripple = () => {
    const id = useVideoEditorStore.getState().project.selectedSegmentId;
    if (!id || !findSegment(useVideoEditorStore.getState().project, id)) {
      showToast({ variant: 'warning', title: tr('videoEditor.toasts.noSelection', 'Aucun segment sélectionné'), description: tr('videoEditor.toasts.noSelectionBody', "Clique d'abord sur un segment.") });
      return;
    }
    if (actions.rippleDeleteSegment(id)) showToast({ variant: 'success', title: tr('videoEditor.toasts.rippled', 'Segment supprimé'), description: tr('videoEditor.toasts.rippledBody', 'Gap refermé automatiquement.') });
  };
  const keys = useRef({ split, ripple });
  keys.current = { split, ripple };
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (inField(e)) return;
      if ((e.key === 's' || e.key === 'S') && !e.ctrlKey && !e.metaKey && !e.altKey && !e.shiftKey) {
        e.preventDefault();
        keys.current.split();
      } else if ((e.key === 'Delete' || e.key === 'Backspace') && e.shiftKey) {
        e.preventDefault();
        keys.current.ripple();
      }
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, []);

  return (
    <div className="qzn-ve-body">
      <div className="qzn-ve-toolbar" role="toolbar">
        <input aria-label={t('videoEditor.projectName', 'Nom du projet')} value={name} maxLength={80} onChange={(e) => setName(e.target.value)}
          onBlur={() => actions.renameProject(name)} onKeyDown={(e) => { if (e.key === 'Enter') actions.renameProject(name); if (e.key === 'Escape') setName(project.name); }} />
        <Button size="sm" variant="secondary" onClick={() => { if (!playing && playhead >= project.durationSec) setPlayhead(0); setPlaying(!playing); }}>
          {playing ? t('videoEditor.pause', 'Pause') : t('videoEditor.play', 'Lecture')}
        </Button>
        <span className="qzn-ve-time" data-testid="ve-time">{formatTime(playhead)} / {formatTime(project.durationSec)}</span>
        <Button size="sm" variant="secondary" onClick={split}>{t('videoEditor.split', 'Couper (S)')}</Button>
        <Button size="sm" variant="secondary" onClick={ripple}>{t('videoEditor.ripple', 'Ripple delete (Maj+Suppr)')}</Button>
        <Button size="sm" variant="ghost" disabled={!canUndo} onClick={actions.undo}>{t('videoEditor.undo', 'Annuler')}</Button>
        <Button size="sm" variant="ghost" disabled={!canRedo} onClick={actions.redo}>{t('videoEditor.redo', 'Rétablir')}</Button>
        {(Object.keys(TRACK_KINDS) as TrackKind[]).map((k) => (
          <Button key={k} size="sm" variant="ghost" onClick={() => actions.addTrack(k)}>+ {t('videoEditor.addTrack', 'Piste {{kind}}', { kind: t(`videoEditor.tables.trackKinds.${k}`, TRACK_KINDS[k].label) })}</Button>
        ))}
        <label>{t('videoEditor.zoom', 'Zoom')} <input type="range" min={10} max={200} value={project.zoomPxPerSec} onChange={(e) => actions.setZoom(Number(e.target.value))} /></label>
        <label>{t('videoEditor.master', 'Master')} <input type="range" min={0} max={2} step={0.05} value={project.masterGain} onChange={(e) => actions.setMasterGain(Number(e.target.value))} /></label>
      </div>
      <Preview project={project} playhead={playhead} />
      <Timeline project={project} playhead={playhead} onSeek={setPlayhead} />
      <div className="qzn-ve-panels">
        <Inspector project={project} />
        <Library />
        <TitlesAndStickers project={project} playhead={playhead} />
        <VoiceOverPanel project={project} playhead={playhead} />
        <ExportPanel />
      </div>
    </div>
  );
}

/** What is under the playhead: the top video segment's filters and the overlays. */
function Preview({ project, playhead }: { project: Project; playhead: number }) {
  const at = (track: Track) => track.segments.filter((s) => !track.muted && s.startInTrackSec <= playhead && playhead < segmentEnd(s));
  const video = project.tracks.filter((tk) => tk.kind === 'video').flatMap(at)[0];
  const subtitle = project.tracks.filter((tk) => tk.kind === 'subtitle').flatMap(at)[0];
  const overlays = project.tracks.filter((tk) => tk.kind === 'overlay').flatMap(at);
  const filter = video ? video.effects.map((e) => EFFECTS[e]).join(' ') || undefined : undefined;
  return (
    <div className="qzn-ve-preview" data-testid="ve-preview">
      <div className="qzn-ve-frame" style={{ filter }}>{video ? (video.sourceVideoId ?? '—') : ''}</div>
      {overlays.map((s) =>
        s.overlay?.kind === 'title' ? (
          <div key={s.id} className="qzn-ve-title" style={{ fontFamily: TITLE_PRESETS[s.overlay.preset].font, fontWeight: TITLE_PRESETS[s.overlay.preset].weight, fontSize: TITLE_PRESETS[s.overlay.preset].sizePx, color: s.overlay.color }}>{s.overlay.text}</div>
        ) : s.overlay?.kind === 'sticker' ? (
          <span key={s.id} className="qzn-ve-sticker" style={{ left: `${s.overlay.xPct}%`, top: `${s.overlay.yPct}%`, transform: `translate(-50%, -50%) scale(${s.overlay.scale})` }}>{s.overlay.glyph}</span>
        ) : null,
      )}
      {subtitle?.text && <div className="qzn-ve-subtitle">{subtitle.text}</div>}
    </div>
  );
}

function Timeline({ project, playhead, onSeek }: { project: Project; playhead: number; onSeek(t: number): void }) {
  const { t } = useTranslation();
  const actions = useVideoEditorStore((s) => s.actions);
  const [drag, setDrag] = useState<Drag | null>(null);
  const dragRef = useRef<Drag | null>(null);
  const zoom = project.zoomPxPerSec;
  const width = project.durationSec * zoom;
  const step = rulerStep(zoom);
  const ticks = Array.from({ length: Math.floor(project.durationSec / step) + 1 }, (_, i) => i * step);

  useEffect(() => {
    if (!drag) return;
    const move = (e: PointerEvent) => {
      const d = dragRef.current;
      if (!d) return;
      const next = { ...d, dxSec: (e.clientX - d.x) / zoom };
      dragRef.current = next;
      setDrag(next);
    };
    const up = () => {
      const d = dragRef.current;
      dragRef.current = null;
      setDrag(null);
      if (!d || Math.abs(d.dxSec) < 1e-3) return;
      const found = findSegment(useVideoEditorStore.getState().project, d.id);
      if (!found) return;
      const s = found.segment;
      if (d.mode === 'move') actions.moveSegment(d.id, s.startInTrackSec + d.dxSec);
      else if (d.mode === 'end') actions.trimSegment(d.id, s.durationSec + d.dxSec);
      else actions.trimSegmentStart(d.id, s.startInTrackSec + d.dxSec);
    };
    window.addEventListener('pointermove', move);
    window.addEventListener('pointerup', up);
    return () => {
      window.removeEventListener('pointermove', move);
      window.removeEventListener('pointerup', up);
    };
  }, [drag !== null, zoom, actions]);

  const begin = (track: Track, s: Segment) => (e: ReactPointerEvent<HTMLDivElement>) => {
    actions.selectSegment(s.id);
    if (track.locked) return;
    const rect = e.currentTarget.getBoundingClientRect();
    const offset = e.clientX - rect.left;
    const mode: DragMode = offset <= HANDLE_PX ? 'start' : rect.width - offset <= HANDLE_PX ? 'end' : 'move';
    e.preventDefault();
    const d = { id: s.id, mode, x: e.clientX, dxSec: 0 };
    dragRef.current = d;
    setDrag(d);
  };
  const seek = (e: ReactPointerEvent<HTMLDivElement>) => {
    const rect = e.currentTarget.getBoundingClientRect();
    onSeek(Math.min(project.durationSec, Math.max(0, (e.clientX - rect.left) / zoom)));
  };

  return (
    <div className="qzn-ve-timeline" data-testid="ve-timeline">
      <div className="qzn-ve-heads">
        <div className="qzn-ve-ruler-head" />
        {project.tracks.map((track) => <TrackHead key={track.id} track={track} />)}
      </div>
      <div className="qzn-ve-lanes">
        <div style={{ width, position: 'relative' }}>
          <div className="qzn-ve-ruler" onPointerDown={seek}>
            {ticks.map((s) => <span key={s} style={{ left: s * zoom }}>{formatTime(s)}</span>)}
          </div>
          {project.tracks.map((track) => (
            <div key={track.id} className={`qzn-ve-lane${track.locked ? ' locked' : ''}${track.muted ? ' muted' : ''}`} data-testid={`ve-lane-${track.name}`}>
              {track.segments.map((s) => {
                const shown = dragged(s, drag);
                const label = s.overlay?.kind === 'title' ? s.overlay.text : s.overlay?.kind === 'sticker' ? s.overlay.glyph : s.text || s.sourceVideoId || TRACK_KINDS[track.kind].glyph;
                return (
                  <div key={s.id} role="button" tabIndex={0} aria-pressed={project.selectedSegmentId === s.id} aria-label={`${track.name} ${formatTime(s.startInTrackSec)}`}
                    className={`qzn-ve-seg${project.selectedSegmentId === s.id ? ' selected' : ''}`}
                    style={{ left: shown.left * zoom, width: Math.max(4, shown.width * zoom), background: TRACK_KINDS[track.kind].accent }}
                    onPointerDown={begin(track, s)}>
                    <i className="qzn-ve-handle l" />
                    <span>{label}</span>
                    <i className="qzn-ve-handle r" />
                  </div>
                );
              })}
            </div>
          ))}
          <div className="qzn-ve-playhead" style={{ left: playhead * zoom }} aria-hidden />
        </div>
      </div>
    </div>
  );
}

function TrackHead({ track }: { track: Track }) {
  const { t } = useTranslation();
  const actions = useVideoEditorStore((s) => s.actions);
  const [name, setName] = useState(track.name);
  useEffect(() => setName(track.name), [track.name]);
  const kind = TRACK_KINDS[track.kind];
  return (
    <div className="qzn-ve-head" style={{ borderLeftColor: kind.accent }}>
      <span title={t(`videoEditor.tables.trackKinds.${track.kind}`, kind.label)}>{kind.glyph}</span>
      <input aria-label={t(`videoEditor.tables.trackKinds.${track.kind}`, kind.label)} value={name} maxLength={24} onChange={(e) => setName(e.target.value)} onBlur={() => actions.renameTrack(track.id, name)}
        onKeyDown={(e) => { if (e.key === 'Enter') actions.renameTrack(track.id, name); if (e.key === 'Escape') setName(track.name); }} />
      <button type="button" aria-pressed={track.muted} title={t('videoEditor.mute', 'Muet')} onClick={() => actions.toggleTrackMuted(track.id)}>M</button>
      <button type="button" aria-pressed={track.locked} title={t('videoEditor.lock', 'Verrouiller')} onClick={() => actions.toggleTrackLocked(track.id)}>🔒</button>
      {track.kind === 'audio' && (
        <>
          <input type="range" aria-label={t('videoEditor.gain', 'Gain')} min={0} max={2} step={0.05} value={track.gain} onChange={(e) => actions.setTrackGain(track.id, Number(e.target.value))} />
          <input type="range" aria-label={t('videoEditor.pan', 'Pan')} min={-1} max={1} step={0.05} value={track.pan} onChange={(e) => actions.setTrackPan(track.id, Number(e.target.value))} />
        </>
      )}
      <button type="button" title={t('videoEditor.removeTrack', 'Supprimer la piste')} onClick={() => actions.removeTrack(track.id)}>✕</button>
    </div>
  );
}

function Inspector({ project }: { project: Project }) {
  const { t } = useTranslation();
  const actions = useVideoEditorStore((s) => s.actions);
  const found = findSegment(project, project.selectedSegmentId);
  if (!found) return <div className="qzn-ve-panel"><h3>{t('videoEditor.inspector', 'Segment')}</h3><p>{t('videoEditor.noSelection', 'Clique sur un segment pour le modifier.')}</p></div>;
  const { segment: s, track } = found;
  const transition = (side: 'in' | 'out') => {
    const kind = side === 'in' ? s.transitionIn : s.transitionOut;
    const sec = side === 'in' ? s.transitionInSec : s.transitionOutSec;
    return (
      <label>
        {side === 'in' ? t('videoEditor.transitionIn', 'Transition entrée') : t('videoEditor.transitionOut', 'Transition sortie')}
        <select value={kind} onChange={(e) => actions.setSegmentTransition(s.id, side, e.target.value as TransitionKind, sec)}>
          {TRANSITIONS.map((tk) => <option key={tk.id} value={tk.id}>{tk.glyph} {t(`videoEditor.tables.transitions.${tk.id}`, tk.label)}</option>)}
        </select>
        <input type="number" aria-label={t('videoEditor.seconds', 'Durée (s)')} min={0} max={s.durationSec / 2} step={0.1} value={sec}
          onChange={(e) => actions.setSegmentTransition(s.id, side, kind, Number(e.target.value))} />
      </label>
    );
  };
  return (
    <div className="qzn-ve-panel" data-testid="ve-inspector">
      <h3>{t('videoEditor.inspector', 'Segment')} · {track.name} · {formatTime(s.startInTrackSec)}–{formatTime(segmentEnd(s))}</h3>
      <label>{t('videoEditor.gain', 'Gain')} <input type="range" min={0} max={2} step={0.05} value={s.gain} onChange={(e) => actions.setSegmentGain(s.id, Number(e.target.value))} /></label>
      {track.kind === 'subtitle' && (
        <label>{t('videoEditor.text', 'Texte')} <textarea maxLength={300} value={s.text} onChange={(e) => actions.setSegmentText(s.id, e.target.value)} /></label>
      )}
      {transition('in')}
      {transition('out')}
      {track.kind === 'video' && (
        <div role="group" aria-label={t('videoEditor.effects', 'Effets')}>
          {(Object.keys(EFFECTS) as EffectKind[]).map((e) => (
            <button key={e} type="button" aria-pressed={s.effects.includes(e)} onClick={() => actions.toggleSegmentEffect(s.id, e)}>{e}</button>
          ))}
          <button type="button" onClick={() => actions.clearSegmentEffects(s.id)}>{t('videoEditor.clearEffects', 'Aucun effet')}</button>
        </div>
      )}
      {s.overlay?.kind === 'title' && (
        <label>{t('videoEditor.titleText', 'Texte du titre')} <input value={s.overlay.text} maxLength={120} onChange={(e) => actions.updateOverlay(s.id, { text: e.target.value })} /></label>
      )}
      {s.overlay?.kind === 'sticker' && (
        <div>
          <input type="range" aria-label="x" min={0} max={100} value={s.overlay.xPct} onChange={(e) => actions.updateOverlay(s.id, { xPct: Number(e.target.value) })} />
          <input type="range" aria-label="y" min={0} max={100} value={s.overlay.yPct} onChange={(e) => actions.updateOverlay(s.id, { yPct: Number(e.target.value) })} />
          <input type="range" aria-label={t('videoEditor.overlayScale', 'scale')} min={0.25} max={3} step={0.05} value={s.overlay.scale} onChange={(e) => actions.updateOverlay(s.id, { scale: Number(e.target.value) })} />
        </div>
      )}
    </div>
  );
}

function Library() {
  const { t } = useTranslation();
  const actions = useVideoEditorStore((s) => s.actions);
  const channels = useVideoChannelsStore((s) => s.channels);
  const videos = channels.flatMap((c) => c.publishedVideos).slice(0, LIBRARY_SIZE);
  const add = (video: { id: string; durationSec: number }) => {
    const track = useVideoEditorStore.getState().project.tracks.find((tk) => tk.kind === 'video');
    if (!track) {
      showToast({ variant: 'warning', title: tr('videoEditor.toasts.noVideoTrack', 'Aucune piste vidéo'), description: tr('videoEditor.toasts.noVideoTrackBody', 'Ajoute une piste V via la toolbar.') });
      return;
    }
    if (actions.addSegment(track.id, librarySegment(track, video))) showToast({ variant: 'success', title: tr('videoEditor.toasts.added', 'Segment ajouté') });
  };
  return (
    <div className="qzn-ve-panel" data-testid="ve-library">
      <h3>{t('videoEditor.library', 'Bibliothèque')}</h3>
      {videos.length === 0 ? (
        <p><strong>{t('videoEditor.toasts.noMedia', 'Aucun média')}</strong> {t('videoEditor.toasts.noMediaBody', 'Publie des vidéos via Video Hub.')}</p>
      ) : (
        <ul>{videos.map((v) => <li key={v.id}><button type="button" onClick={() => add(v)}>{v.title} · {formatTime(v.durationSec)}</button></li>)}</ul>
      )}
    </div>
  );
}

function TitlesAndStickers({ project, playhead }: { project: Project; playhead: number }) {
  const { t } = useTranslation();
  const actions = useVideoEditorStore((s) => s.actions);
  const [text, setText] = useState('');
  const overlayTrack = () => {
    const track = project.tracks.find((tk) => tk.kind === 'overlay' && !tk.locked);
    if (!track) showToast({ variant: 'warning', title: tr('videoEditor.toasts.noOverlayTrack', 'Aucune piste overlay'), description: tr('videoEditor.toasts.noOverlayTrackBody', 'Ajoute une piste Overlay via la toolbar.') });
    return track;
  };
  const title = (preset: TitlePreset) => {
    const track = overlayTrack();
    const label = TITLE_PRESETS[preset].label;
    if (track && actions.addTitleSegment(track.id, playhead, text.trim() || label, preset)) showToast({ variant: 'success', title: tr('videoEditor.toasts.titleAdded', 'Titre "{{label}}" ajouté', { label }) });
  };
  const sticker = (glyph: string) => {
    const track = overlayTrack();
    if (track && actions.addStickerSegment(track.id, playhead, glyph)) showToast({ variant: 'success', title: tr('videoEditor.toasts.stickerAdded', 'Sticker {{glyph}} ajouté', { glyph }) });
  };
  return (
    <div className="qzn-ve-panel">
      <h3>{t('videoEditor.titles', 'Titres')}</h3>
      <input aria-label={t('videoEditor.titleText', 'Texte du titre')} value={text} maxLength={120} onChange={(e) => setText(e.target.value)} />
      {(Object.keys(TITLE_PRESETS) as TitlePreset[]).map((p) => (
        <button key={p} type="button" title={t(`videoEditor.tables.titleHints.${p}`, TITLE_PRESETS[p].hint)} onClick={() => title(p)}>{t(`videoEditor.tables.titleLabels.${p}`, TITLE_PRESETS[p].label)}</button>
      ))}
      <h3>{t('videoEditor.stickers', 'Stickers')}</h3>
      <div className="qzn-ve-stickers">
        {STICKERS.map((s, i) => <button key={s.glyph} type="button" title={t(`videoEditor.tables.stickers.s${i}`, s.label)} onClick={() => sticker(s.glyph)}>{s.glyph}</button>)}
      </div>
    </div>
  );
}

function VoiceOverPanel({ project, playhead }: { project: Project; playhead: number }) {
  const { t } = useTranslation();
  const actions = useVideoEditorStore((s) => s.actions);
  const voiceOver = useVideoEditorStore((s) => s.voiceOver);
  const recording = voiceOver?.status === 'recording';
  useEffect(() => {
    if (!recording) return;
    const id = window.setInterval(() => actions.tickVoiceOver(), TICK_MS);
    return () => window.clearInterval(id);
  }, [recording, actions]);
  const start = () => {
    const track = project.tracks.find((tk) => tk.kind === 'audio');
    const refused = track ? actions.startVoiceOver(track.id, playhead) : { reason: 'no-track' as const };
    if (refused?.reason === 'no-track') showToast({ variant: 'warning', title: tr('videoEditor.toasts.noAudioTrack', 'Aucune piste audio') });
    else if (refused?.reason === 'locked') showToast({ variant: 'warning', title: tr('videoEditor.toasts.locked', 'Piste verrouillée'), description: tr('videoEditor.toasts.lockedBody', "Déverrouille {{name}} d'abord.", { name: refused.name }) });
  };
  return (
    <div className="qzn-ve-panel">
      <h3>{t('videoEditor.voiceOver', 'Voice-over')}</h3>
      {recording ? (
        <>
          <span>● {formatTime(voiceOver.durationSec)}</span>
          <Button size="sm" onClick={() => { if (actions.stopVoiceOver()) showToast({ variant: 'success', title: tr('videoEditor.toasts.voiceInserted', 'Voice-over inséré') }); }}>{t('videoEditor.stop', 'Arrêter')}</Button>
          <Button size="sm" variant="ghost" onClick={() => { actions.cancelVoiceOver(); showToast({ title: tr('videoEditor.toasts.voiceCancelled', 'Voice-over annulé') }); }}>{t('videoEditor.cancel', 'Annuler')}</Button>
        </>
      ) : (
        <Button size="sm" variant="secondary" onClick={start}>{t('videoEditor.record', 'Enregistrer')}</Button>
      )}
    </div>
  );
}

function ExportPanel() {
  const { t } = useTranslation();
  const actions = useVideoEditorStore((s) => s.actions);
  const job = useVideoEditorStore((s) => s.exportJob);
  const [config, setConfig] = useState<ExportConfig>(() => defaultExportConfig());
  const rendering = job?.status === 'rendering';
  const status = useRef(job?.status);
  useEffect(() => {
    if (!rendering) return;
    const id = window.setInterval(() => actions.tickExport(), EXPORT_TICK_MS);
    return () => window.clearInterval(id);
  }, [rendering, actions]);
  useEffect(() => {
    if (status.current === 'rendering' && job?.status === 'done') showToast({ variant: 'success', title: tr('videoEditor.toasts.exportDone', 'Export terminé'), description: job.outputPath });
    if (status.current === 'rendering' && job?.status === 'failed') showToast({ variant: 'warning', title: tr('videoEditor.toasts.exportFailed', 'Export échoué'), description: job.errorReason });
    status.current = job?.status;
  }, [job?.status]);
  const patch = (p: Partial<ExportConfig>) => setConfig((c) => ({ ...c, ...p }));
  const select = <K extends keyof ExportConfig>(key: K, label: string, options: [string, string][], onPick?: (v: string) => Partial<ExportConfig>) => (
    <label>
      {label}
      <select value={String(config[key])} disabled={rendering} onChange={(e) => patch(onPick ? onPick(e.target.value) : ({ [key]: e.target.value } as Partial<ExportConfig>))}>
        {options.map(([v, l]) => <option key={v} value={v}>{l}</option>)}
      </select>
    </label>
  );
  return (
    <div className="qzn-ve-panel qzn-ve-export" data-testid="ve-export">
      <h3>{t('videoEditor.export', 'Export')}</h3>
      {select('preset', t('videoEditor.preset', 'Préréglage'), Object.entries(PRESETS).map(([k, p]) => [k, p.label]), (v) => ({ preset: v as PresetId, videoBitrateKbps: PRESETS[v as PresetId].kbps }))}
      {select('videoCodec', t('videoEditor.videoCodec', 'Codec vidéo'), Object.entries(VIDEO_CODECS).map(([k, c]) => [k, c.label]))}
      {select('audioCodec', t('videoEditor.audioCodec', 'Codec audio'), Object.entries(AUDIO_CODECS).map(([k, c]) => [k, c.label]), (v) => ({ audioCodec: v as ExportConfig['audioCodec'], audioBitrateKbps: AUDIO_CODECS[v as ExportConfig['audioCodec']].kbps }))}
      {select('container', t('videoEditor.container', 'Conteneur'), Object.keys(CONTAINERS).map((k) => [k, k]))}
      {select('hwAccel', t('videoEditor.hwAccel', 'Accélération'), Object.entries(HW_ACCELS).map(([k, a]) => [k, a.available ? t(`videoEditor.tables.hwAccels.${k}`, a.label) : `${t(`videoEditor.tables.hwAccels.${k}`, a.label)} ${t('videoEditor.unavailable', '(indisponible)')}`]))}
      {select('bitrateMode', t('videoEditor.bitrateMode', 'Débit'), [['vbr', 'VBR'], ['cbr', 'CBR']])}
      <label>{t('videoEditor.videoBitrate', 'Vidéo (kbit/s)')} <input type="number" min={100} max={200000} disabled={rendering} value={config.videoBitrateKbps} onChange={(e) => patch({ videoBitrateKbps: Math.max(100, Number(e.target.value) || 0) })} /></label>
      <label>{t('videoEditor.audioBitrate', 'Audio (kbit/s)')} <input type="number" min={32} max={2000} disabled={rendering} value={config.audioBitrateKbps} onChange={(e) => patch({ audioBitrateKbps: Math.max(32, Number(e.target.value) || 0) })} /></label>
      <label><input type="checkbox" checked={config.twoPass} disabled={rendering} onChange={(e) => patch({ twoPass: e.target.checked })} /> {t('videoEditor.twoPass', 'Deux passes')}</label>
      <label>{t('videoEditor.outputName', 'Nom du fichier')} <input value={config.outputName} maxLength={80} disabled={rendering} onChange={(e) => patch({ outputName: e.target.value })} /></label>
      {rendering ? (
        <Button size="sm" variant="danger" onClick={() => actions.cancelExport()}>{t('videoEditor.cancelExport', "Annuler l'export")}</Button>
      ) : (
        <Button size="sm" onClick={() => actions.startExport(config)}>{t('videoEditor.startExport', 'Exporter')}</Button>
      )}
      {job && (
        <div className="qzn-ve-job">
          <progress max={100} value={job.progressPct} />
          <span data-testid="ve-export-step">{job.currentStep} · {Math.round(job.progressPct)} %</span>
          <pre>{job.logLines.join('\n')}</pre>
        </div>
      )}
    </div>
  );
}
