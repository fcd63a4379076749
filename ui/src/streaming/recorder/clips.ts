// Cutting highlights out of the running recording: the capture clock (is a
// recording running, which file, since when), the manual clip of the last
// 15, 30 or 60 seconds and the automatic one a game event fires.
import { create } from 'zustand';
import { errorText } from '../../shell/bridge';
import { tr } from '../../shell/i18n/tr';
import { showToast } from '../../shell/toasts';
import { recorder } from '../api';
import { useGameActivityStore } from '../../shell/stores/gameActivity';
import { autoLabel, captureStartOf, classifyTrigger, clipFileLabel, clipWindow, elapsedOf, firingsOf, formatDuration, formatSize, type GameReadings, type SeenReadings, type TriggerRule } from './logic';
import { newHighlightId, useAutoHighlightStore, useHighlightsStore, type Highlight } from './stores';

export interface CaptureClock { capturing: boolean; path: string | null; start: number | null; elapsed: number | null }
const IDLE: CaptureClock = { capturing: false, path: null, start: null, elapsed: null };

export const useCaptureClockStore = create<CaptureClock>()(() => IDLE);

/** Reads the recording's state from the back end and keeps it in the clock. */
export async function refreshCaptureClock(nowMs = Date.now()): Promise<CaptureClock> {
  const capturing = await recorder.status();
  let clock = IDLE;
  if (capturing) {
    const path = await recorder.outputPath();
    const start = captureStartOf(path);
    clock = { capturing, path: path ?? null, start, elapsed: elapsedOf(start, nowMs) };
  }
  useCaptureClockStore.setState(clock, true);
  return clock;
}

/** Cuts `windowSec` seconds ending `elapsed` seconds into `source` and keeps it as a highlight. */
async function cut(source: string, elapsed: number, windowSec: number, fileLabel: string, label: string): Promise<Highlight> {
  const w = clipWindow(elapsed, windowSec);
  if (!w.ok) throw new Error('clip window');
  const path = await recorder.highlightPath(fileLabel);
  await recorder.trim(source, path, w.startMs, w.endMs);
  const sizeBytes = await recorder.fileSize(path).catch(() => 0);
  const h: Highlight = { id: newHighlightId(), label, path, durationSec: windowSec, sourcePath: source, sizeBytes, createdAt: Date.now() };
  useHighlightsStore.getState().actions.add(h);
  return h;
}

/** The manual clip of the last `windowSec` seconds; answers the highlight, or null when refused. */
export async function cutManualHighlight(windowSec: number, typedLabel: string): Promise<Highlight | null> {
  const highlights = useHighlightsStore.getState();
  highlights.actions.setDefaultWindow(windowSec);
  const clock = await refreshCaptureClock().catch(() => IDLE);
  if (!clock.capturing || !clock.path) {
    showToast({ variant: 'warning', title: tr('recorder.hl.noCapture', 'Aucune capture en cours'), description: tr('recorder.hl.noCaptureHint', 'Démarre l’enregistrement dans « Enregistrer » avant de couper un highlight.'), userError: true });
    return null;
  }
  const w = clipWindow(clock.elapsed, windowSec);
  if (!w.ok) {
    if (w.reason === 'short') showToast({ variant: 'warning', title: tr('recorder.hl.tooShort', 'Capture trop courte'), description: tr('recorder.hl.tooShortHint', 'Attends au moins {{sec}}s avant d\'extraire cette fenêtre.', { sec: w.waitSec }), userError: true });
    else showToast({ variant: 'warning', title: tr('recorder.hl.unknownTime', 'Durée de capture inconnue'), description: tr('recorder.hl.unknownTimeHint', 'Le nom du fichier de capture ne donne pas son heure de départ : impossible de situer la fenêtre.'), userError: true });
    return null;
  }
  const first = highlights.highlights.length === 0;
  const label = typedLabel.trim().slice(0, 40);
  try {
    const h = await cut(clock.path, clock.elapsed as number, windowSec, clipFileLabel(label, windowSec), label || `Highlight ${windowSec}s`);
    showToast({ variant: 'success', title: tr('recorder.hl.created', 'Highlight créé'), description: `${formatSize(h.sizeBytes)} · ${formatDuration(h.durationSec)}` });
    // The very first clip shows where clips go.
    if (first) void recorder.openFolder(h.path).catch(() => undefined);
    return h;
  } catch (e) {
    showToast({ variant: 'danger', title: tr('recorder.hl.trimFailed', 'Trim échoué'), description: errorText(e) });
    return null;
  }
}

/** A rule fired: journal it, and cut its clip when a recording is long enough and the cooldown is over. */
export async function fireRule(rule: TriggerRule, nowMs = Date.now()): Promise<void> {
  const auto = useAutoHighlightStore.getState();
  const clock = await refreshCaptureClock(nowMs).catch(() => IDLE);
  const verdict = classifyTrigger({ capturing: clock.capturing && !!clock.path, elapsed: clock.elapsed, windowSec: rule.windowSec, lastTriggerAt: auto.lastTriggerAt, cooldownSec: auto.cooldownSec, nowMs });
  const label = autoLabel(rule);
  const event = { at: nowMs, game: rule.game, kind: rule.kind, label, ruleId: rule.id };
  if (verdict !== 'clip') {
    auto.actions.addEvent({ ...event, status: verdict });
    return;
  }
  // Taken before the cut, so a second event during a slow trim meets the
  // cooldown; given back when the cut fails.
  const previous = auto.lastTriggerAt;
  auto.actions.markTriggered(nowMs);
  try {
    const h = await cut(clock.path as string, clock.elapsed as number, rule.windowSec, `auto_${rule.game}_${rule.kind}`, label);
    auto.actions.addEvent({ ...event, status: 'clipped', highlightId: h.id });
    showToast({ variant: 'success', title: tr('recorder.auto.created', 'Auto-highlight créé'), description: label });
  } catch (e) {
    if (useAutoHighlightStore.getState().lastTriggerAt === nowMs) auto.actions.markTriggered(previous);
    showToast({ variant: 'danger', title: tr('recorder.auto.trimFailed', 'Auto-trim échoué'), description: errorText(e) });
  }
}

const readingsOf = (s: ReturnType<typeof useGameActivityStore.getState>): GameReadings => ({
  lastScoreboard: s.lastScoreboard,
  rlLastScoreboard: s.rlLastScoreboard,
  mcAdvancements: typeof s.mcLog?.advancements === 'number' ? s.mcLog.advancements : null,
});

let watching: (() => void) | null = null;

/** From now on, the game readings the shell publishes fire the enabled
 *  rules, each reading once. Readings already there when the watch starts
 *  count as seen: they belong to a moment nobody was recording for. */
export function watchGameEvents(): () => void {
  if (watching) return watching;
  let seen: SeenReadings = firingsOf({ cs2At: null, rlAt: null, mcAdvancements: null }, readingsOf(useGameActivityStore.getState()), []).seen;
  let queue = Promise.resolve();
  const off = useGameActivityStore.subscribe((state) => {
    const { rules, enabled } = useAutoHighlightStore.getState();
    const { seen: next, fired } = firingsOf(seen, readingsOf(state), rules);
    seen = next;
    if (!enabled) return;
    // One cut at a time, in the order the events came.
    for (const rule of fired) queue = queue.then(() => fireRule(rule)).catch(() => undefined);
  });
  watching = () => {
    off();
    watching = null;
  };
  return watching;
}

/** Ends the watch started by `watchGameEvents`, if any. */
export function stopWatchingGameEvents(): void {
  watching?.();
}
