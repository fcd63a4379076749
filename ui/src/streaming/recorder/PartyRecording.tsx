// The stream tab's local recording: the desktop recorded on this PC at 30
// frames a second, with no device, next to the party's live share.
import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Circle, Square } from 'lucide-react';
import { errorText } from '../../shell/bridge';
import { Button } from '../../shell/kit';
import { usePolling } from '../../shell/usePolling';
import { recorder } from '../api';
import { EncoderNotice, useEncoderCheck } from './encoder';

export function PartyRecording() {
  const { t } = useTranslation();
  const encoder = useEncoderCheck();
  const [recording, setRecording] = useState(false);
  const [busy, setBusy] = useState(false);
  const [current, setCurrent] = useState<string | null>(null);
  const [lastFile, setLastFile] = useState<string | null>(null);
  const [error, setError] = useState<string | null>(null);

  useEffect(() => {
    let alive = true;
    void recorder
      .status()
      .then((on) => alive && setRecording(on))
      .catch(() => undefined);
    return () => {
      alive = false;
    };
  }, []);
  // An encoder that ended by itself (a full disk, a lost display) ends the recording here too.
  usePolling(
    async () => {
      if (!(await recorder.status().catch(() => true))) setRecording(false);
    },
    3000,
    recording,
  );

  const start = async () => {
    setBusy(true);
    setError(null);
    try {
      const path = await recorder.start({ fps: 30, audioDeviceId: null, webcamDeviceId: null, webcamPosition: null });
      setCurrent(typeof path === 'string' ? path : null);
      setRecording(true);
    } catch (e) {
      setError(errorText(e));
    }
    setBusy(false);
  };
  const stop = async () => {
    setBusy(true);
    setError(null);
    try {
      await recorder.stop();
      setRecording(false);
      setLastFile(current ?? (await recorder.outputPath().catch(() => null)));
    } catch (e) {
      setError(errorText(e));
      // A recording that had already ended cannot be stopped: it is over either way.
      if (!(await recorder.status().catch(() => true))) setRecording(false);
    }
    setBusy(false);
  };

  return (
    <div className="qzn-prec" data-testid="party-recording" data-recording={recording}>
      <h5>{t('parties.recording.title', 'Enregistrement local')}</h5>
      <EncoderNotice check={encoder} installingText={t('parties.recording.installing', 'Installation automatique en cours…')} />
      {encoder.available && (
        <div className="qzn-rec-row">
          {recording ? (
            <>
              <span className="qzn-rec-live">
                <Circle size={10} fill="currentColor" /> {t('parties.recording.running', 'Enregistrement en cours sur ce PC…')}
              </span>
              <Button size="sm" variant="danger" leftIcon={<Square size={13} />} loading={busy} onClick={() => void stop()} data-testid="party-recording-stop">
                {t('parties.recording.stop', "Arrêter l'enregistrement")}
              </Button>
            </>
          ) : (
            <Button size="sm" leftIcon={<Circle size={13} />} loading={busy} onClick={() => void start()} data-testid="party-recording-start">
              {t('parties.recording.start', "Démarrer l'enregistrement")}
            </Button>
          )}
        </div>
      )}
      {lastFile && !recording && (
        <p className="qzn-rec-muted" data-testid="party-recording-last">
          {t('parties.recording.lastFile', 'Dernier fichier : {{path}}', { path: lastFile })}
        </p>
      )}
      {error && (
        <p className="qzn-rec-warn" role="alert" data-testid="party-recording-error">
          {error}
        </p>
      )}
    </div>
  );
}
