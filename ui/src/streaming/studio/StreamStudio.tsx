import { Placeholder } from '../../shell/layout/Placeholder';

// The streamer's production screen, loaded lazily by the hub.
export default function StreamStudio() {
  return <Placeholder title="Stream Studio" />;
}
