// The Quiz Time picker: the built-in pool or a custom theme, 5, 10 or 15
// questions, and the way to the theme manager. Facing an opponent stores the
// choice as the pending duel for the network quiz to take.
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Settings2, Swords } from 'lucide-react';
import { Button, Dialog } from '../../shell/kit';
import { GENERAL_SOURCE } from './questions';
import { DEFAULT_COUNT, QUESTION_COUNTS } from './quizTime';
import { SourcePicker, sourceOptions } from './parts';
import { ThemeManager } from './ThemeManager';
import { useQuizThemesStore } from './themes';
import type { ThemePickerProps } from './types';
import { fr } from './texts';
import './quiz.css';

const T = fr.quizGames;

export function ThemePicker({ onDuel, onClose }: ThemePickerProps) {
  const { t } = useTranslation();
  const themes = useQuizThemesStore((s) => s.themes);
  const [picked, setPicked] = useState(GENERAL_SOURCE);
  const [count, setCount] = useState<number>(DEFAULT_COUNT);
  const [managing, setManaging] = useState(false);
  const options = sourceOptions(themes, t('quizGames.general', T.general));
  // A theme deleted in the manager leaves the built-in pool chosen.
  const chosen = options.find((o) => o.source === picked) ?? options[0];
  const n = Math.min(count, chosen.count);
  const duel = () => {
    if (n <= 0) return;
    useQuizThemesStore.getState().setPendingDuel({ source: chosen.source, count: n });
    onDuel();
  };
  return (
    <>
      <Dialog open onClose={onClose} title={t('quizGames.picker.title', T.picker.title)} description={t('quizGames.picker.intro', T.picker.intro)}>
        <div className="qzn-quiz" data-testid="quiz-theme-picker">
          <SourcePicker options={options} source={chosen.source} count={count} counts={QUESTION_COUNTS} onSource={setPicked} onCount={setCount} testIdPrefix="quiz-theme" />
          <div className="qzn-quiz-actions">
            <Button variant="secondary" leftIcon={<Settings2 size={14} />} data-testid="quiz-manage-themes" onClick={() => setManaging(true)}>
              {t('quizGames.picker.manage', T.picker.manage)}
            </Button>
            <Button leftIcon={<Swords size={14} />} data-testid="quiz-duel-start" disabled={n <= 0} onClick={duel}>
              {t('quizGames.picker.duel', { n, defaultValue: T.picker.duel })}
            </Button>
          </div>
        </div>
      </Dialog>
      {managing && <ThemeManager onClose={() => setManaging(false)} />}
    </>
  );
}
