// "Offres publicitaires": sponsorship offers streamers can carry; staff
// create, edit, pause, reactivate and end them.
import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { errorText } from '../../../shell/bridge';
import { Button, EmptyState, Spinner } from '../../../shell/kit';
import { showToast } from '../../../shell/toasts';
import { offersApi } from '../../api';
import {
  OFFER_CATEGORIES, OFFER_FIELDS, OFFER_STATUSES, emptyOfferForm, formOfOffer, offerFormError, offerInput,
  type AdminOffer, type OfferField, type OfferForm,
} from '../offers';
import type { SectionProps } from '../sectionMap';
import './sections.css';
import { recordAction } from '../stores';

type Filter = (typeof OFFER_STATUSES)[number] | 'all';
const euros = (cents: number) => (cents / 100).toFixed(2).replace('.', ',');

function OfferEditor({ initial, editing, onSaved, onCancel }: { initial: OfferForm; editing: AdminOffer | null; onSaved(): void; onCancel(): void }) {
  const { t } = useTranslation();
  const [form, setForm] = useState<OfferForm>(initial);
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const submit = async () => {
    const broken = offerFormError(form);
    if (broken) {
      setError(t(`adminOffers.error.${broken}`));
      return;
    }
    setError(null);
    setBusy(true);
    try {
      if (editing) await offersApi.update(offerInput(form, editing.id));
      else await offersApi.create(offerInput(form));
      showToast({ variant: 'success', title: t(editing ? 'adminOffers.updated' : 'adminOffers.created'), description: form.title.trim() });
      recordAction('offer', `${editing ? 'update' : 'create'} ${form.title.trim()}`, editing ? `offer-${editing.id}` : null);
      onSaved();
    } catch (e) {
      setError(errorText(e));
    } finally {
      setBusy(false);
    }
  };
  const input = (name: OfferField) => {
    const common = { className: 'qzn-input', value: form[name], 'data-testid': `admin-offer-${name}`, onChange: (e: { target: { value: string } }) => setForm({ ...form, [name]: e.target.value }) };
    if (name === 'category') {
      return (
        <select {...common}>
          <option value="">{t('adminOffers.chooseCategory')}</option>
          {OFFER_CATEGORIES.map((c) => <option key={c} value={c}>{c}</option>)}
        </select>
      );
    }
    if (name === 'min_tier') {
      return <select {...common}>{(['contributor', 'official'] as const).map((x) => <option key={x} value={x}>{t(`adminOffers.tier.${x}`)}</option>)}</select>;
    }
    const type = name === 'starts_at' || name === 'ends_at' ? 'datetime-local' : 'text';
    return <input {...common} type={type} inputMode={name.startsWith('rate') || name === 'share_pct' || name === 'daily_cap' ? 'decimal' : undefined} />;
  };
  return (
    <form className="qzn-admin-card qzn-admin-form" data-testid="admin-offer-form" onSubmit={(e) => { e.preventDefault(); void submit(); }}>
      {OFFER_FIELDS.map((name) => (
        <label key={name} className="qzn-field">
          <span className="qzn-field-label">{t(`adminOffers.field.${name}`)}</span>
          {input(name)}
        </label>
      ))}
      {error && <p role="alert" className="qzn-admin-error" data-testid="admin-offer-error">{error}</p>}
      <div className="qzn-admin-row">
        <Button type="submit" size="sm" loading={busy} disabled={busy} data-testid="admin-offer-submit">{t(editing ? 'adminOffers.submitUpdate' : 'adminOffers.submitCreate')}</Button>
        <Button size="sm" variant="ghost" onClick={onCancel}>{t('adminOffers.cancel')}</Button>
      </div>
    </form>
  );
}

export function OffersSection(_props: SectionProps) {
  const { t } = useTranslation();
  const [filter, setFilter] = useState<Filter>('all');
  const [list, setList] = useState<AdminOffer[] | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [editor, setEditor] = useState<{ offer: AdminOffer | null } | null>(null);
  const load = async (f = filter) => {
    try {
      const rows = await offersApi.list(f === 'all' ? null : f);
      setList(Array.isArray(rows) ? rows : []);
      setError(null);
    } catch (e) {
      setList([]);
      setError(errorText(e));
    }
  };
  useEffect(() => {
    void load(filter);
  }, [filter]);
  const setStatus = async (o: AdminOffer, status: string) => {
    try {
      await offersApi.setStatus(o.id, status);
      recordAction('offer', `${status} ${o.title}`, `offer-${o.id}`);
      showToast({ variant: 'success', title: t('adminLists.done'), description: `${o.title} · ${t(`adminOffers.status.${status}`)}` });
      void load();
    } catch (e) {
      showToast({ variant: 'danger', title: t('adminLists.failed'), description: errorText(e), userError: true });
    }
  };
  return (
    <div>
      <h2>{t('adminShell.sec.offers.label')}</h2>
      <div className="qzn-admin-row">
        {(['active', 'paused', 'ended', 'all'] as const).map((f) => (
          <Button key={f} size="sm" variant={filter === f ? 'primary' : 'secondary'} onClick={() => setFilter(f)} data-testid={`admin-offers-filter-${f}`}>{t(`adminOffers.status.${f}`)}</Button>
        ))}
        <Button size="sm" variant="ghost" onClick={() => void load()}>{t('adminLists.refresh')}</Button>
        <Button size="sm" onClick={() => setEditor({ offer: null })} data-testid="admin-offer-new">{t('adminOffers.newOffer')}</Button>
      </div>
      {editor && (
        <OfferEditor
          key={editor.offer?.id ?? 'new'}
          initial={editor.offer ? formOfOffer(editor.offer) : emptyOfferForm()}
          editing={editor.offer}
          onCancel={() => setEditor(null)}
          onSaved={() => { setEditor(null); void load(); }}
        />
      )}
      {error && <p role="alert" className="qzn-admin-error">{error}</p>}
      {!list ? <Spinner /> : list.length === 0 ? <EmptyState title={t('adminOffers.empty')} /> : (
        <ul className="qzn-admin-list">
          {list.map((o) => (
            <li key={o.id} className="qzn-admin-card" data-testid={`admin-offer-${o.id}`}>
              <div className="qzn-admin-row">
                <strong>{o.title}</strong>
                <span className="qzn-muted">{o.advertiser_name} · {o.category} · {t(`adminOffers.tier.${o.min_tier}`, { defaultValue: o.min_tier })}</span>
                <span>{t(`adminOffers.status.${o.status}`, { defaultValue: o.status })}</span>
              </div>
              <p className="qzn-muted">
                {t('adminOffers.rates', { view: euros(o.rate_view_cents), pass: euros(o.rate_pass_cents), share: o.share_pct, cap: o.daily_cap_per_streamer > 0 ? o.daily_cap_per_streamer : t('adminOffers.unlimited') })}
                {' · '}{t('adminOffers.streamers', { count: o.active_streamers })} · {o.starts_at} → {o.ends_at}
              </p>
              <div className="qzn-admin-row">
                <Button size="sm" variant="ghost" onClick={() => setEditor({ offer: o })}>{t('adminOffers.edit')}</Button>
                {o.status !== 'active' && <Button size="sm" variant="secondary" onClick={() => void setStatus(o, 'active')}>{t('adminOffers.activate')}</Button>}
                {o.status === 'active' && <Button size="sm" variant="secondary" onClick={() => void setStatus(o, 'paused')}>{t('adminOffers.pause')}</Button>}
                {o.status !== 'ended' && <Button size="sm" variant="secondary" onClick={() => void setStatus(o, 'ended')}>{t('adminOffers.end')}</Button>}
              </div>
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}
