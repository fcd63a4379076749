// Recruiting offers: managers publish and close offers and decide the
// applications; people outside the group apply from the group's preview
// (members already belong to it, so the server takes no application of
// theirs).
import { useEffect, useState, type FormEvent } from 'react';
import { Megaphone } from 'lucide-react';
import { errorText } from '../../shell/bridge';
import { Avatar, Button, Dialog, EmptyState, Input, ReadFailure, TextArea, resolveAvatarUrl } from '../../shell/kit';
import { useReloadWhenBack } from '../../shell/usePolling';
import { useAuthStore } from '../../shell/stores/auth';
import { showToast } from '../../shell/toasts';
import { useGroupPermission } from '../permissions';
import { invalidateMembers } from '../stores/members';
import type { RecruitApplication, RecruitOffer } from '../../generated/groups.records';
import { recruitApi } from './api';
import '../events/events.css';
import { useTranslation } from 'react-i18next';
import { tr } from '../../shell/i18n/tr';


export interface Offer { id: number; title: string; description: string | null; roleLabel: string | null; status: string; applicationCount: number; hasApplied: boolean }
export interface Application { id: number; pseudo: string; avatarUrl: string | null; message: string | null }

// The screens' shapes: the ids, answered as the text of a whole number, as the numbers the commands take.
export const offerFromRow = (r: RecruitOffer): Offer => ({
  id: Number(r.id), title: r.title, description: r.description, roleLabel: r.role_label, status: r.status,
  applicationCount: r.application_count, hasApplied: r.has_applied,
});
export const applicationFromRow = (r: RecruitApplication): Application => ({ id: Number(r.id), pseudo: r.pseudo, avatarUrl: r.avatar_url, message: r.message });

const fail = (title: string, e: unknown) => showToast({ variant: 'danger', title, description: errorText(e), userError: true });

function useOffers(groupId: string) {
  const [offers, setOffers] = useState<Offer[] | null>(null);
  // Offers never read are not known to be none: why shows instead, and
  // they are read again once calls answer again.
  const [failure, setFailure] = useState<string | null>(null);
  const [reload, setReload] = useState(0);
  useEffect(() => {
    let live = true;
    recruitApi.offers(groupId).then(
      (rows) => {
        if (!live) return;
        setOffers(rows.map(offerFromRow));
        setFailure(null);
      },
      (e) => {
        if (!live) return;
        setFailure(errorText(e));
        fail(tr('groupRecruiting.offersUnavailable', 'Offres indisponibles'), e);
      },
    );
    return () => {
      live = false;
    };
  }, [groupId, reload]);
  useReloadWhenBack(() => setReload((v) => v + 1), failure !== null);
  return { offers, setOffers, failure, reload: () => setReload((v) => v + 1) };
}

function ApplyDialog({ offer, groupId, onClose, onApplied }: { offer: Offer | null; groupId: string; onClose: () => void; onApplied: (id: number) => void }) {
  const { t } = useTranslation();
  const [message, setMessage] = useState('');
  const [busy, setBusy] = useState(false);
  useEffect(() => setMessage(''), [offer]);
  const submit = async (e: FormEvent) => {
    e.preventDefault();
    if (!offer) return;
    setBusy(true);
    try {
      await recruitApi.apply(groupId, offer.id, message.trim() || null);
      showToast({ variant: 'success', title: t('groupRecruiting.applied', 'Candidature envoyée') });
      onApplied(offer.id);
      onClose();
    } catch (err) {
      fail(t('groupRecruiting.applyFailed', 'Candidature impossible'), err);
    } finally {
      setBusy(false);
    }
  };
  return (
    <Dialog open={!!offer} onClose={onClose} title={offer ? t('groupRecruiting.applyTo', 'Postuler : {{title}}', { title: offer.title }) : t('groupRecruiting.apply', 'Postuler')} size="sm">
      <form className="qzn-events-form" onSubmit={submit} data-testid="recruit-apply-form">
        <TextArea label={t('groupRecruiting.message', 'Message (facultatif)')} value={message} maxLength={1000} onChange={(e) => setMessage(e.target.value)} />
        <footer><Button type="submit" loading={busy}>{t('groupRecruiting.send', 'Envoyer')}</Button></footer>
      </form>
    </Dialog>
  );
}

function OfferHead({ offer }: { offer: Offer }) {
  const { t } = useTranslation();
  return (
    <>
      <header>
        <strong><bdi>{offer.title}</bdi></strong>
        {offer.roleLabel && <bdi className="qzn-events-badge">{offer.roleLabel}</bdi>}
        {offer.status !== 'open' && <span className="qzn-events-badge" data-category="stream">{t('groupRecruiting.closed', 'Fermée')}</span>}
      </header>
      {offer.description && <p dir="auto">{offer.description}</p>}
    </>
  );
}

