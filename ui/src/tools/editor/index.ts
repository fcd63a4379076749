// The video editor, loaded on demand by the editor scope's video projects.
export { VideoEditor } from './VideoEditor';
export { useVideoEditorStore } from './store';
