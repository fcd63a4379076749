// The foot of a turn-based match: one button that leaves the room while the
// game runs ("Quitter") and closes the view once it is over ("Fermer").
import { useTranslation } from 'react-i18next';
import { Button } from '../../shell/kit';

export function MatchFooter({ testId, over, onClose }: { testId: string; over: boolean; onClose: () => void }) {
  const { t } = useTranslation();
  return (
    <footer className="qzn-rooms-foot">
      <span />
      <Button variant="secondary" size="sm" data-testid={testId} onClick={onClose}>{t(over ? 'rooms.lobby.close' : 'rooms.lobby.leave')}</Button>
    </footer>
  );
}
