// Car mode: a full-window dashboard with a clock and four large buttons.
import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { MessageCircle, Radio, Volume2, VolumeX } from 'lucide-react';
import { LogOut } from '../kit/dirIcons';
import { useCarModeStore } from '../stores/carMode';
import { useNavigationStore } from '../stores/navigation';
import { useSettingsStore } from '../stores/settings';
import './carmode.css';
import { formatDate, formatTime } from '../i18n/time';

export const CLOCK_REFRESH_MS = 30_000;


export const clockText = (d: Date) => formatTime(d);
export const longDate = (d: Date) => formatDate(d, { weekday: 'long', day: 'numeric', month: 'long', year: 'numeric' });

function useClock() {
  const [now, setNow] = useState(() => new Date());
  useEffect(() => {
    const timer = setInterval(() => setNow(new Date()), CLOCK_REFRESH_MS);
    return () => clearInterval(timer);
  }, []);
  return now;
}

function Dashboard() {
  const { t } = useTranslation();
  const now = useClock();
  const disable = useCarModeStore((s) => s.disable);
  const volume = useSettingsStore((s) => s.masterVolume);
  const setVolume = useSettingsStore((s) => s.actions.setMasterVolume);
  const muted = volume === 0;
  const go = (scope: string) => {
    const nav = useNavigationStore.getState().actions;
    nav.closeSettings();
    nav.setScope(scope);
    disable();
  };
  const buttons = [
    { id: 'streams', icon: <Radio size={36} />, label: t('carMode.streams'), hint: t('carMode.streamsHint'), act: () => go('discover') },
    { id: 'messages', icon: <MessageCircle size={36} />, label: t('carMode.messages'), hint: t('carMode.messagesHint'), act: () => go('friends') },
    {
      id: 'mute',
      icon: muted ? <VolumeX size={36} /> : <Volume2 size={36} />,
      label: muted ? t('carMode.muted') : t('carMode.mute'),
      hint: muted ? t('carMode.mutedHint') : t('carMode.muteHint'),
      act: () => setVolume(muted ? 1 : 0),
    },
    { id: 'quit', icon: <LogOut size={36} />, label: t('carMode.quit'), hint: t('carMode.quitHint'), act: disable },
  ];
  return (
    <div className="qzn-carmode" role="dialog" aria-modal="true" aria-label={t('carMode.dialog')} data-testid="car-mode">
      <header>
        <div>
          <time className="qzn-carmode-clock" dateTime={now.toISOString()} data-testid="car-mode-clock">{clockText(now)}</time>
          <p className="qzn-carmode-date">{longDate(now)}</p>
        </div>
        <span className="qzn-carmode-badge">{t('carMode.badge')}</span>
      </header>
      <div className="qzn-carmode-grid">
        {buttons.map((b) => (
          <button key={b.id} type="button" data-action={b.id} aria-pressed={b.id === 'mute' ? muted : undefined} onClick={b.act}>
            {b.icon}
            <strong>{b.label}</strong>
            <span>{b.hint}</span>
          </button>
        ))}
      </div>
      <footer>{t('carMode.footer')}</footer>
    </div>
  );
}

export function CarMode() {
  const enabled = useCarModeStore((s) => s.enabled);
  return enabled ? <Dashboard /> : null;
}
