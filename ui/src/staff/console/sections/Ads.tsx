// "Annonceurs": advertisers waiting for review, approved or refused, and the
// advertising category catalogue.
import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { adsApi, type Advertiser, type CategoryCatalog } from '../../../market/api';
import { errorText } from '../../../shell/bridge';
import { Button, EmptyState, Spinner } from '../../../shell/kit';
import { showToast } from '../../../shell/toasts';
import type { SectionProps } from '../sectionMap';
import './sections.css';
import { recordAction } from '../stores';

type Filter = 'pending' | 'approved' | 'rejected' | 'all';

const PENDING = 'pending_review';
/** Whether an advertiser still waits for review (older rows say "pending"). */
const isPending = (status: string) => status === PENDING || status === 'pending';

function AdvertiserRow({ ad, onDone }: { ad: Advertiser; onDone(): void }) {
  const { t } = useTranslation();
  const [notes, setNotes] = useState('');
  const [busy, setBusy] = useState(false);
  const review = async (approve: boolean) => {
    setBusy(true);
    try {
      await adsApi.reviewAdvertiser(ad.id, approve, notes.trim() === '' ? null : notes.trim());
      showToast({ variant: 'success', title: t(approve ? 'adminAds.approved' : 'adminAds.rejected'), description: ad.companyName });
      recordAction('advertiser', `${approve ? 'approve' : 'reject'} ${ad.companyName}`, `advertiser-${ad.id}`);
      onDone();
    } catch (e) {
      showToast({ variant: 'danger', title: t('adminLists.failed'), description: errorText(e), userError: true });
    } finally {
      setBusy(false);
    }
  };
  return (
    <li className="qzn-admin-card" data-testid={`admin-advertiser-${ad.id}`}>
      <div className="qzn-admin-row">
        <strong>{ad.companyName}</strong>
        <span className="qzn-muted">{ad.contactEmail}{ad.sector ? ` · ${ad.sector}` : ''}{ad.siret ? ` · ${ad.siret}` : ''}</span>
        <span>{t(`adminAds.status.${isPending(ad.status) ? 'pending' : ad.status}`, { defaultValue: ad.status })}</span>
      </div>
      {ad.reviewNotes && <p className="qzn-muted">{ad.reviewNotes}</p>}
      {isPending(ad.status) && (
        <div className="qzn-admin-row">
          <input className="qzn-input" placeholder={t('adminAds.reason')} value={notes} maxLength={500} onChange={(e) => setNotes(e.target.value)} data-testid={`admin-advertiser-${ad.id}-notes`} />
          <Button size="sm" disabled={busy} onClick={() => void review(true)} data-testid={`admin-advertiser-${ad.id}-approve`}>{t('adminAds.approve')}</Button>
          <Button size="sm" variant="secondary" disabled={busy} onClick={() => void review(false)} data-testid={`admin-advertiser-${ad.id}-reject`}>{t('adminAds.reject')}</Button>
        </div>
      )}
    </li>
  );
}

export function AdsSection(_props: SectionProps) {
  const { t } = useTranslation();
  const [filter, setFilter] = useState<Filter>('pending');
  const [list, setList] = useState<Advertiser[] | null>(null);
  const [catalog, setCatalog] = useState<(CategoryCatalog & { blocked?: { code: string; label: string }[] }) | null>(null);
  // Advertisers waiting for review are stored as "pending_review".
  const load = async (f = filter) => setList(await adsApi.listAdvertisers(f === 'all' ? null : f === 'pending' ? PENDING : f));
  useEffect(() => {
    void load(filter);
  }, [filter]);
  useEffect(() => {
    adsApi.categoryCatalog().then(setCatalog, () => setCatalog(null));
  }, []);
  return (
    <div>
      <h2>{t('adminShell.sec.ads.label')}</h2>
      <div className="qzn-admin-row">
        {(['pending', 'approved', 'rejected', 'all'] as const).map((f) => (
          <Button key={f} size="sm" variant={filter === f ? 'primary' : 'secondary'} onClick={() => setFilter(f)} data-testid={`admin-ads-filter-${f}`}>{t(`adminAds.status.${f}`)}</Button>
        ))}
        <Button size="sm" variant="ghost" onClick={() => void load()}>{t('adminLists.refresh')}</Button>
      </div>
      {!list ? <Spinner /> : list.length === 0 ? <EmptyState title={t('adminAds.empty')} /> : (
        <ul className="qzn-admin-list">{list.map((ad) => <AdvertiserRow key={ad.id} ad={ad} onDone={() => void load()} />)}</ul>
      )}
      {catalog && (
        <div className="qzn-admin-card">
          <h4>{t('adminAds.allowed')}</h4>
          <p>{(catalog.allowed ?? []).map((c) => c.label).join(' · ')}</p>
          {Array.isArray(catalog.blocked) && (
            <>
              <h4>{t('adminAds.blocked')}</h4>
              <p>{catalog.blocked.map((c) => c.label).join(' · ')}</p>
            </>
          )}
        </div>
      )}
    </div>
  );
}
