// The chat drawn over the stage preview, and its menu ("Overlay").
import { useTranslation } from 'react-i18next';
import { useStreamStudioStore, type OverlayCorner } from '../studio/store';
import { ChatLine } from './ChatPanel';
import { useStreamChatStore } from './chatStore';

export function ChatOverlay() {
  const overlay = useStreamStudioStore((s) => s.chatOverlay);
  const messages = useStreamChatStore((s) => s.messages);
  if (!overlay.enabled) return null;
  const shown = messages.filter((m) => !m.hidden).slice(-overlay.maxMessages);
  return (
    <ul className="qzn-chat-overlay" data-corner={overlay.position} data-testid="studio-chat-overlay">
      {shown.map((m) => (
        <ChatLine key={m.id} m={m} compact />
      ))}
    </ul>
  );
}

const CORNERS: [OverlayCorner, string, string][] = [
  ['tl', 'streamPanels.overlay.tl', 'Haut gauche'],
  ['tr', 'streamPanels.overlay.tr', 'Haut droite'],
  ['bl', 'streamPanels.overlay.bl', 'Bas gauche'],
  ['br', 'streamPanels.overlay.br', 'Bas droite'],
];

export function OverlayMenu() {
  const { t } = useTranslation();
  const overlay = useStreamStudioStore((s) => s.chatOverlay);
  const a = useStreamStudioStore((s) => s.actions);
  return (
    <div className="qzn-studio-panel qzn-menu" data-testid="studio-overlay-menu">
      <label className="qzn-studio-check">
        <input type="checkbox" checked={overlay.enabled} onChange={(e) => a.setChatOverlayEnabled(e.target.checked)} data-testid="studio-overlay-enabled" />
        {t('streamPanels.overlay.enabled', 'Overlay chat actif')}
      </label>
      <div className="qzn-studio-row">
        {CORNERS.map(([id, key, fr]) => (
          <button key={id} type="button" className="qzn-studio-chip" aria-pressed={overlay.position === id} onClick={() => a.setChatOverlayPosition(id)}>{t(key, fr)}</button>
        ))}
      </div>
      <label className="qzn-studio-field">
        {`${t('streamPanels.overlay.max', 'Messages affichés')} : ${overlay.maxMessages}`}
        <input type="range" min={1} max={20} value={overlay.maxMessages} onChange={(e) => a.setChatOverlayMax(Number(e.target.value))} />
      </label>
    </div>
  );
}
