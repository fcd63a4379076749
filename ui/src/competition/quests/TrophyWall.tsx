// The trophy wall: the local catalogue, aged by how long ago each trophy was
// unlocked (each one unlocked or reset by hand), and a reader that takes a
// game's scoreboard from a screenshot.
import { useState, type PointerEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { errorText } from '../../shell/bridge';
import { askConfirmation } from '../../shell/confirm';
import { Button } from '../../shell/kit';
import { showToast } from '../../shell/toasts';
import { scoreboardApi } from '../api';
import { ocrGame, patina, patinaFilter, progressPct, readingFrom, readingLine, unlockedWhen } from './logic';
import { rarityLabel, shownTrophies, trophyTexts, TROPHY_GAMES, useTrophiesStore, type Trophy } from './trophies';
import { fr } from './texts';
import './quests.css';

const T = fr.trophies;

function TrophyCard({ trophy, now }: { trophy: Trophy; now: number }) {
  const { t } = useTranslation();
  const [tilt, setTilt] = useState({ x: 0, y: 0 });
  const move = (e: PointerEvent<HTMLLIElement>) => {
    const box = e.currentTarget.getBoundingClientRect();
    const dx = box.width ? (e.clientX - box.left) / box.width - 0.5 : 0;
    const dy = box.height ? (e.clientY - box.top) / box.height - 0.5 : 0;
    setTilt({ x: -dy * 12, y: dx * 28 });
  };
  const unlocked = trophy.unlockedAt !== null;
  const texts = trophyTexts(trophy);
  const p = patina(trophy.unlockedAt, now);
  const pct = progressPct(trophy.progress * 100, 100);
  const style = {
    transform: `perspective(600px) rotateX(${Math.max(-6, Math.min(6, tilt.x))}deg) rotateY(${Math.max(-14, Math.min(14, tilt.y))}deg)`,
    filter: unlocked ? patinaFilter(p) : 'grayscale(1)',
  };
  return (
    <li className={`qzn-trophy ${trophy.rarity}${unlocked ? ' unlocked' : ' locked'}`} data-testid="trophy" data-id={trophy.id} style={style} onPointerMove={move} onPointerLeave={() => setTilt({ x: 0, y: 0 })}>
      <span className="qzn-trophy-emoji" aria-hidden>{trophy.emoji}</span>
      <strong>{texts.name}</strong>
      <small>{rarityLabel(trophy.rarity)} · {TROPHY_GAMES[trophy.game] ?? trophy.game}</small>
      <p>{texts.description}</p>
      {unlocked
        ? <small data-testid="trophy-when">{t('trophies.unlocked', { when: unlockedWhen(trophy.unlockedAt as number, now), defaultValue: T.unlocked })}</small>
        : <div className="qzn-quest-bar" role="progressbar" aria-valuenow={pct} aria-label={t('trophies.progress', { pct, defaultValue: T.progress })}><span style={{ width: `${pct}%` }} /></div>}
      {/* Trophies are local: the player marks them unlocked or puts them back by hand. */}
      {unlocked
        ? <Button size="sm" variant="ghost" onClick={() => useTrophiesStore.getState().resetTrophy(trophy.id)}>{t('trophies.reset', T.reset)}</Button>
        : <Button size="sm" variant="secondary" onClick={() => useTrophiesStore.getState().unlockTrophy(trophy.id)}>{t('trophies.unlock', T.unlock)}</Button>}
    </li>
  );
}

export function TrophyWall() {
  const { t } = useTranslation();
  const { trophies, gameFilter, showLocked, setGameFilter, toggleShowLocked } = useTrophiesStore();
  const [reading, setReading] = useState(false);
  const now = Date.now();
  const games = [...new Set(trophies.map((x) => x.game))];
  const shown = shownTrophies(trophies, gameFilter, showLocked);
  const unlockedCount = trophies.filter((x) => x.unlockedAt !== null).length;
  const resetAll = async () => {
    if (await askConfirmation(t('trophies.resetAllConfirm', T.resetAllConfirm), { kind: 'warning' })) useTrophiesStore.getState().resetAll();
  };
  const readScoreboard = async () => {
    if (reading) return;
    setReading(true);
    try {
      const check = await scoreboardApi.tesseract();
      if (!check.available) {
        showToast({ variant: 'warning', title: t('trophies.noTesseract', T.noTesseract), description: t('trophies.noTesseractHint', T.noTesseractHint) });
        return;
      }
      const path = await scoreboardApi.capture();
      const r = readingFrom(await scoreboardApi.read(path, ocrGame(gameFilter)));
      const line = readingLine(r);
      if (line) showToast({ variant: 'success', title: t('trophies.scoreboard', { game: (r.game || ocrGame(gameFilter)).toUpperCase(), defaultValue: T.scoreboard }), description: line });
      else showToast({ title: t('trophies.noMatch', T.noMatch), description: t('trophies.noMatchHint', { n: r.rawText.length, defaultValue: T.noMatchHint }) });
    } catch (err) {
      showToast({ variant: 'danger', title: t('trophies.ocrFailed', T.ocrFailed), description: errorText(err) });
    } finally {
      setReading(false);
    }
  };
  return (
    <section className="qzn-trophies" data-testid="trophy-wall">
      <header>
        <h3>{t('trophies.title', T.title)}</h3>
        <small data-testid="trophy-count">{t('trophies.count', { unlocked: unlockedCount, total: trophies.length, defaultValue: T.count })}</small>
      </header>
      <div className="qzn-trophies-filters">
        <button type="button" aria-pressed={gameFilter === 'all'} onClick={() => setGameFilter('all')}>{t('trophies.all', T.all)}</button>
        {games.map((g) => <button key={g} type="button" aria-pressed={gameFilter === g} onClick={() => setGameFilter(g)}>{TROPHY_GAMES[g] ?? g}</button>)}
        <label><input type="checkbox" checked={!showLocked} onChange={toggleShowLocked} /> {t('trophies.onlyUnlocked', T.onlyUnlocked)}</label>
        <Button size="sm" variant="ghost" onClick={() => void resetAll()}>{t('trophies.resetAll', T.resetAll)}</Button>
      </div>
      <div className="qzn-trophies-ocr">
        <strong>{t('trophies.ocrTitle', T.ocrTitle)}</strong>
        <small>{t('trophies.ocrHint', T.ocrHint)}</small>
        <Button size="sm" loading={reading} disabled={reading} onClick={() => void readScoreboard()}>{t('trophies.ocrRun', T.ocrRun)}</Button>
      </div>
      {shown.length === 0 ? (
        <div className="qzn-trophies-empty">
          <strong>{t('trophies.empty', T.empty)}</strong>
          <p>{gameFilter !== 'all' && showLocked ? t('trophies.emptyGame', { game: TROPHY_GAMES[gameFilter] ?? gameFilter, defaultValue: T.emptyGame }) : t('trophies.emptyHint', T.emptyHint)}</p>
        </div>
      ) : (
        <ul className="qzn-trophies-grid">{shown.map((x) => <TrophyCard key={x.id} trophy={x} now={now} />)}</ul>
      )}
    </section>
  );
}
