import { Placeholder } from '../../shell/layout/Placeholder';

// "Studio vidéo › Auto-Highlight": clips cut from the running recording, loaded lazily by the hub.
export default function HighlightsScreen() {
  return <Placeholder title="Auto-Highlight" />;
}