/** The open offers of a group seen from outside it, with "Postuler". */
export function OpenOffers({ groupId }: { groupId: string }) {
  const { t } = useTranslation();
  const { offers, setOffers } = useOffers(groupId);
  const [applying, setApplying] = useState<Offer | null>(null);
  const open = (offers ?? []).filter((o) => o.status === 'open');
  if (!open.length) return null;
  return (
    <section className="qzn-recruit" data-testid="recruit-open-offers">
      <h4>{t('groupRecruiting.title', 'Recrutement')}</h4>
      <ul className="qzn-events-list">
        {open.map((o) => (
          <li key={o.id} className="qzn-events-card" data-testid="recruit-offer" data-offer-id={o.id}>
            <OfferHead offer={o} />
            <div className="qzn-events-answers">
              {o.hasApplied ? <span className="qzn-events-badge">{t('groupRecruiting.hasApplied', 'Candidaté')}</span> : <Button size="sm" onClick={() => setApplying(o)}>{t('groupRecruiting.apply', 'Postuler')}</Button>}
            </div>
          </li>
        ))}
      </ul>
      <ApplyDialog offer={applying} groupId={groupId} onClose={() => setApplying(null)} onApplied={(id) => setOffers((list) => list?.map((o) => (o.id === id ? { ...o, hasApplied: true } : o)) ?? list)} />
    </section>
  );
}

function NewOfferDialog({ open, groupId, onClose, onCreated }: { open: boolean; groupId: string; onClose: () => void; onCreated: () => void }) {
  const { t } = useTranslation();
  const [title, setTitle] = useState('');
  const [role, setRole] = useState('');
  const [description, setDescription] = useState('');
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  useEffect(() => {
    if (!open) return;
    setTitle('');
    setRole('');
    setDescription('');
    setError(null);
  }, [open]);
  const submit = async (e: FormEvent) => {
    e.preventDefault();
    if (!title.trim()) return setError(t('groupRecruiting.titleRequired', 'Un titre est requis'));
    setBusy(true);
    try {
      await recruitApi.create(groupId, title.trim(), description.trim() || null, role.trim() || null);
      showToast({ variant: 'success', title: t('groupRecruiting.published', 'Offre publiée') });
      onCreated();
      onClose();
    } catch (err) {
      setError(errorText(err));
    } finally {
      setBusy(false);
    }
  };
  return (
    <Dialog open={open} onClose={onClose} title={t('groupRecruiting.newOfferTitle', 'Nouvelle offre de recrutement')}>
      <form className="qzn-events-form" onSubmit={submit} data-testid="recruit-offer-form">
        <Input label={t('groupRecruiting.offerTitle', 'Titre')} value={title} maxLength={120} onChange={(e) => setTitle(e.target.value)} />
        <Input label={t('groupRecruiting.role', 'Rôle recherché')} value={role} maxLength={80} onChange={(e) => setRole(e.target.value)} />
        <TextArea label={t('groupRecruiting.description', 'Description')} value={description} maxLength={2000} onChange={(e) => setDescription(e.target.value)} />
        {error && <p className="qzn-events-error" role="alert" dir="auto">{error}</p>}
        <footer><Button type="submit" loading={busy}>{t('groupRecruiting.publish', 'Publier')}</Button></footer>
      </form>
    </Dialog>
  );
}

