// What the quiz brings to the hub: the network Quiz Time duel, the hot-seat
// quiz, the theme picker shown before a Quiz Time duel and the theme manager.
// The picker and the manager open as their own dialogs: mount one to show it,
// unmount it on `onClose`.
import type { Lazy, NetworkGameProps, SoloGameProps } from '../contracts';
import type { ThemeEditorProps, ThemePickerProps } from './types';

export type { ThemeEditorProps, ThemePickerProps } from './types';

/** The catalogue id of the hot-seat quiz (it has no card of its own). */
export const HOT_SEAT_QUIZ_ID = 'quiz-local';

export const QUIZ_NETWORK_GAMES: Record<string, Lazy<NetworkGameProps>> = {
  quiztime: () => import('./QuizTime').then((m) => m.QuizTime),
};
export const QUIZ_HOT_SEAT_GAMES: Record<string, Lazy<SoloGameProps>> = {
  [HOT_SEAT_QUIZ_ID]: () => import('./HotSeatQuiz').then((m) => m.HotSeatQuiz),
};
export const loadThemePicker: Lazy<ThemePickerProps> = () => import('./ThemePicker').then((m) => m.ThemePicker);
export const loadThemeEditor: Lazy<ThemeEditorProps> = () => import('./ThemeManager').then((m) => m.ThemeManager);
