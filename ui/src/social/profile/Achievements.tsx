// The badge wall and the per-game achievements wall of a profile.
import { useMemo, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { achievementState, BADGES, GAME_ACHIEVEMENTS, LOCKED_PROGRESS, PROVIDERS, RARITY_LABELS, type Rarity } from './achievements';
import { formatDate } from '../../shell/i18n/time';

const pct = (part: number, total: number) => (total ? Math.round((part / total) * 100) : 0);
const shortDate = (t: number) => formatDate(t, { day: 'numeric', month: 'short', year: 'numeric' });

export function BadgeWall({ badges }: { badges: { kind: string; earnedAt: number }[] }) {
  const { t } = useTranslation();
  const [rarity, setRarity] = useState<Rarity | 'all'>('all');
  const earned = new Map(badges.map((b) => [b.kind, b.earnedAt]));
  const unlocked = BADGES.filter((b) => earned.has(b.kind)).length;
  const shown = BADGES.filter((b) => rarity === 'all' || b.rarity === rarity);
  return (
    <div className="qzn-badge-wall" data-testid="badge-wall">
      <p>Progression {unlocked} / {BADGES.length} badges déverrouillés · {pct(unlocked, BADGES.length)} %</p>
      <div className="qzn-chips" role="group" aria-label={t('profilePanel.badges.rarityAria', 'Rareté')}>
        <button type="button" aria-pressed={rarity === 'all'} onClick={() => setRarity('all')}>{t('profilePanel.badges.all', 'Tous')} ({BADGES.length})</button>
        {(Object.keys(RARITY_LABELS) as Rarity[]).map((r) => (
          <button key={r} type="button" aria-pressed={rarity === r} onClick={() => setRarity(r)}>{t(`profilePanel.rarity.${r}`, RARITY_LABELS[r])} ({BADGES.filter((b) => b.rarity === r).length})</button>
        ))}
      </div>
      {shown.length === 0 ? <p>{t('profilePanel.badges.none', 'Aucun badge dans cette rareté.')}</p> : (
        <ul>
          {shown.map((b) => {
            const at = earned.get(b.kind);
            return (
              <li key={b.kind} data-earned={at !== undefined} data-rarity={b.rarity}>
                <span aria-hidden>{b.emoji}</span> <strong>{t(`profilePanel.badgeList.${b.kind}.label`, b.label)}</strong> <small>{t(`profilePanel.rarity.${b.rarity}`, RARITY_LABELS[b.rarity])}</small>
                {at !== undefined ? <small> · {shortDate(at)}</small> : <><small> · {t(`profilePanel.badgeList.${b.kind}.hint`, b.hint)}</small>{LOCKED_PROGRESS[b.kind] !== undefined && <progress max={1} value={LOCKED_PROGRESS[b.kind]} />}</>}
              </li>
            );
          })}
        </ul>
      )}
    </div>
  );
}

export function GameAchievements({ userId, providers }: { userId: string; providers: string[] }) {
  const { t } = useTranslation();
  const [filter, setFilter] = useState<string>('all');
  const linked = useMemo(() => [...new Set(providers)].filter((p) => GAME_ACHIEVEMENTS.some((a) => a.provider === p)), [providers]);
  const list = GAME_ACHIEVEMENTS.filter((a) => linked.includes(a.provider) && (filter === 'all' || a.provider === filter));
  if (!linked.length) return <p className="qzn-profile-muted">{t('profilePanel.badges.noLinked', 'Aucun compte de jeu lié.')}</p>;
  const states = list.map((a) => ({ a, s: achievementState(userId, a) }));
  const earned = states.filter((x) => x.s.earned).length;
  return (
    <div className="qzn-game-achievements">
      <p>{earned} / {states.length} · {pct(earned, states.length)} %</p>
      <div className="qzn-chips" role="group" aria-label={t('profilePanel.badges.gameAria', 'Jeu')}>
        <button type="button" aria-pressed={filter === 'all'} onClick={() => setFilter('all')}>{t('profilePanel.badges.all', 'Tous')}</button>
        {linked.map((p) => <button key={p} type="button" aria-pressed={filter === p} onClick={() => setFilter(p)}>{PROVIDERS.find((x) => x.id === p)?.label ?? p}</button>)}
      </div>
      <ul>
        {states.map(({ a, s }) => (
          <li key={a.id} data-earned={s.earned}>
            <span aria-hidden>{a.emoji}</span> <strong>{a.label}</strong> <small>{a.description}</small>
            {s.earned ? <small> · {shortDate(s.earnedAt)}</small> : <progress max={1} value={s.progress} />}
          </li>
        ))}
      </ul>
    </div>
  );
}
