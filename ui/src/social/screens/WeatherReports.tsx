// Community weather reports of one city: a form prefilled from the current
// weather, the city's reports with votes, and each author's reliability.
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Button, Dialog, EmptyState, Input, TextArea } from '../../shell/kit';
import { codeIcon, codeLabel } from '../globe/forecast';
import {
  REPORT_CODES, REPORT_PERIODS, relativeTime, reliability, useWeatherReportsStore, uvColour, type ReportDraft,
} from '../stores/weatherReports';

export interface CurrentWeather { temperature: number; feelsLike: number; humidity: number; windSpeed: number; weatherCode: number }

const clampTo = (v: number, lo: number, hi: number) => Math.min(hi, Math.max(lo, Number.isFinite(v) ? v : lo));

function ReportForm({ city, now, onDone }: { city: string; now: CurrentWeather; onDone: () => void }) {
  const { t } = useTranslation();
  const [draft, setDraft] = useState<ReportDraft>({
    city, temperature: Math.round(now.temperature), feelsLike: Math.round(now.feelsLike), humidity: Math.round(now.humidity),
    windSpeed: Math.round(now.windSpeed), uvIndex: 0,
    weatherCode: (REPORT_CODES as readonly number[]).includes(now.weatherCode) ? now.weatherCode : 0,
    period: REPORT_PERIODS[0], notes: '', author: '', photoBase64: null,
  });
  const set = (patch: Partial<ReportDraft>) => setDraft((d) => ({ ...d, ...patch }));
  const num = (key: 'temperature' | 'feelsLike' | 'humidity' | 'windSpeed', lo: number, hi: number) => ({
    type: 'number', min: lo, max: hi, value: String(draft[key]),
    onChange: (e: { target: { value: string } }) => set({ [key]: clampTo(Number(e.target.value), lo, hi) }),
  });
  const photo = (file: File | undefined) => {
    if (!file) return;
    const reader = new FileReader();
    reader.onload = () => set({ photoBase64: typeof reader.result === 'string' ? reader.result : null });
    reader.readAsDataURL(file);
  };
  const submit = () => {
    useWeatherReportsStore.getState().actions.submit({ ...draft, author: draft.author.trim().slice(0, 32) || 'Anonyme', notes: draft.notes.slice(0, 280) });
    onDone();
  };
  return (
    <div className="qzn-weather-form" data-testid="weather-report-form">
      <label>{t('weatherReports.temperature', 'Température observée (°C)')}<Input {...num('temperature', -60, 60)} /></label>
      <label>{t('weatherReports.feelsLike', 'Ressenti (°C)')}<Input {...num('feelsLike', -60, 60)} /></label>
      <label>{t('weatherReports.humidity', 'Humidité (%)')}<Input {...num('humidity', 0, 100)} /></label>
      <label>{t('weatherReports.wind', 'Vent (km/h)')}<Input {...num('windSpeed', 0, 400)} /></label>
      <label>
        UV <strong style={{ color: uvColour(draft.uvIndex) }}>{draft.uvIndex > 10 ? '11+' : draft.uvIndex}</strong>
        <input type="range" min={0} max={11} value={draft.uvIndex} onChange={(e) => set({ uvIndex: Number(e.target.value) })} aria-label={t('weatherReports.uvIndex', 'Indice UV')} />
      </label>
      <label>{t('weatherReports.conditions', 'Conditions')}
        <select value={draft.weatherCode} onChange={(e) => set({ weatherCode: Number(e.target.value) })}>
          {REPORT_CODES.map((c) => <option key={c} value={c}>{codeIcon(c)} {codeLabel(c)}</option>)}
        </select>
      </label>
      <label>{t('weatherReports.period', 'Période')}
        <select value={draft.period} onChange={(e) => set({ period: e.target.value })}>
          {REPORT_PERIODS.map((p) => <option key={p}>{p}</option>)}
        </select>
      </label>
      <label>{t('weatherReports.author', 'Pseudo')}<Input value={draft.author} maxLength={32} placeholder={t('weatherReports.anonymous', 'Anonyme')} onChange={(e) => set({ author: e.target.value })} /></label>
      <TextArea label={t('weatherReports.notes', 'Notes')} value={draft.notes} maxLength={280} onChange={(e) => set({ notes: e.target.value })} />
      <label>{t('weatherReports.photo', 'Photo')}<input type="file" accept="image/*" onChange={(e) => photo(e.target.files?.[0])} /></label>
      <Button onClick={submit}>{t('weatherReports.publish', 'Publier')}</Button>
    </div>
  );
}

export function WeatherReports({ city, now }: { city: string; now: CurrentWeather }) {
  const { reports, userVotes, actions } = useWeatherReportsStore();
  const [formOpen, setFormOpen] = useState(false);
  const { t } = useTranslation();
  const mine = reports.filter((r) => r.city === city);
  return (
    <section className="qzn-weather-reports" data-testid="weather-reports">
      <h3>{t('weatherReports.title', 'Rapports communautaires — {{city}}', { city })}</h3>
      <Button size="sm" onClick={() => setFormOpen(true)}>{t('weatherReports.submit', 'Soumettre un rapport')}</Button>
      <Dialog open={formOpen} onClose={() => setFormOpen(false)} title={t('weatherReports.submit', 'Soumettre un rapport')} size="sm">
        {formOpen && <ReportForm city={city} now={now} onDone={() => setFormOpen(false)} />}
      </Dialog>
      {mine.length === 0 ? <EmptyState title={t('weatherReports.none', 'Aucun rapport')} /> : (
        <ul>
          {mine.map((r) => {
            const score = reliability(reports, r.author);
            return (
              <li key={r.id} data-testid="weather-report">
                <strong>{r.author}</strong> <small>{score === null ? t('weatherReports.new', 'Nouveau') : t('weatherReports.reliability', 'Fiabilité {{score}} %', { score })}</small> · <small>{relativeTime(r.submittedAt)}</small> · <small>{r.period}</small>
                <p>{codeIcon(r.weatherCode)} {codeLabel(r.weatherCode)} · {r.temperature}°C ({t('weatherReports.feelsLikeShort', 'ressenti {{temp}}°C', { temp: r.feelsLike })}) · {r.humidity} % · {r.windSpeed} km/h · UV <span style={{ color: uvColour(r.uvIndex) }}>{r.uvIndex > 10 ? '11+' : r.uvIndex}</span></p>
                {r.notes && <p>{r.notes}</p>}
                {r.photoBase64 && <img src={r.photoBase64} alt="" style={{ maxWidth: 240 }} />}
                <Button size="sm" variant={userVotes[r.id] === 'like' ? 'primary' : 'ghost'} aria-pressed={userVotes[r.id] === 'like'} onClick={() => actions.vote(r.id, 'like')}>{t('weatherReports.useful', 'Utile')} {r.likeCount}</Button>
                <Button size="sm" variant={userVotes[r.id] === 'dislike' ? 'primary' : 'ghost'} aria-pressed={userVotes[r.id] === 'dislike'} onClick={() => actions.vote(r.id, 'dislike')}>{t('weatherReports.unreliable', 'Non fiable')} {r.dislikeCount}</Button>
                <Button size="sm" variant="ghost" onClick={() => actions.remove(r.id)}>{t('weatherReports.delete', 'Supprimer')}</Button>
              </li>
            );
          })}
        </ul>
      )}
    </section>
  );
}
