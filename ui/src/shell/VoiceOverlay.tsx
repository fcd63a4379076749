// The small always-on-top voice window: it shows whatever the main window
// last sent on "voice-overlay-update" and asks for a fresh copy once mounted.
import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Mic, MicOff, X } from 'lucide-react';
import { currentWindowLabel, listen } from './bridge';
import { desktopApi } from './api';
import { rollingHue } from './kit/display';
import { windowDragHandlers } from './layout/platform';
import './voiceOverlay.css';

export interface OverlayPeer { userId: string; pseudo: string; speaking: boolean; muted: boolean }
export interface OverlayState { channelName: string; peers: OverlayPeer[]; selfMuted: boolean }

export const EMPTY_OVERLAY: OverlayState = { channelName: '', peers: [], selfMuted: false };

/** Letter-avatar colour: the hue is the user id's rolling hash. */
export const avatarColour = (userId: string) => `oklch(55% 0.18 ${rollingHue(userId)})`;

/** Reads an update payload; anything malformed counts as empty. */
export function readOverlayPayload(raw: unknown): OverlayState {
  if (!raw || typeof raw !== 'object') return EMPTY_OVERLAY;
  const p = raw as Record<string, unknown>;
  const peers = Array.isArray(p.peers)
    ? p.peers.flatMap((x): OverlayPeer[] => {
        if (!x || typeof x !== 'object') return [];
        const q = x as Record<string, unknown>;
        const userId = q.userId == null ? '' : String(q.userId);
        if (!userId) return [];
        return [{ userId, pseudo: typeof q.pseudo === 'string' && q.pseudo ? q.pseudo : userId, speaking: q.speaking === true, muted: q.muted === true }];
      })
    : [];
  return { channelName: typeof p.channelName === 'string' ? p.channelName : '', peers, selfMuted: p.selfMuted === true };
}

export function VoiceOverlay() {
  const { t } = useTranslation();
  const [state, setState] = useState<OverlayState>(EMPTY_OVERLAY);

  useEffect(() => {
    const off = listen('voice-overlay-update', (payload) => setState(readOverlayPayload(payload)));
    // Announced after the listener is in place, so the answer is not missed.
    desktopApi.emit('voice-overlay-ready', null).catch(() => undefined);
    return off;
  }, []);

  const close = () => void desktopApi.windowClose(currentWindowLabel()).catch(() => undefined);

  return (
    <div className="qzn-voice-overlay" data-testid="voice-overlay" onMouseDown={windowDragHandlers.onMouseDown} onMouseMove={windowDragHandlers.onMouseMove} onMouseUp={windowDragHandlers.onMouseUp}>
      <header>
        <strong>{state.channelName.trim() || t('appShell.voiceDefaultName')}</strong>
        <button type="button" aria-label={t('appShell.voiceClose')} onClick={close}>
          <X size={14} />
        </button>
      </header>
      <ul>
        <li className="self">
          <i className="qzn-voice-avatar" aria-hidden>M</i>
          <span>{t('appShell.voiceMe')}</span>
          <small data-muted={state.selfMuted}>{state.selfMuted ? t('appShell.voiceMicOff') : t('appShell.voiceMicOn')}</small>
        </li>
        {state.peers.map((p) => (
          <li key={p.userId} className={p.speaking ? 'speaking' : ''} data-user={p.userId}>
            <i className="qzn-voice-avatar" style={{ background: avatarColour(p.userId) }} aria-hidden>
              {(p.pseudo.trim()[0] ?? '?').toUpperCase()}
            </i>
            <span>{p.pseudo}</span>
            {p.muted ? <MicOff size={12} aria-label={t('appShell.voiceMuted')} /> : <Mic size={12} aria-hidden />}
          </li>
        ))}
      </ul>
      {state.peers.length === 0 && <p className="qzn-voice-waiting">{t('appShell.voiceWaiting')}</p>}
    </div>
  );
}
