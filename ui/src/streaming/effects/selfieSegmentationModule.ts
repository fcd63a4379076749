// The selfie segmentation runtime as a module: its script (closure-compiled,
// no exports of its own) publishes `SelfieSegmentation` on the object it runs
// with, which the bundler makes its CommonJS exports (or, loaded as a plain
// script, the page's global object); the segmentation library imports it
// from here.
import * as script from '@mediapipe/selfie_segmentation/selfie_segmentation.js';

type Published = { SelfieSegmentation?: unknown; VERSION?: string; default?: Published };
const published = script as unknown as Published;
const from = (key: 'SelfieSegmentation' | 'VERSION') => published[key] ?? published.default?.[key] ?? (globalThis as unknown as Published)[key];

export const SelfieSegmentation = from('SelfieSegmentation');
export const VERSION = from('VERSION');
