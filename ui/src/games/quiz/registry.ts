// What the quiz brings to the hub: the network Quiz Time duel, the hot-seat
// quiz, the theme picker shown before a Quiz Time duel and the theme manager.
import type { Lazy, NetworkGameProps, SoloGameProps } from '../contracts';

export interface ThemePickerProps {
  /** The pending duel is stored: the hub opens the 1-v-1 room dialog. */
  onDuel: () => void;
  onClose: () => void;
}
export interface ThemeEditorProps {
  onClose: () => void;
}

export const QUIZ_NETWORK_GAMES: Record<string, Lazy<NetworkGameProps>> = {};
export const QUIZ_HOT_SEAT_GAMES: Record<string, Lazy<SoloGameProps>> = {};
export const loadThemePicker: Lazy<ThemePickerProps> = async () => () => null;
export const loadThemeEditor: Lazy<ThemeEditorProps> = async () => () => null;
