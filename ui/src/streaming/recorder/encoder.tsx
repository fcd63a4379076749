// Whether the encoder can run here, with one automatic installation when it
// cannot; shared by the recorder and the party stream tab's recording block.
import { useCallback, useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { errorText, framework } from '../../shell/bridge';
import { tr } from '../../shell/i18n/tr';
import { Button } from '../../shell/kit';
import { recorder } from '../api';
import './recorder.css';

export interface InstallState { phase: 'idle' | 'installing' | 'failed'; message: string | null; manualUrl: string | null; method: string | null }
const IDLE: InstallState = { phase: 'idle', message: null, manualUrl: null, method: null };

export function useEncoderCheck() {
  const [available, setAvailable] = useState<boolean | null>(null);
  const [install, setInstall] = useState<InstallState>(IDLE);
  const installed = useRef(false);
  const alive = useRef(true);

  const check = useCallback(async () => {
    const ok = await recorder.checkEncoder().catch(() => false);
    if (!alive.current) return;
    setAvailable(ok);
    if (ok) {
      setInstall(IDLE);
      return;
    }
    // One automatic installation per check the user asks for.
    if (installed.current) return;
    installed.current = true;
    setInstall({ ...IDLE, phase: 'installing' });
    try {
      const r = await recorder.installEncoder();
      const found = r?.success ? await recorder.checkEncoder().catch(() => false) : false;
      if (!alive.current) return;
      setAvailable(found);
      setInstall(found ? IDLE : { phase: 'failed', message: r?.message ?? null, manualUrl: r?.manual_download_url ?? null, method: r?.method ?? null });
    } catch (e) {
      if (alive.current) setInstall({ ...IDLE, phase: 'failed', message: tr('recorder.encoder.installError', 'Installation impossible : {{error}}', { error: errorText(e) }) });
    }
  }, []);

  const recheck = useCallback(() => {
    installed.current = false;
    setAvailable(null);
    setInstall(IDLE);
    void check();
  }, [check]);

  useEffect(() => {
    alive.current = true;
    void check();
    return () => {
      alive.current = false;
    };
  }, [check]);

  return { available, install, recheck };
}

/** The encoder's state while it is not usable: the installation running, its failure with what to do, or the first check. */
export function EncoderNotice({ check, installingText }: { check: ReturnType<typeof useEncoderCheck>; installingText: string }) {
  const { t } = useTranslation();
  const { available, install, recheck } = check;
  if (available) return null;
  if (install.phase === 'installing') {
    return (
      <div className="qzn-rec-notice" data-testid="encoder-installing" role="status">
        <strong>{installingText}</strong>
        <span>{t('recorder.encoder.installingHint', 'Cette opération peut prendre 1-2 minutes selon ton réseau.')}</span>
      </div>
    );
  }
  if (install.phase === 'failed') {
    return (
      <div className="qzn-rec-notice qzn-rec-notice-bad" data-testid="encoder-failed" role="alert">
        <span>{install.message ?? t('recorder.encoder.missing', 'FFmpeg est introuvable.')}</span>
        <div className="qzn-rec-row">
          <Button size="sm" variant="secondary" onClick={recheck} data-testid="encoder-recheck">
            {t('recorder.encoder.recheck', 'Re-vérifier')}
          </Button>
          {install.manualUrl && (
            <Button size="sm" variant="ghost" onClick={() => void framework.openUrl(install.manualUrl as string)} data-testid="encoder-manual">
              {t('recorder.encoder.manual', 'Télécharger manuellement')}
            </Button>
          )}
        </div>
      </div>
    );
  }
  if (available === null) {
    return (
      <div className="qzn-rec-notice" data-testid="encoder-checking">
        {t('recorder.encoder.unknown', "FFmpeg n'est pas détecté. L'installation automatique va démarrer…")}
      </div>
    );
  }
  return null;
}
