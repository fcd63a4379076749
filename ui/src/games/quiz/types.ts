// Props the hub gives the quiz's theme picker and theme manager.
export interface ThemePickerProps {
  /** The pending duel is stored: the hub opens the 1-v-1 room dialog. */
  onDuel: () => void;
  onClose: () => void;
}
export interface ThemeEditorProps {
  onClose: () => void;
}
