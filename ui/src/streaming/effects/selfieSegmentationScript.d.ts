// The runtime script itself; its class is read from what it publishes.
declare module '@mediapipe/selfie_segmentation/selfie_segmentation.js';