function ManagedOffer({ groupId, offer, onClosed, onDecided }: { groupId: string; offer: Offer; onClosed: () => void; onDecided: () => void }) {
  const { t } = useTranslation();
  const [apps, setApps] = useState<Application[] | null>(null);
  const [busy, setBusy] = useState(false);
  // The applications load once, on the first click on the count.
  const showApps = async () => {
    if (apps) return;
    try {
      const rows = await recruitApi.applications(groupId, offer.id);
      setApps(rows.map(applicationFromRow));
    } catch (e) {
      fail(t('groupRecruiting.applicationsUnavailable', 'Candidatures indisponibles'), e);
    }
  };
  const decide = async (a: Application, accept: boolean) => {
    try {
      await recruitApi.decide(groupId, a.id, accept);
      setApps((list) => list?.filter((x) => x.id !== a.id) ?? list);
      showToast({ variant: 'success', title: accept ? t('groupRecruiting.accepted', 'Candidat accepté') : t('groupRecruiting.refused', 'Candidature refusée') });
      if (accept) invalidateMembers(groupId);
      onDecided();
    } catch (e) {
      fail(t('groupRecruiting.decideFailed', 'Décision impossible'), e);
    }
  };
  const close = async () => {
    setBusy(true);
    try {
      await recruitApi.close(groupId, offer.id);
      showToast({ variant: 'success', title: t('groupRecruiting.offerClosed', 'Offre fermée') });
      onClosed();
    } catch (e) {
      fail(t('groupRecruiting.closeFailed', 'Fermeture impossible'), e);
    } finally {
      setBusy(false);
    }
  };
  const count = apps ? apps.length : offer.applicationCount;
  return (
    <li className="qzn-events-card" data-testid="recruit-offer" data-offer-id={offer.id}>
      <OfferHead offer={offer} />
      <div className="qzn-events-answers">
        <Button size="sm" variant="secondary" onClick={() => void showApps()} data-testid="recruit-apps-open">{t('groupRecruiting.applications', { count, defaultValue_one: '{{count}} candidature', defaultValue_other: '{{count}} candidatures' })}</Button>
        {offer.status === 'open' && <Button size="sm" variant="ghost" loading={busy} onClick={() => void close()}>{t('groupRecruiting.close', 'Fermer')}</Button>}
      </div>
      {apps && (
        apps.length === 0 ? <p className="qzn-events-muted">{t('groupRecruiting.noApplications', 'Aucune candidature en attente.')}</p> : (
          <ul className="qzn-recruit-apps">
            {apps.map((a) => (
              <li key={a.id} data-testid="recruit-application">
                <Avatar src={resolveAvatarUrl(a.avatarUrl) ?? undefined} name={a.pseudo} size="sm" />
                <strong><bdi>{a.pseudo}</bdi></strong>
                <p dir="auto">{a.message}</p>
                <Button size="sm" onClick={() => void decide(a, true)}>{t('groupRecruiting.accept', 'Accepter')}</Button>
                <Button size="sm" variant="danger" onClick={() => void decide(a, false)}>{t('groupRecruiting.refuse', 'Refuser')}</Button>
              </li>
            ))}
          </ul>
        )
      )}
    </li>
  );
}

export function RecruitmentTab({ groupId }: { groupId: string }) {
  const { t } = useTranslation();
  const signedIn = useAuthStore((st) => !!st.token);
  const manager = useGroupPermission(groupId, 'manage_guild', false);
  const { offers, setOffers, failure, reload } = useOffers(groupId);
  const [creating, setCreating] = useState(false);
  if (!signedIn) return <EmptyState title={t('groupRecruiting.signIn', 'Connecte-toi')} description={t('groupRecruiting.signInHint', 'Le recrutement requiert une session active.')} />;
  const shown = (offers ?? []).filter((o) => manager || o.status === 'open');
  return (
    <div className="qzn-recruit" data-testid="group-recruitment">
      <div className="qzn-events-top">
        <h3>{t('groupRecruiting.title', 'Recrutement')}</h3>
        {manager && <Button size="sm" leftIcon={<Megaphone size={14} />} onClick={() => setCreating(true)}>{t('groupRecruiting.newOffer', 'Nouvelle offre')}</Button>}
      </div>
      {offers === null && failure !== null ? (
        <ReadFailure testId="recruit-failure" title={t('groupRecruiting.offersUnavailable', 'Offres indisponibles')} reason={failure} />
      ) : offers === null ? (
        <p className="qzn-events-muted">{t('groupRecruiting.loading', 'Chargement…')}</p>
      ) : shown.length === 0 ? (
        <EmptyState title={t('groupRecruiting.none', 'Aucune offre de recrutement')} />
      ) : (
        <ul className="qzn-events-list">
          {shown.map((o) =>
            manager ? (
              <ManagedOffer key={o.id} groupId={groupId} offer={o} onDecided={() => undefined} onClosed={() => setOffers((list) => list?.map((x) => (x.id === o.id ? { ...x, status: 'closed' } : x)) ?? list)} />
            ) : (
              <li key={o.id} className="qzn-events-card" data-testid="recruit-offer" data-offer-id={o.id}>
                <OfferHead offer={o} />
                {o.hasApplied && <span className="qzn-events-badge">{t('groupRecruiting.hasApplied', 'Candidaté')}</span>}
              </li>
            ),
          )}
        </ul>
      )}
      {manager && <NewOfferDialog open={creating} groupId={groupId} onClose={() => setCreating(false)} onCreated={reload} />}
    </div>
  );
}
