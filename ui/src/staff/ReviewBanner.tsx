import { useCallback, useEffect, useState } from 'react';
import { errorText } from '../shell/bridge';
import { reviewApi } from './api';
import { Button, Dialog } from '../shell/kit';
import { useAuthStore } from '../shell/stores/auth';
import { showToast } from '../shell/toasts';
import { usePolling } from '../shell/usePolling';

interface AccountStatus { shadowbanned?: boolean; suspended?: boolean; bot_score?: number; appeal_open?: boolean; appeal_sla_seconds?: number }

/** Whole hours left before the appeal is answered, rounded up. */
export const slaHours = (seconds: number | undefined) => Math.max(0, Math.ceil((seconds ?? 0) / 3600));

export function ReviewBanner() {
  const token = useAuthStore((s) => s.token);
  const [status, setStatus] = useState<AccountStatus | null>(null);
  const [open, setOpen] = useState(false);
  const [answers, setAnswers] = useState(['', '', '']);
  const [busy, setBusy] = useState(false);

  const load = useCallback(async () => {
    if (!token) return;
    try {
      setStatus(await reviewApi.accountStatus<AccountStatus>());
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
      showToast({ variant: 'success', title: 'Appel soumis', description: 'Un administrateur examinera ta demande sous 48h.' });
      setOpen(false);
      void load();
    } catch (e) {
      showToast({ variant: 'danger', title: 'Envoi impossible', description: errorText(e), userError: true });
    } finally {
      setBusy(false);
    }
  };
  const questions = ['1. Que viens-tu faire sur Qu3nzo ?', '2. Comment as-tu entendu parler de l’app ?', '3. Décris en une phrase une activité que tu aimes.'];
  return (
    <div className="qzn-review-banner" role="alert">
      <div>
        <strong>
          Compte en review {status.suspended ? '(suspension)' : '(shadowban)'} · score {status.bot_score ?? 0}/100
        </strong>
        <p>
          {status.suspended
            ? 'Tes contenus sont masqués et la session est limitée. Soumets un appel pour examen humain.'
            : 'Tes contenus restent visibles pour toi et tes amis. Tu peux soumettre un appel.'}
        </p>
      </div>
      {status.appeal_open ? (
        <span>Appel en cours · SLA {slaHours(status.appeal_sla_seconds)}h</span>
      ) : (
        <Button size="sm" variant="secondary" onClick={() => setOpen(true)}>Faire appel</Button>
      )}
      <Dialog open={open} onClose={() => setOpen(false)} title="Appel — Compte en review" description="Trois questions courtes pour prouver que tu es humain·e. SLA 48h."
        footer={<Button loading={busy} disabled={answers.some((a) => !a.trim())} onClick={submit}>Soumettre l’appel</Button>}>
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
