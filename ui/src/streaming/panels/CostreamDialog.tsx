// "Multistream Qu3nzo": invites other live streamers of the app to stream
// together (at most 11 participants).
import { useEffect } from 'react';
import { useTranslation } from 'react-i18next';
import { RefreshCw, Trash2 } from 'lucide-react';
import { Dialog } from '../../shell/kit';
import { useAuthStore } from '../../shell/stores/auth';
import { showToast } from '../../shell/toasts';
import type { SignalingClient } from '../../shell/voice/signalling';
import { useLiveStreams } from '../hub/live';
import type { LiveStream } from '../hub/logic';
import { useLiveStreamStore } from '../../shell/stores/liveStream';
import { inviteIdFor, MAX_PARTICIPANTS, useCostreamStore } from './costream';

export function CostreamDialog({ open, onClose }: { open: boolean; onClose: () => void }) {
  const { t } = useTranslation();
  const live = useLiveStreamStore();
  const user = useAuthStore((s) => s.user);
  const co = useCostreamStore();
  const name = user?.displayName || user?.nickname || 'Qu3nzo';
  const onAir = open && live.status === 'live' && !!live.streamId;
  // The lives are read while the dialog is open, again every few seconds: a
  // failed read says why (never that nobody else is live), keeps those
  // listed, and goes once the media server answers again.
  const { lives, error, loading, reload } = useLiveStreams(onAir);
  const refresh = () => void reload();
  useEffect(() => {
    if (!onAir) return;
    co.actions.host(live.streamId!, name);
  }, [onAir, live.streamId]);
  const invite = (s: LiveStream) => {
    if (co.participants.length >= MAX_PARTICIPANTS) {
      showToast({ variant: 'warning', title: t('streamPanels.costream.full', 'Multistream complet'), description: t('streamPanels.costream.fullBody', 'Maximum {{n}} participants.', { n: MAX_PARTICIPANTS }) });
      return;
    }
    if (!co.actions.invite(s.customStreamId, s.streamerName)) return;
    const signaling = live.signaling as SignalingClient | null;
    signaling?.costreamInvite({ inviteId: inviteIdFor(live.streamId!, s.customStreamId), targetStreamId: s.customStreamId, fromStreamId: live.streamId, fromName: name });
    showToast({ variant: 'success', title: t('streamPanels.costream.sent', 'Invitation envoyée'), description: s.streamerName });
  };
  const taken = new Set(co.participants.map((p) => p.streamId));
  const candidates = lives.filter((s) => s.customStreamId !== live.streamId && !taken.has(s.customStreamId) && String(s.streamerUserId ?? '') !== String(user?.id ?? '-'));
  return (
    <Dialog open={open} onClose={onClose} title={t('streamPanels.costream.title', 'Multistream Qu3nzo')} size="md">
      <div className="qzn-costream" data-testid="studio-costream">
        {live.status !== 'live' ? (
          <p className="qzn-muted">{t('streamPanels.costream.needLive', "Lance d'abord ta diffusion (« Diffuser ») pour pouvoir inviter d'autres streamers.")}</p>
        ) : (
          <>
            <div className="qzn-studio-row">
              <button type="button" className="qzn-studio-chip" aria-pressed={co.layout === 'side-by-side'} onClick={() => co.actions.setLayout('side-by-side')}>{t('streamPanels.costream.side', 'Côte à côte')}</button>
              <button type="button" className="qzn-studio-chip" aria-pressed={co.layout === 'composite'} onClick={() => co.actions.setLayout('composite')}>{t('streamPanels.costream.composite', 'Composition')}</button>
            </div>
            <h4>{t('streamPanels.costream.participants', 'Participants ({{n}}/{{max}})', { n: co.participants.length, max: MAX_PARTICIPANTS })}</h4>
            <ul className="qzn-side-list">
              {co.participants.map((p) => (
                <li key={p.streamId}>
                  <span>{p.name}</span>
                  <span className="qzn-muted">{t(`streamPanels.costream.status.${p.status}`, p.status)}</span>
                  {!p.isSelf && (
                    <button type="button" className="qzn-studio-icon" title={t('streamPanels.costream.remove', 'Retirer')} onClick={() => co.actions.remove(p.streamId)}><Trash2 size={12} /></button>
                  )}
                </li>
              ))}
            </ul>
            <h4 className="qzn-studio-row">
              {t('streamPanels.costream.lives', 'Streamers en direct')}
              <button type="button" className="qzn-studio-icon" title={t('streamPanels.costream.refresh', 'Actualiser')} onClick={refresh}><RefreshCw size={12} /></button>
            </h4>
            {error !== null ? (
              <p className="qzn-costream-failure" role="alert" dir="auto" data-testid="costream-lives-failure">
                {t('streamPanels.costream.failed', 'Impossible de lire les streamers en direct')} · {error}{' '}
                <button type="button" className="qzn-studio-add" onClick={refresh}>{t('streamPanels.costream.retry', 'Réessayer')}</button>
              </p>
            ) : (
              !loading && candidates.length === 0 && <p className="qzn-muted">{t('streamPanels.costream.none', 'Aucun autre streamer en direct.')}</p>
            )}
            <ul className="qzn-side-list">
              {candidates.map((s) => (
                <li key={s.customStreamId}>
                  <span>{s.streamerName}</span>
                  <span className="qzn-muted">{s.title}</span>
                  <button type="button" className="qzn-studio-add" onClick={() => invite(s)}>{t('streamPanels.costream.invite', 'Inviter')}</button>
                </li>
              ))}
            </ul>
            {co.incomingInvites.length > 0 && <h4>{t('streamPanels.costream.incoming', 'Invitations reçues')}</h4>}
          </>
        )}
      </div>
    </Dialog>
  );
}
