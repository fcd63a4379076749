// The local web-map detection, read once when the server tools open for the
// host (it only looks at this machine's Minecraft folder).
import { useCallback, useEffect, useState } from 'react';
import { errorText } from '../../shell/bridge';
import { mapApi } from './api';
import type { MapDetection } from './logic';

export interface MapDetectionState {
  detection: MapDetection | null;
  error: string | null;
  redetect(): void;
}

export function useMapDetection(enabled: boolean): MapDetectionState {
  const [detection, setDetection] = useState<MapDetection | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [round, setRound] = useState(0);
  useEffect(() => {
    if (!enabled) return;
    let live = true;
    mapApi.detectLocal().then(
      (d) => {
        if (!live) return;
        setDetection(d);
        setError(null);
      },
      (e) => live && setError(errorText(e)),
    );
    return () => {
      live = false;
    };
  }, [enabled, round]);
  const redetect = useCallback(() => setRound((n) => n + 1), []);
  return { detection: enabled ? detection : null, error: enabled ? error : null, redetect };
}
