// The person segmenter, loaded once per page and shared by every remover.
// It runs in the page on WebGL: the machine-learning runtime's WebGL back
// end must come up first (without WebGL nothing is loaded and the remover
// reports itself unavailable), then the selfie segmentation model ("general"
// variant) is started from the files served with the page.
import type { BodySegmenter } from '@tensorflow-models/body-segmentation';

/** Where the model and its runtime files are served (copied there at build). */
export const SEGMENTATION_MODEL_PATH = '/models/selfie-segmentation/general';

let loading: Promise<BodySegmenter> | null = null;

async function load(): Promise<BodySegmenter> {
  const tf = await import('@tensorflow/tfjs-core');
  await import('@tensorflow/tfjs-backend-webgl');
  if (!(await tf.setBackend('webgl'))) throw new Error('WebGL indisponible');
  await tf.ready();
  const bodySegmentation = await import('@tensorflow-models/body-segmentation');
  return bodySegmentation.createSegmenter(bodySegmentation.SupportedModels.MediaPipeSelfieSegmentation, {
    runtime: 'mediapipe',
    modelType: 'general',
    solutionPath: SEGMENTATION_MODEL_PATH,
  });
}

/** The shared segmenter; a failed load is forgotten so the next remover tries again. */
export function loadSegmenter(): Promise<BodySegmenter> {
  if (!loading) {
    loading = load();
    loading.catch(() => {
      loading = null;
    });
  }
  return loading;
}
