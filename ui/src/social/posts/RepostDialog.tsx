// "Reposter": a post shared as it is or with a quote.
import { useTranslation } from 'react-i18next';
import { useState } from 'react';
import { errorText } from '../../shell/bridge';
import { Button, Dialog } from '../../shell/kit';
import { useAuthStore } from '../../shell/stores/auth';
import { showToast } from '../../shell/toasts';
import { postsApi } from '../api';
import { plainText, type Post } from './model';

export const QUOTE_MAX = 500;

export function RepostDialog({ post, onClose, onDone }: { post: Post | null; onClose(): void; onDone(): void }) {
  const { t } = useTranslation();
  const [quote, setQuote] = useState('');
  const [pending, setPending] = useState(false);
  if (!post) return null;
  const shown = post.original_post ?? post;
  const trimmed = quote.trim();
  const tooLong = Array.from(trimmed).length > QUOTE_MAX;
  const close = () => {
    if (pending) return;
    setQuote('');
    onClose();
  };
  const send = async (withQuote: boolean) => {
    if (!useAuthStore.getState().token) return showToast({ variant: 'warning', title: t('repost.signIn', 'Connecte-toi pour reposter'), durationMs: 2200, userError: true });
    setPending(true);
    try {
      await postsApi.repost(post.id, withQuote ? trimmed : null);
      showToast({ variant: 'success', title: withQuote ? t('repost.quotePublished', 'Repost avec citation publié') : t('repost.published', 'Repost publié'), durationMs: 2200 });
      setQuote('');
      onClose();
      onDone();
    } catch (e) {
      showToast({ variant: 'danger', title: t('repost.failed', 'Échec du repost'), description: errorText(e), durationMs: 3000 });
    } finally {
      setPending(false);
    }
  };
  return (
    <Dialog open onClose={close} title={t('repost.title', 'Reposter')} description={t('repost.hint', 'Partage ce post tel quel ou ajoute une citation.')}>
      <div className="qzn-repost" data-testid="repost-dialog">
        <label>{t('repost.quote', 'Citation (optionnel)')}
          <textarea value={quote} rows={3} placeholder={t('repost.placeholder', 'Ajoute ton commentaire…')} onChange={(e) => setQuote(e.target.value)} />
        </label>
        <span className={tooLong ? 'qzn-counter danger' : 'qzn-counter'}>{Array.from(trimmed).length}/{QUOTE_MAX}</span>
        {tooLong && <p className="qzn-error">{t('repost.tooLong', 'Citation trop longue (max {{max}})', { max: QUOTE_MAX })}</p>}
        <blockquote><strong><bdi>@{shown.username}</bdi></strong> {plainText(shown.content)}</blockquote>
        <footer className="qzn-row">
          <Button variant="ghost" onClick={close}>{t('repost.cancel', 'Annuler')}</Button>
          <Button variant="secondary" disabled={tooLong || pending} onClick={() => void send(false)}>{t('repost.direct', 'Repost direct')}</Button>
          <Button disabled={tooLong || pending || !trimmed} onClick={() => void send(true)}>{pending ? t('repost.sending', 'Envoi…') : t('repost.withQuote', 'Repost avec citation')}</Button>
        </footer>
      </div>
    </Dialog>
  );
}
