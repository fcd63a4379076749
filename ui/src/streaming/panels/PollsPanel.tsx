// Launching a poll on the live (also from the control room) and the poll
// card that follows it.
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Plus, Trash2, X } from 'lucide-react';
import { showToast } from '../../shell/toasts';
import { streamPolls } from '../community/api';
import { PollCard } from '../community/PollCard';
import { useLiveStreamStore } from '../../shell/stores/liveStream';
import { durationLabel, MAX_OPTIONS, MIN_OPTIONS, OPTION_MAX, POLL_DURATIONS, pollDraft, QUESTION_MAX } from './polls';
import { usePanelsUiStore } from './ui';

export function PollLaunch({ streamId }: { streamId: string | null }) {
  const { t } = useTranslation();
  const [question, setQuestion] = useState('');
  const [options, setOptions] = useState<string[]>(['', '']);
  const [duration, setDuration] = useState<number>(60);
  const [busy, setBusy] = useState(false);
  const launch = async () => {
    const draft = pollDraft(question, options);
    if (draft === 'question') return showToast({ variant: 'warning', title: t('streamPanels.polls.needQuestion', 'Question requise.') });
    if (draft === 'options') return showToast({ variant: 'warning', title: t('streamPanels.polls.needOptions', 'Il faut au moins 2 options.') });
    if (!streamId) return showToast({ variant: 'warning', title: t('streamPanels.polls.needLive', 'Lance ta diffusion pour lancer un sondage.') });
    setBusy(true);
    try {
      await streamPolls.create(streamId, draft.question, draft.options, duration);
      showToast({ variant: 'success', title: t('streamPanels.polls.launched', 'Sondage lancé'), description: t('streamPanels.polls.launchedBody', '{{n}} options · {{d}}s', { n: draft.options.length, d: duration }) });
      setQuestion('');
      setOptions(['', '']);
    } catch (e) {
      showToast({ variant: 'danger', title: t('streamPanels.polls.failed', 'Création impossible'), description: e instanceof Error ? e.message : String(e) });
    } finally {
      setBusy(false);
    }
  };
  return (
    <form
      className="qzn-side-form qzn-poll-launch"
      data-testid="studio-poll-launch"
      onSubmit={(e) => {
        e.preventDefault();
        void launch();
      }}
    >
      <input value={question} maxLength={QUESTION_MAX} onChange={(e) => setQuestion(e.target.value)} placeholder={t('streamPanels.polls.question', 'Question du sondage')} aria-label={t('streamPanels.polls.question', 'Question du sondage')} data-testid="studio-poll-question" />
      {options.map((o, i) => (
        <div key={i} className="qzn-studio-row">
          <input
            value={o}
            maxLength={OPTION_MAX}
            onChange={(e) => setOptions(options.map((x, j) => (j === i ? e.target.value : x)))}
            placeholder={t('streamPanels.polls.option', 'Option {{n}}', { n: i + 1 })}
            aria-label={t('streamPanels.polls.option', 'Option {{n}}', { n: i + 1 })}
            data-testid="studio-poll-option"
          />
          {options.length > MIN_OPTIONS && (
            <button type="button" className="qzn-studio-icon" title={t('streamPanels.polls.removeOption', 'Retirer l’option')} onClick={() => setOptions(options.filter((_, j) => j !== i))}><Trash2 size={12} /></button>
          )}
        </div>
      ))}
      {options.length < MAX_OPTIONS && (
        <button type="button" className="qzn-studio-add" onClick={() => setOptions([...options, ''])} data-testid="studio-poll-add-option">
          <Plus size={12} /> {t('streamPanels.polls.addOption', 'Ajouter une option')}
        </button>
      )}
      <div className="qzn-studio-row" role="radiogroup" aria-label={t('streamPanels.polls.duration', 'Durée')}>
        {POLL_DURATIONS.map((d) => (
          <button key={d} type="button" className="qzn-studio-chip" aria-pressed={duration === d} onClick={() => setDuration(d)} data-testid={`studio-poll-duration-${d}`}>{durationLabel(d)}</button>
        ))}
      </div>
      <button type="submit" className="qzn-studio-add" disabled={busy} data-testid="studio-poll-submit">{t('streamPanels.polls.launch', 'Lancer le sondage')}</button>
    </form>
  );
}

export function PollsPanel() {
  const { t } = useTranslation();
  const streamId = useLiveStreamStore((s) => (s.status === 'live' ? s.streamId : null));
  const close = usePanelsUiStore((s) => s.actions.closeSide);
  return (
    <aside className="qzn-studio-panel qzn-side" data-testid="studio-polls-panel">
      <header className="qzn-studio-panel-head">
        <h3>{t('streamPanels.polls.title', 'Sondages')}</h3>
        <button type="button" className="qzn-studio-icon" title={t('streamPanels.close', 'Fermer')} onClick={close}><X size={14} /></button>
      </header>
      {streamId && <PollCard streamId={streamId} mode="streamer" />}
      <PollLaunch streamId={streamId} />
    </aside>
  );
}
