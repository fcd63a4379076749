// The bar shown on every screen while a voice session runs: the room, who is
// speaking, the microphone switch and leaving; a click returns to the room.
import { useTranslation } from 'react-i18next';
import { Mic, MicOff, PhoneOff } from 'lucide-react';
import { Avatar, resolveAvatarUrl } from '../kit';
import { speakingLine, useActiveVoiceStore } from './activeVoice';
import './voice.css';

export function VoiceBar() {
  const { t } = useTranslation();
  const v = useActiveVoiceStore();
  if (!v.active) return null;
  const talking = v.participants.filter((p) => v.speaking[p.userId]);
  return (
    <div className="qzn-voice-bar" data-testid="voice-bar" role="region" aria-label={t('appShell.voiceBar', 'Vocal en cours')}>
      <button type="button" className="qzn-voice-bar-main" title={t('appShell.voiceBarFocus', 'Revenir à la partie')} onClick={() => v.actions.focus?.()}>
        <strong>{t('appShell.voiceBarIn', 'En vocal · #{{name}}', { name: v.channelName || '—' })}</strong>
        <small data-testid="voice-bar-speaking">{talking.length ? speakingLine(talking.map((p) => p.pseudo)) : t('appShell.voiceBarNobody', 'personne ne parle')}</small>
        <span className="qzn-voice-bar-avatars">
          {talking.slice(0, 3).map((p) => {
            const src = resolveAvatarUrl(p.avatarUrl);
            return src ? <Avatar key={p.userId} src={src} name={p.pseudo} size="sm" /> : <Avatar key={p.userId} name={p.pseudo} size="sm" />;
          })}
        </span>
      </button>
      <button type="button" className="qzn-icon-btn" aria-label={v.selfMuted ? t('appShell.voiceBarUnmute', 'Activer le micro') : t('appShell.voiceBarMute', 'Couper le micro')} aria-pressed={v.selfMuted} onClick={() => v.actions.toggleMute?.()} data-testid="voice-bar-mute">
        {v.selfMuted ? <MicOff size={16} /> : <Mic size={16} />}
      </button>
      <button type="button" className="qzn-icon-btn danger" aria-label={t('appShell.voiceBarLeave', 'Quitter le vocal')} onClick={() => v.actions.leave?.()} data-testid="voice-bar-leave">
        <PhoneOff size={16} />
      </button>
    </div>
  );
}
