// A group's "Journaux" tab: the group's published journals, newest first,
// read in place; "Nouveau journal" starts a draft bound to the group in the
// media hub's writer.
import { useCallback, useMemo, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Plus } from 'lucide-react';
import { Button, EmptyState, ReadFailure } from '../../shell/kit';
import { Pager, usePager } from '../../shell/kit/pager';
import { useAuthStore } from '../../shell/stores/auth';
import { useNavigationStore } from '../../shell/stores/navigation';
import { showToast } from '../../shell/toasts';
import { useReadAgain } from '../../shell/usePolling';
import { mediaLinks } from '../served';
import { compactCount } from './discovery';
import { JournalReader } from './JournalReader';
import { journalActions, useJournalStore } from './store';
import { useJournalTexts } from './texts';

export default function GroupJournals({ groupId }: { groupId: string }) {
  const tj = useJournalTexts();
  const token = useAuthStore((s) => s.token);
  const all = useJournalStore((s) => s.entries);
  const [reading, setReading] = useState<string | null>(null);
  const { t } = useTranslation();
  // Why the group's journals could not be read: those shown stay, and they
  // are read again once calls answer again.
  const read = useCallback(() => (token ? journalActions().hydrateGroupFromBDD(groupId) : Promise.resolve()), [groupId, token]);
  const { failure } = useReadAgain(read, `${groupId}|${token ?? ''}`);
  const entries = useMemo(
    () => all.filter((e) => e.groupId === groupId && e.status === 'published').sort((a, b) => (b.publishedAt ?? b.updatedAt) - (a.publishedAt ?? a.updatedAt)),
    [all, groupId],
  );
  const pager = usePager(entries.length, groupId, 10);
  const create = () => {
    journalActions().createEntry('', groupId);
    useNavigationStore.getState().actions.setScope('media');
    mediaLinks().openSection('journals');
    showToast({ variant: 'success', title: tj('group.created') });
  };
  if (reading) return <JournalReader journalId={reading} onBack={() => setReading(null)} />;
  return (
    <div className="qzn-group-journals" data-testid="group-journals">
      <Button size="sm" leftIcon={<Plus size={14} />} onClick={create}>{tj('group.newJournal')}</Button>
      {entries.length === 0 && failure !== null ? <ReadFailure testId="group-journals-failure" reason={failure} /> : entries.length === 0 ? <EmptyState title={tj('group.empty')} /> : (
        <>
          {failure !== null && <p role="alert" data-testid="group-journals-failure">{t('kit.readFailed', 'Lecture impossible')} · {failure}</p>}
          <ul className="qzn-jgrid">
            {entries.slice(pager.start, pager.end).map((e) => (
              <li key={e.id}>
                <button type="button" className="qzn-jcard" onClick={() => setReading(e.id)} data-testid="journal-card">
                  <b>{e.title}</b>
                  <span className="qzn-jcard-meta"><bdi>@{e.authorPseudo}</bdi> · {tj('discover.chap', { count: e.chapters.length })} · 👁 {compactCount(e.views)}</span>
                </button>
              </li>
            ))}
          </ul>
          <Pager pager={pager} total={entries.length} label={tj('discover.title')} hideWhenSingle />
        </>
      )}
    </div>
  );
}
