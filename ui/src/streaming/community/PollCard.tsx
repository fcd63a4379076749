// The live poll of a stream, for the streamer (who may close it) and for the
// viewers (who vote, and may move their vote while it runs). The card reads
// the current poll at once and every 3 s; the countdown ticks every second.
import { useCallback, useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { BarChart3 } from 'lucide-react';
import { Button } from '../../shell/kit';
import { errorText } from '../../shell/bridge';
import { showToast } from '../../shell/toasts';
import { parseServerTime } from '../../shell/serverTime';
import { streamPolls, type StreamPollRow } from './api';
import './community.css';

export const POLL_REFRESH_MS = 3000;

/** Whole seconds left before the poll closes, never below 0. */
export const secondsLeft = (closesAt: string, now = Date.now()) => Math.max(0, Math.round((parseServerTime(closesAt, now) - now) / 1000));
/** A bar's share of the votes in whole percent. */
export const percentOf = (count: number, total: number) => (total > 0 ? Math.round((count / total) * 100) : 0);

export function PollCard({ streamId, mode }: { streamId: string; mode: 'streamer' | 'viewer' }) {
  const { t } = useTranslation();
  const [poll, setPoll] = useState<StreamPollRow | null>(null);
  const [now, setNow] = useState(() => Date.now());
  const [busy, setBusy] = useState(false);
  const seen = useRef<number | null>(null);
  const running = useRef(false);
  // A vote or close answer replaces the card's poll; a poll answer for a
  // stream the card no longer shows is dropped.
  const current = useRef(streamId);
  current.current = streamId;

  const show = useCallback(
    (p: StreamPollRow | null) => {
      if (p && p.is_active && seen.current !== p.id) {
        showToast({ title: t('streaming.community.poll.new', 'Nouveau sondage'), description: Array.from(p.question).slice(0, 80).join('') });
      }
      if (p) seen.current = p.id;
      setPoll(p);
    },
    [t],
  );

  useEffect(() => {
    if (!streamId) return;
    let alive = true;
    const load = async () => {
      if (running.current) return;
      running.current = true;
      try {
        const p = await streamPolls.current(streamId);
        if (alive && current.current === streamId) show(p ?? null);
      } catch {
        /* the next tick tries again */
      } finally {
        running.current = false;
      }
    };
    void load();
    const timer = setInterval(load, POLL_REFRESH_MS);
    return () => {
      alive = false;
      clearInterval(timer);
    };
  }, [streamId, show]);

  useEffect(() => {
    const timer = setInterval(() => setNow(Date.now()), 1000);
    return () => clearInterval(timer);
  }, []);

  if (!poll) return null;
  const left = secondsLeft(poll.closes_at, now);
  const open = poll.is_active && left > 0;
  const showResults = !open || poll.my_vote !== null;

  const vote = async (index: number) => {
    if (!open || busy || poll.my_vote === index) return;
    setBusy(true);
    try {
      show(await streamPolls.vote(poll.id, index));
    } catch (e) {
      showToast({ variant: 'danger', title: t('streaming.community.poll.voteFailed', 'Vote impossible'), description: errorText(e), userError: true });
    } finally {
      setBusy(false);
    }
  };
  const close = async () => {
    setBusy(true);
    try {
      const p = await streamPolls.close(poll.id);
      if (p) setPoll(p);
      else setPoll({ ...poll, is_active: false });
      showToast({ variant: 'success', title: t('streaming.community.poll.closed', 'Sondage fermé') });
    } catch (e) {
      showToast({ variant: 'danger', title: t('streaming.community.poll.closeFailed', 'Fermeture impossible'), description: errorText(e), userError: true });
    } finally {
      setBusy(false);
    }
  };

  return (
    <section className="qzn-poll" data-testid="poll-card" data-poll-id={poll.id} data-state={open ? 'open' : 'ended'}>
      <header>
        <BarChart3 size={16} />
        <strong className="qzn-poll-question">{poll.question}</strong>
        <span className="qzn-poll-time" data-testid="poll-time">
          {open ? t('streaming.community.poll.left', '{{n}} s', { n: left }) : t('streaming.community.poll.ended', 'Terminé')}
        </span>
      </header>
      <ol className="qzn-poll-options">
        {poll.options.map((text, i) => {
          const count = poll.counts[i] ?? 0;
          const pct = percentOf(count, poll.total_votes);
          const mine = poll.my_vote === i;
          return (
            <li key={i}>
              <button
                type="button"
                className={`qzn-poll-option${mine ? ' mine' : ''}`}
                disabled={!open || busy}
                aria-pressed={mine}
                onClick={() => void vote(i)}
                data-testid={`poll-option-${i}`}
              >
                {showResults && <span className="qzn-poll-bar" style={{ width: `${pct}%` }} />}
                <span className="qzn-poll-text">{text}</span>
                {showResults && (
                  <span className="qzn-poll-count" data-testid={`poll-count-${i}`}>
                    {t('streaming.community.poll.share', '{{pct}} % · {{count}}', { pct, count })}
                  </span>
                )}
              </button>
            </li>
          );
        })}
      </ol>
      <footer>
        <span className="qzn-poll-total" data-testid="poll-total">
          {t('streaming.community.poll.votes', { count: poll.total_votes, defaultValue: '{{count}} votes' })}
        </span>
        {mode === 'streamer' && poll.is_active && (
          <Button size="sm" variant="secondary" onClick={() => void close()} disabled={busy} data-testid="poll-close">
            {t('streaming.community.poll.close', 'Fermer')}
          </Button>
        )}
      </footer>
    </section>
  );
}
