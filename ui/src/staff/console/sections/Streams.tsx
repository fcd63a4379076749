// "Modération streams": local lists of lives, the global chat and the raid
// blockers.
import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Button, EmptyState } from '../../../shell/kit';
import { useEnvStore } from '../../../shell/stores/env';
import { searchChat, streamActions, useStreamModeration } from '../localModeration';
import type { SectionProps } from '../sectionMap';
import { recordAction } from '../stores';
import './sections.css';

const TABS = ['lives', 'chat', 'blockers'] as const;

export function StreamsSection(_props: SectionProps) {
  const { t } = useTranslation();
  const env = useEnvStore((s) => s.env);
  const { lives, chat, blockers } = useStreamModeration();
  const [tab, setTab] = useState<(typeof TABS)[number]>('lives');
  const [reasons, setReasons] = useState<Record<string, string>>({});
  const [query, setQuery] = useState('');
  const [flaggedOnly, setFlaggedOnly] = useState(false);
  const [type, setType] = useState('ip_range');
  const [value, setValue] = useState('');
  const [action, setAction] = useState<'block' | 'throttle'>('block');
  useEffect(() => streamActions.seedIfPreprod(env), [env]);
  return (
    <div>
      <h2>{t('adminShell.sec.streams.label')}</h2>
      <div className="qzn-admin-row" role="tablist">
        {TABS.map((x) => <Button key={x} size="sm" variant={tab === x ? 'primary' : 'secondary'} onClick={() => setTab(x)} data-testid={`admin-streams-tab-${x}`}>{t(`adminStreams.tab.${x}`)}</Button>)}
      </div>
      {tab === 'lives' && (lives.length === 0 ? <EmptyState title={t('adminStreams.empty')} /> : (
        <ul className="qzn-admin-list">
          {lives.map((l) => {
            const reason = (reasons[l.id] ?? '').trim();
            return (
              <li key={l.id} className="qzn-admin-card qzn-admin-row">
                <strong>{l.streamer}</strong><span>{l.title}</span>
                {l.takenDown ? (
                  <>
                    <span className="qzn-admin-warn">{t('adminStreams.takenDown', { reason: l.reason ?? '' })}</span>
                    <Button size="sm" variant="secondary" onClick={() => { streamActions.restore(l.id); recordAction('stream', `restore ${l.streamer}`, l.streamer); }}>{t('adminStreams.restore')}</Button>
                  </>
                ) : (
                  <>
                    <input className="qzn-input" placeholder={t('adminStreams.takeDownReason')} aria-label={t('adminStreams.takeDownReason')} value={reasons[l.id] ?? ''} onChange={(e) => setReasons({ ...reasons, [l.id]: e.target.value })} />
                    <Button size="sm" disabled={!reason} onClick={() => { streamActions.takeDown(l.id, reason); recordAction('stream', `take down ${l.streamer}: ${reason}`, l.streamer); }}>{t('adminStreams.takeDown')}</Button>
                  </>
                )}
              </li>
            );
          })}
        </ul>
      ))}
      {tab === 'chat' && (
        <>
          <div className="qzn-admin-row">
            <input className="qzn-input" placeholder={t('adminStreams.search')} aria-label={t('adminStreams.search')} value={query} onChange={(e) => setQuery(e.target.value)} />
            <label><input type="checkbox" checked={flaggedOnly} onChange={(e) => setFlaggedOnly(e.target.checked)} /> {t('adminStreams.flaggedOnly')}</label>
          </div>
          {searchChat(chat, query, flaggedOnly).length === 0 ? <EmptyState title={t('adminStreams.empty')} /> : (
            <ul className="qzn-admin-list">
              {searchChat(chat, query, flaggedOnly).map((c) => (
                <li key={c.id} className="qzn-admin-row">
                  <strong>{c.pseudo}</strong><span className="qzn-muted">#{c.channel}</span><span>{c.content}</span>
                  {c.banned ? <span className="qzn-admin-pill">{t('adminStreams.banned')}</span> : (
                    <Button size="sm" variant="secondary" onClick={() => { streamActions.chatBan(c.id); recordAction('stream', `chat ban ${c.pseudo}`, c.pseudo); }}>{t('adminStreams.chatBan')}</Button>
                  )}
                </li>
              ))}
            </ul>
          )}
        </>
      )}
      {tab === 'blockers' && (
        <>
          <form className="qzn-admin-row" onSubmit={(e) => { e.preventDefault(); if (!value.trim()) return; streamActions.addBlocker(type.trim(), value.trim(), action); recordAction('stream', `blocker ${action} ${type}=${value.trim()}`); setValue(''); }}>
            <input className="qzn-input" aria-label={t('adminStreams.blockerType')} value={type} onChange={(e) => setType(e.target.value)} />
            <input className="qzn-input" placeholder={t('adminStreams.blockerValue')} aria-label={t('adminStreams.blockerValue')} value={value} onChange={(e) => setValue(e.target.value)} />
            <select className="qzn-input" value={action} onChange={(e) => setAction(e.target.value as 'block' | 'throttle')}>
              {(['block', 'throttle'] as const).map((a) => <option key={a} value={a}>{t(`adminStreams.action.${a}`)}</option>)}
            </select>
            <Button type="submit" size="sm" disabled={!value.trim()}>{t('adminStreams.add')}</Button>
          </form>
          {blockers.length === 0 ? <EmptyState title={t('adminStreams.empty')} /> : (
            <ul className="qzn-admin-list">
              {blockers.map((b) => (
                <li key={b.id} className="qzn-admin-row">
                  <span>{b.type} = {b.value} · {t(`adminStreams.action.${b.action}`)} · {t('adminStreams.hits', { count: b.hits })}</span>
                  <Button size="sm" variant="secondary" onClick={() => { streamActions.toggleBlocker(b.id); recordAction('stream', `${b.active ? 'deactivate' : 'activate'} blocker ${b.value}`); }}>{t(b.active ? 'adminStreams.deactivate' : 'adminStreams.activate')}</Button>
                  <Button size="sm" variant="ghost" onClick={() => { streamActions.removeBlocker(b.id); recordAction('stream', `remove blocker ${b.value}`); }}>{t('adminStreams.remove')}</Button>
                </li>
              ))}
            </ul>
          )}
        </>
      )}
    </div>
  );
}
