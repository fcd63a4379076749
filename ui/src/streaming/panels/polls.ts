// Checks of a poll before it is launched.
export const QUESTION_MAX = 280;
export const OPTION_MAX = 80;
export const MIN_OPTIONS = 2;
export const MAX_OPTIONS = 5;
export const POLL_DURATIONS = [30, 60, 120, 300] as const;

export type PollDraftError = 'question' | 'options';

/** The question and the non-blank options, trimmed; or what is missing. */
export function pollDraft(question: string, options: readonly string[]): { question: string; options: string[] } | PollDraftError {
  const q = question.trim().slice(0, QUESTION_MAX);
  const opts = options.map((o) => o.trim().slice(0, OPTION_MAX)).filter(Boolean).slice(0, MAX_OPTIONS);
  if (!q) return 'question';
  if (opts.length < MIN_OPTIONS) return 'options';
  return { question: q, options: opts };
}

export const durationLabel = (sec: number) => (sec < 60 ? `${sec}s` : `${sec / 60} min`);
