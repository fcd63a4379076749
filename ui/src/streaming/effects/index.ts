// Media processors of the studio: the webcam background remover and the
// noise gate.
import { tr } from '../../shell/i18n/tr';
import type { RemoverStatus } from './WebcamBackgroundRemover';

export type { BackgroundMode, BackgroundOptions } from './background';
export { blurRadius, coverRect } from './background';
export { WebcamBackgroundRemover, type RemoverStatus, type SegmenterLoader } from './WebcamBackgroundRemover';
export { loadSegmenter, SEGMENTATION_MODEL_PATH } from './segmenter';
export { createNoiseGateNode, setNoiseGateThreshold, dbToLinear, DEFAULT_GATE_THRESHOLD, NOISE_GATE_NAME, NOISE_GATE_URL } from './noiseGate';

/** The badge the compositor shows over a raw webcam while its remover is
 *  not ready: "Détourage…" while loading, "Détourage indisponible" after an
 *  error; none once it draws. */
export function removerBadge(remover: { ready: boolean; status: RemoverStatus }): string | null {
  if (remover.status === 'error') return tr('streaming.effects.removerUnavailable', 'Détourage indisponible');
  if (!remover.ready) return tr('streaming.effects.removerLoading', 'Détourage…');
  return null;
}
