// Reaction chips with the list of who reacted, and the picker of the ten
// kinds; shared by post cards and comments.
import { useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { SmilePlus } from 'lucide-react';
import { errorText } from '../../shell/bridge';
import { Avatar, resolveAvatarUrl } from '../../shell/kit';
import type { PostReactor } from '../../generated/social.records';
import { useAuthStore } from '../../shell/stores/auth';
import { REACTIONS, reactionChips, reactionEmoji, reactionLabel } from './reactions';

function useOutside(open: boolean, close: () => void) {
  const ref = useRef<HTMLDivElement>(null);
  useEffect(() => {
    if (!open) return;
    const onDown = (e: MouseEvent) => ref.current && !ref.current.contains(e.target as Node) && close();
    const onKey = (e: KeyboardEvent) => {
      if (e.key !== 'Escape') return;
      e.stopPropagation();
      close();
    };
    document.addEventListener('mousedown', onDown);
    window.addEventListener('keydown', onKey, true);
    return () => {
      document.removeEventListener('mousedown', onDown);
      window.removeEventListener('keydown', onKey, true);
    };
  }, [open, close]);
  return ref;
}

/** Who reacted, as the post and comment lists both answer it. */
type Reactor = Pick<PostReactor, 'user_id' | 'username' | 'avatar_url'>;

function Reactors({ load }: { load: () => Promise<Reactor[]> }) {
  const { t } = useTranslation();
  const token = useAuthStore((s) => s.token);
  const [state, setState] = useState<{ rows: Reactor[] } | { error: string } | null>(null);
  useEffect(() => {
    if (!token) return;
    let live = true;
    load().then((rows) => live && setState({ rows }), (e) => live && setState({ error: errorText(e) }));
    return () => {
      live = false;
    };
    // Loaded once per opening.
  }, []);
  if (!token) return <p>{t('reactionList.sessionExpired', 'Session expirée')}</p>;
  if (!state) return <p>{t('reactionList.loading', 'Chargement…')}</p>;
  if ('error' in state) return <p>{state.error}</p>;
  if (!state.rows.length) return <p>{t('reactionList.nobody', 'Personne pour l\'instant.')}</p>;
  return (
    <ul>
      {state.rows.map((u) => (
        <li key={u.user_id}><Avatar src={resolveAvatarUrl(u.avatar_url)} name={u.username} size="xs" /> {u.username}</li>
      ))}
    </ul>
  );
}

function Chip({ kind, count, mine, load }: { kind: string; count: number; mine: boolean; load: () => Promise<Reactor[]> }) {
  const { t } = useTranslation();
  const [open, setOpen] = useState(false);
  const ref = useOutside(open, () => setOpen(false));
  return (
    <div className="qzn-reaction-chip-wrap" ref={ref}>
      <button type="button" className={`qzn-reaction-chip${mine ? ' mine' : ''}`} data-kind={kind} aria-pressed={mine} title={reactionLabel(kind)} onClick={() => setOpen(!open)}>
        {reactionEmoji(kind)}{REACTIONS.some((r) => r.kind === kind) ? '' : ` ${kind}`} <span>{count}</span>
      </button>
      {open && <div className="qzn-popover" role="dialog" aria-label={t('reactionList.of', 'Réactions {{kind}}', { kind: reactionLabel(kind) })}><Reactors load={load} /></div>}
    </div>
  );
}

export function ReactionChips({ summary, mine, loadUsers }: { summary: Record<string, number>; mine: string[]; loadUsers: (kind: string) => Promise<Reactor[]> }) {
  const chips = reactionChips(summary);
  if (!chips.length) return null;
  return (
    <div className="qzn-reaction-chips" data-testid="reaction-chips">
      {chips.map(([kind, count]) => <Chip key={kind} kind={kind} count={count} mine={mine.includes(kind)} load={() => loadUsers(kind)} />)}
    </div>
  );
}

export function ReactionPicker({ onPick }: { onPick: (kind: string) => void }) {
  const { t } = useTranslation();
  const [open, setOpen] = useState(false);
  const ref = useOutside(open, () => setOpen(false));
  return (
    <div className="qzn-reaction-picker-wrap" ref={ref}>
      <button type="button" className="qzn-post-action" aria-label={t('reactionList.add', 'Ajouter une réaction')} title={t('reactionList.add', 'Ajouter une réaction')} aria-expanded={open} onClick={() => setOpen(!open)}><SmilePlus size={16} /></button>
      {open && (
        <div className="qzn-popover qzn-reaction-picker" role="menu" aria-label={t('reactionList.menu', 'Réactions')}>
          {REACTIONS.map((r) => (
            <button key={r.kind} type="button" role="menuitem" data-kind={r.kind} title={reactionLabel(r.kind)} aria-label={reactionLabel(r.kind)} onClick={() => { setOpen(false); onPick(r.kind); }}>{r.emoji}</button>
          ))}
        </div>
      )}
    </div>
  );
}
