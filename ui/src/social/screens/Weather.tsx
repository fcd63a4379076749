// The weather screen: a city search, its current weather, today by periods
// and the next seven days, read straight from the public forecast service.
import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Button, EmptyState, Input, Spinner } from '../../shell/kit';
import { useSettingsStore } from '../../shell/stores/settings';
import { codeIcon, codeLabel, forecast, searchPlaces, type GeoPlace } from '../globe/forecast';
import { WeatherReports } from './WeatherReports';

type Row = Record<string, unknown>;
const arr = (v: unknown): number[] => (Array.isArray(v) ? v.map((x) => Number(x)) : []);
const DAYS = ['Dim', 'Lun', 'Mar', 'Mer', 'Jeu', 'Ven', 'Sam'];
const PERIODS: [string, number, number][] = [['Nuit', 0, 5], ['Matin', 6, 11], ['Après-midi', 12, 17], ['Soir', 18, 23]];
const mean = (xs: number[]) => (xs.length ? xs.reduce((a, b) => a + b, 0) / xs.length : 0);

export function Weather() {
  const { t } = useTranslation();
  const stored = useSettingsStore((s) => s.weatherCity);
  const [query, setQuery] = useState('');
  const [suggestions, setSuggestions] = useState<GeoPlace[]>([]);
  const [place, setPlace] = useState<GeoPlace | null>(null);
  const [data, setData] = useState<{ now: Row; daily: Row; hourly: Row } | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [loading, setLoading] = useState(false);

  const load = async (p: GeoPlace) => {
    setLoading(true);
    setError(null);
    try {
      const [today, week] = await Promise.all([
        forecast(p.latitude, p.longitude, { current: 'temperature_2m,apparent_temperature,relative_humidity_2m,weather_code,wind_speed_10m,wind_direction_10m', hourly: 'temperature_2m,weather_code,precipitation_probability,wind_speed_10m', daily: 'weather_code,temperature_2m_max,temperature_2m_min,precipitation_sum', forecast_days: '1', forecast_hours: '24' }, 'Météo échouée'),
        forecast(p.latitude, p.longitude, { daily: 'weather_code,temperature_2m_max,temperature_2m_min,precipitation_sum', forecast_days: '7' }, t('weatherScreen.forecastFailed', 'Prévisions échouées')),
      ]);
      setData({ now: (today.current as Row) ?? {}, hourly: (today.hourly as Row) ?? {}, daily: (week.daily as Row) ?? {} });
    } catch (e) {
      setError(e instanceof Error ? e.message : String(e));
    } finally {
      setLoading(false);
    }
  };
  const choose = (p: GeoPlace) => {
    setPlace(p);
    setSuggestions([]);
    setQuery('');
    useSettingsStore.getState().actions.setWeatherCity(p.name);
    void load(p);
  };
  useEffect(() => {
    if (!stored) return;
    searchPlaces(stored, 1).then((found) => {
      if (found[0]) {
        setPlace(found[0]);
        void load(found[0]);
      } else setError(`Ville « ${stored} » introuvable.`);
    }, (e) => setError(e instanceof Error ? e.message : String(e)));
  }, []);
  useEffect(() => {
    if (query.trim().length < 2) return setSuggestions([]);
    const t = setTimeout(() => searchPlaces(query.trim()).then(setSuggestions, () => setSuggestions([])), 400);
    return () => clearTimeout(t);
  }, [query]);

  const hours = arr(data?.hourly.temperature_2m);
  const codes = arr(data?.hourly.weather_code);
  const rain = arr(data?.hourly.precipitation_probability);
  const wind = arr(data?.hourly.wind_speed_10m);
  const days = Array.isArray(data?.daily.time) ? (data?.daily.time as string[]) : [];
  const code = Number(data?.now.weather_code ?? 0);
  return (
    <section className="qzn-weather" data-testid="weather">
      <h2>{t('weatherScreen.title', 'Météo')}</h2>
      <p className="qzn-profile-muted">{t('weatherScreen.source', 'Données Open-Meteo · temps réel')}</p>
      <Input placeholder={t('weatherScreen.search', 'Chercher une ville')} value={query} onChange={(e) => setQuery(e.target.value)} aria-label={t('weatherScreen.search', 'Chercher une ville')} />
      {suggestions.length > 0 && (
        <ul role="listbox" className="qzn-weather-suggestions">
          {suggestions.map((p, i) => <li key={i}><button type="button" onClick={() => choose(p)}>{p.name} <small>{[p.admin1, p.country].filter(Boolean).join(', ')}</small></button></li>)}
        </ul>
      )}
      {loading && <Spinner />}
      {error && <EmptyState title={t('weatherScreen.unavailable', 'Météo indisponible')} description={error} action={place ? <Button size="sm" onClick={() => load(place)}>{t('weatherScreen.retry', 'Réessayer')}</Button> : undefined} />}
      {place && data && !error && (
        <>
          <div className="qzn-weather-now">
            <span aria-hidden style={{ fontSize: 40 }}>{codeIcon(code)}</span>
            <div>
              <h3>{place.name}</h3>
              <strong data-testid="weather-temp">{Math.round(Number(data.now.temperature_2m ?? 0))}°C</strong> · {codeLabel(code)}
              <p>{t('weatherScreen.feelsLike', 'Ressenti {{temp}}°C', { temp: Math.round(Number(data.now.apparent_temperature ?? 0)) })} · {Number(data.now.relative_humidity_2m ?? 0)} % · {Math.round(Number(data.now.wind_speed_10m ?? 0))} km/h</p>
            </div>
            <Button size="sm" variant="ghost" onClick={() => load(place)}>{t('weatherScreen.refresh', 'Actualiser')}</Button>
          </div>
          <h3>{t('weatherScreen.today', 'Aujourd\'hui en détail')}</h3>
          <ul className="qzn-weather-periods">
            {PERIODS.map(([name, from, to]) => {
              const slice = (xs: number[]) => xs.slice(from, to + 1);
              const p = Math.max(0, ...slice(rain));
              return <li key={name}><strong>{t(`weatherScreen.periods.${from}`, name)}</strong> {codeIcon(codes[Math.floor((from + to) / 2)] ?? 0)} {Math.round(mean(slice(hours)))}°C {p > 0 ? `· ${p} %` : ''} · {Math.round(mean(slice(wind)))} km/h</li>;
            })}
          </ul>
          <h3>{t('weatherScreen.week', 'Prévisions 7 jours')}</h3>
          <ul className="qzn-weather-days">
            {days.map((d, i) => (
              <li key={d}>{i === 0 ? t('weatherScreen.todayShort', 'Auj.') : i === 1 ? t('weatherScreen.tomorrowShort', 'Dem.') : t(`weatherScreen.days.${new Date(d).getDay()}`, DAYS[new Date(d).getDay()])} {codeIcon(arr(data.daily.weather_code)[i] ?? 0)} {Math.round(arr(data.daily.temperature_2m_max)[i] ?? 0)}° / {Math.round(arr(data.daily.temperature_2m_min)[i] ?? 0)}°</li>
            ))}
          </ul>
          <WeatherReports
            city={place.name}
            now={{ temperature: Number(data.now.temperature_2m ?? 0), feelsLike: Number(data.now.apparent_temperature ?? 0), humidity: Number(data.now.relative_humidity_2m ?? 0), windSpeed: Number(data.now.wind_speed_10m ?? 0), weatherCode: code }}
          />
        </>
      )}
    </section>
  );
}
