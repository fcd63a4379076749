// The list of team matches: one line per match with its number, game and
// mode, when it started and ended, both sides' average ratings and the
// winning side, coloured by how the match stands. The group's matchmaking
// tab and the game statistics screen both show it, each with its own title.
import { useTranslation } from 'react-i18next';
import { shortTime, statusTone, winnerLabel, type TeamMatch } from './teamMatches';
import { fr } from './texts';
import './teamMatches.css';
import { interfaceLocale } from '../../shell/i18n/time';

const T = fr.teamMatches;
const TONE_KEY = { ended: 'statusEnded', disputed: 'statusDisputed', live: 'statusLive' } as const;

export function TeamMatchHistory({ title, matches, max }: { title: string; matches: TeamMatch[]; max?: number }) {
  const { t, i18n } = useTranslation();
  const shown = max ? matches.slice(0, max) : matches;
  const locale = interfaceLocale(i18n.language);
  return (
    <section className="qzn-tm-history" data-testid="team-match-history">
      <h4>{title}</h4>
      {shown.length === 0 ? (
        <p className="qzn-tm-empty">{t('teamMatches.empty', T.empty)}</p>
      ) : (
        <ul>
          {shown.map((m) => {
            const tone = statusTone(m.status);
            return (
              <li key={m.matchId} data-testid="team-match-row" data-match-id={m.matchId} data-status={m.status} data-tone={tone}>
                <strong>{[`#${m.matchId}`, m.gameSlug, m.mode].filter(Boolean).join(' · ')}</strong>
                <span className="qzn-tm-when">{`${shortTime(m.startedAt, locale)} → ${shortTime(m.endedAt, locale)}`}</span>
                <span className="qzn-tm-elo">{`${t('teamMatches.elo', T.elo)} ${m.teamAAvgRating} ${t('teamMatches.versus', T.versus)} ${m.teamBAvgRating}`}</span>
                <span className="qzn-tm-winner" data-testid="team-match-winner" title={t(`teamMatches.${TONE_KEY[tone]}`, T[TONE_KEY[tone]])}>{winnerLabel(m)}</span>
              </li>
            );
          })}
        </ul>
      )}
    </section>
  );
}
