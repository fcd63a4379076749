// The drawing of a generated bracket: boxes, connectors, column headers and,
// for double elimination, the line between the winners and losers brackets.
import { useTranslation } from 'react-i18next';
import type { Bracket } from './api';
import type { SeededEntry } from './store';
import { simpleFormatLabel } from './labels';
import { BOX_H, BOX_W, MARGIN, columnTitle, connectors, layoutBracket, slotLabel } from './logic';
import { fr } from './texts';

const T = fr.tournaments;

export function BracketView({ bracket, seeded }: { bracket: Bracket; seeded?: SeededEntry[] }) {
  const { t } = useTranslation();
  const layout = layoutBracket(bracket);
  const lines = connectors(layout);
  const hasLosers = bracket.matches.some((m) => m.bracket === 'losers');
  const wbRounds = Math.max(bracket.wbRounds, ...bracket.matches.filter((m) => m.bracket === 'winners').map((m) => m.round), 0);
  const lbRounds = Math.max(bracket.lbRounds, ...bracket.matches.filter((m) => m.bracket === 'losers').map((m) => m.round), 0);
  const rounds = wbRounds + (bracket.matches.some((m) => m.bracket === 'grand_final') ? 1 : 0);
  return (
    <div className="qzn-bracket" data-testid="bracket-view">
      <h4>{t('tournaments.bracketHeader', { format: simpleFormatLabel(bracket.format), n: bracket.participants, rounds, defaultValue: T.bracketHeader })}</h4>
      <div style={{ overflow: 'auto' }}>
        <svg className="qzn-lg-svg" width={layout.width} height={layout.height} viewBox={`0 0 ${layout.width} ${layout.height}`}>
          {Array.from({ length: wbRounds }, (_, i) => (
            <text key={`wh${i}`} x={MARGIN + 212 * i} y={MARGIN - 8} fontSize={11} fill="currentColor">{columnTitle('winners', i + 1, wbRounds, hasLosers)}</text>
          ))}
          {layout.separatorY !== null && (
            <>
              <line x1={MARGIN / 2} x2={layout.width - MARGIN / 2} y1={layout.separatorY} y2={layout.separatorY} stroke="currentColor" strokeOpacity={0.3} strokeDasharray="6 4" />
              <text x={MARGIN} y={layout.separatorY - 6} fontSize={10} fill="currentColor">{t('tournaments.columns.winners', T.columns.winners)}</text>
              <text x={MARGIN} y={layout.separatorY + 14} fontSize={10} fill="currentColor">{t('tournaments.columns.losers', T.columns.losers)}</text>
              {Array.from({ length: lbRounds }, (_, i) => (
                <text key={`lh${i}`} x={MARGIN + 212 * i + 110} y={layout.separatorY! + 14} fontSize={11} fill="currentColor">{columnTitle('losers', i + 1, lbRounds, true)}</text>
              ))}
            </>
          )}
          {lines.map((c) => (
            <path key={`${c.from}-${c.to}`} d={c.path} fill="none" stroke="currentColor" strokeOpacity={0.5} strokeWidth={c.dashed ? 1 : 1.5} strokeDasharray={c.dashed ? '4 3' : undefined} />
          ))}
          {layout.boxes.map(({ match, x, y }) => (
            <g key={match.id} transform={`translate(${x} ${y})`} data-match={match.id}>
              <rect width={BOX_W} height={BOX_H} rx={6} fill="rgba(255,255,255,0.05)" stroke="currentColor" strokeOpacity={0.25} />
              <text x={8} y={24} fontSize={12} fill="currentColor">{slotLabel(match, 1, seeded)}</text>
              <line x1={0} x2={BOX_W} y1={BOX_H / 2} y2={BOX_H / 2} stroke="currentColor" strokeOpacity={0.15} />
              <text x={8} y={52} fontSize={12} fill="currentColor">{slotLabel(match, 2, seeded)}</text>
            </g>
          ))}
        </svg>
      </div>
    </div>
  );
}
