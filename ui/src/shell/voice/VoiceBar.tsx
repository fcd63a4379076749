// The bar shown on every screen while a voice session runs: the room, who is
// speaking, the microphone switch and leaving; a click returns to the room.
import { Mic, MicOff, PhoneOff } from 'lucide-react';
import { Avatar, resolveAvatarUrl } from '../kit';
import { speakingLine, useActiveVoiceStore } from './activeVoice';
import './voice.css';

export function VoiceBar() {
  const v = useActiveVoiceStore();
  if (!v.active) return null;
  const talking = v.participants.filter((p) => v.speaking[p.userId]);
  return (
    <div className="qzn-voice-bar" data-testid="voice-bar" role="region" aria-label="Vocal en cours">
      <button type="button" className="qzn-voice-bar-main" title="Revenir à la partie" onClick={() => v.actions.focus?.()}>
        <strong>En vocal · #{v.channelName || '—'}</strong>
        <small data-testid="voice-bar-speaking">{speakingLine(talking.map((p) => p.pseudo))}</small>
        <span className="qzn-voice-bar-avatars">
          {talking.slice(0, 3).map((p) => {
            const src = resolveAvatarUrl(p.avatarUrl);
            return src ? <Avatar key={p.userId} src={src} name={p.pseudo} size="sm" /> : <Avatar key={p.userId} name={p.pseudo} size="sm" />;
          })}
        </span>
      </button>
      <button type="button" className="qzn-icon-btn" aria-label={v.selfMuted ? 'Activer le micro' : 'Couper le micro'} aria-pressed={v.selfMuted} onClick={() => v.actions.toggleMute?.()} data-testid="voice-bar-mute">
        {v.selfMuted ? <MicOff size={16} /> : <Mic size={16} />}
      </button>
      <button type="button" className="qzn-icon-btn danger" aria-label="Quitter le vocal" onClick={() => v.actions.leave?.()} data-testid="voice-bar-leave">
        <PhoneOff size={16} />
      </button>
    </div>
  );
}
