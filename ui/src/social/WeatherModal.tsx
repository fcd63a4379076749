// The quick weather dialog opened from the shell: the stored weather city
// (Paris by default), today, four days and one piece of advice.
import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Button, Dialog, Spinner } from '../shell/kit';
import { useNavigationStore } from '../shell/stores/navigation';
import { useSettingsStore } from '../shell/stores/settings';
import { codeIcon, codeLabel, forecast, searchPlaces } from './globe/forecast';
import { tr } from '../shell/i18n/tr';

const DAYS = ['Dim', 'Lun', 'Mar', 'Mer', 'Jeu', 'Ven', 'Sam'];
const nums = (v: unknown): number[] => (Array.isArray(v) ? v.map(Number) : []);

/** One piece of advice, first match wins. */
export function weatherAdvice(code: number, windKmh: number, humidity: number): string {
  if (code >= 95) return tr('weatherModal.advice.storm', 'Orage — reste à l\u2019intérieur');
  if (code >= 61 && code <= 82) return tr('weatherModal.advice.rain', 'Pluie — session indoor recommandée');
  if (windKmh > 40) return tr('weatherModal.advice.wind', 'Vent fort — prudence dehors');
  if (code <= 3 && humidity < 75) return tr('weatherModal.advice.ideal', 'Idéal pour jouer');
  return tr('weatherModal.advice.fine', 'Conditions correctes');
}

export function WeatherModal() {
  const { t } = useTranslation();
  const open = useNavigationStore((s) => s.weatherModalOpen);
  const city = useSettingsStore((s) => s.weatherCity) || 'Paris';
  const [state, setState] = useState<{ place: string; now: Record<string, unknown>; daily: Record<string, unknown> } | { error: true } | null>(null);
  const load = async () => {
    setState(null);
    try {
      const [place] = await searchPlaces(city, 1);
      if (!place) throw new Error('introuvable');
      const data = await forecast(place.latitude, place.longitude, { current: 'temperature_2m,relative_humidity_2m,weather_code,wind_speed_10m', daily: 'weather_code,temperature_2m_max,temperature_2m_min', forecast_days: '4' }, 'Météo échouée');
      setState({ place: place.name, now: (data.current as Record<string, unknown>) ?? {}, daily: (data.daily as Record<string, unknown>) ?? {} });
    } catch {
      setState({ error: true });
    }
  };
  useEffect(() => {
    if (open) void load();
  }, [open, city]);
  const close = () => useNavigationStore.getState().actions.closeWeatherModal();
  const code = state && 'now' in state ? Number(state.now.weather_code ?? 0) : 0;
  return (
    <Dialog open={open} onClose={close} title={t('weatherScreen.title', 'Météo')} size="sm">
      {!state ? <Spinner /> : 'error' in state ? (
        <div><p>{t('weatherScreen.unavailable', 'Météo indisponible')}</p><Button size="sm" onClick={load}>{t('weatherScreen.retry', 'Réessayer')}</Button></div>
      ) : (
        <div className="qzn-weather-modal" data-testid="weather-modal">
          <span aria-hidden style={{ fontSize: 36 }}>{codeIcon(code)}</span> <strong>{Math.round(Number(state.now.temperature_2m ?? 0))}°C</strong>
          <p>{state.place} · {codeLabel(code)}</p>
          <ul>
            {(Array.isArray(state.daily.time) ? (state.daily.time as string[]) : []).map((d, i) => (
              <li key={d}>{i === 0 ? t('weatherScreen.todayShort', 'Auj.') : t(`weatherScreen.days.${new Date(d).getDay()}`, DAYS[new Date(d).getDay()])} {codeIcon(nums(state.daily.weather_code)[i] ?? 0)} {Math.round(nums(state.daily.temperature_2m_max)[i] ?? 0)}° / {Math.round(nums(state.daily.temperature_2m_min)[i] ?? 0)}°</li>
            ))}
          </ul>
          <p>{weatherAdvice(code, Number(state.now.wind_speed_10m ?? 0), Number(state.now.relative_humidity_2m ?? 0))}</p>
          <Button size="sm" variant="ghost" onClick={() => { close(); useNavigationStore.getState().actions.setMainView('weather'); }}>{t('weatherModal.more', 'Voir plus')}</Button>
        </div>
      )}
    </Dialog>
  );
}
