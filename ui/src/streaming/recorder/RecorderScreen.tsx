import { Placeholder } from '../../shell/layout/Placeholder';

// "Studio vidéo › Enregistrer": the desktop recorder, loaded lazily by the hub.
export default function RecorderScreen() {
  return <Placeholder title="Enregistrer" />;
}
