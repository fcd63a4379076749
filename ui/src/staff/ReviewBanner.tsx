import { useCallback, useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { errorText } from '../shell/bridge';
import { reviewApi, type AccountStatus } from './api';
import { Button, Dialog } from '../shell/kit';
import { useAuthStore } from '../shell/stores/auth';
import { showToast } from '../shell/toasts';
import { usePolling } from '../shell/usePolling';

/** Whole hours left before the appeal is answered, rounded up. */
export const slaHours = (seconds: number | null | undefined) => Math.max(0, Math.ceil((seconds ?? 0) / 3600));

export function ReviewBanner() {
  const { t } = useTranslation();
  const token = useAuthStore((s) => s.token);
  const [status, setStatus] = useState<AccountStatus | null>(null);
  const [open, setOpen] = useState(false);
  const [answers, setAnswers] = useState(['', '', '']);
  const [busy, setBusy] = useState(false);

  const load = useCallback(async () => {
    if (!token) return;
    try {
      setStatus(await reviewApi.accountStatus());
    } catch {
      /* background read: the banner keeps what it had */
    }
  }, [token]);
  useEffect(() => void load(), [load]);
  usePolling(load, 60_000, !!token);

  if (!status || !(status.shadowbanned || status.suspended)) return null;
  const submit = async () => {
    setBusy(true);
    try {
      await reviewApi.appeal(answers[0], answers[1], answers[2]);
      showToast({ variant: 'success', title: t('reviewBanner.appealSent', 'Appel soumis'), description: t('reviewBanner.appealSentDesc', 'Un administrateur examinera ta demande sous 48h.') });
      setOpen(false);
      void load();
    } catch (e) {
      showToast({ variant: 'danger', title: t('reviewBanner.sendFailed', 'Envoi impossible'), description: errorText(e), userError: true });
    } finally {
      setBusy(false);
    }
  };
  const questions = [t('reviewBanner.q1', '1. Que viens-tu faire sur Qu3nzo ?'), t('reviewBanner.q2', '2. Comment as-tu entendu parler de l’app ?'), t('reviewBanner.q3', '3. Décris en une phrase une activité que tu aimes.')];
  return (
    <div className="qzn-review-banner" role="alert">
      <div>
        <strong>
          {t('reviewBanner.title', 'Compte en review {{kind}} · score {{score}}/100', { kind: status.suspended ? t('reviewBanner.kindSuspended', '(suspension)') : t('reviewBanner.kindShadowban', '(shadowban)'), score: status.bot_score ?? 0 })}
        </strong>
        <p>
          {status.suspended
            ? t('reviewBanner.suspendedText', 'Tes contenus sont masqués et la session est limitée. Soumets un appel pour examen humain.')
            : t('reviewBanner.shadowText', 'Tes contenus restent visibles pour toi et tes amis. Tu peux soumettre un appel.')}
        </p>
      </div>
      {status.appeal_open ? (
        <span>{t('reviewBanner.appealOpen', 'Appel en cours · SLA {{h}}h', { h: slaHours(status.appeal_sla_seconds) })}</span>
      ) : (
        <Button size="sm" variant="secondary" onClick={() => setOpen(true)}>{t('reviewBanner.appeal', 'Faire appel')}</Button>
      )}
      <Dialog open={open} onClose={() => setOpen(false)} title={t('reviewBanner.dialogTitle', 'Appel — Compte en review')} description={t('reviewBanner.dialogDesc', 'Trois questions courtes pour prouver que tu es humain·e. SLA 48h.')}
        footer={<Button loading={busy} disabled={answers.some((a) => !a.trim())} onClick={submit}>{t('reviewBanner.submit', 'Soumettre l’appel')}</Button>}>
        {questions.map((q, i) => (
          <label key={q} className="qzn-field">
            <span className="qzn-field-label">{q}</span>
            <textarea className="qzn-input" rows={2} value={answers[i]} onChange={(e) => setAnswers((a) => a.map((x, j) => (j === i ? e.target.value : x)))} />
          </label>
        ))}
      </Dialog>
    </div>
  );
}
