// The form that joins a room by a friend's code: the code upper-cased and cut
// to 6 characters, joinable from 4, by Enter or the join button.
import { Button } from '../../shell/kit';
import { canJoinCode, normalizeCode } from '../hub/logic';

export function JoinCodeForm({ code, onCode, busy, onJoin, onBack, label, backText, joinText }: {
  code: string; onCode: (code: string) => void; busy: boolean; onJoin: () => void; onBack: () => void; label: string; backText: string; joinText: string;
}) {
  const join = () => {
    if (canJoinCode(code) && !busy) onJoin();
  };
  return (
    <div className="qzn-room-view" data-testid="room-join">
      <label>
        {label}
        <input
          data-testid="room-code-input"
          value={code}
          placeholder={'ABC123'}
          autoFocus
          onChange={(e) => onCode(normalizeCode(e.target.value))}
          onKeyDown={(e) => e.key === 'Enter' && join()}
        />
      </label>
      <div className="qzn-room-actions">
        <Button variant="secondary" data-testid="room-back" onClick={onBack}>{backText}</Button>
        <Button data-testid="room-join-submit" disabled={!canJoinCode(code) || busy} onClick={join}>{joinText}</Button>
      </div>
    </div>
  );
}
