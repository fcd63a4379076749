import { cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
});

beforeEach(async () => {
  localStorage.clear();
  vi.resetModules();
  (await import('../../shell/i18n')).initI18n();
});

const json = (body: unknown, status = 200) => Promise.resolve(new Response(JSON.stringify(body), { status }));

describe('weather screen', () => {
  it('loads the stored city, then takes a community report and its votes', async () => {
    const hours = Array.from({ length: 24 }, (_, i) => i);
    const fetchMock = vi.fn((url: string) => {
      const u = new URL(url);
      if (u.pathname === '/v1/search') return json({ results: [{ name: 'Lyon', latitude: 45.75, longitude: 4.85, country: 'France' }] });
      if (u.searchParams.get('forecast_days') === '7')
        return json({ daily: { time: ['2026-03-02', '2026-03-03', '2026-03-04'], weather_code: [0, 61, 95], temperature_2m_max: [20, 15, 12], temperature_2m_min: [8, 7, 5] } });
      return json({
        current: { temperature_2m: 21.4, apparent_temperature: 20, relative_humidity_2m: 40, weather_code: 0, wind_speed_10m: 12 },
        hourly: { temperature_2m: hours.map(() => 10), weather_code: hours.map(() => 0), precipitation_probability: hours.map((h) => (h === 7 ? 30 : 0)), wind_speed_10m: hours.map(() => 5) },
      });
    });
    vi.stubGlobal('fetch', fetchMock);
    const { useSettingsStore } = await import('../../shell/stores/settings');
    useSettingsStore.getState().actions.setWeatherCity('Lyon');
    const { Weather } = await import('./Weather');
    render(<Weather />);

    expect((await screen.findByTestId('weather-temp')).textContent).toBe('21°C');
    expect(screen.getByText(/Matin/).parentElement?.textContent).toContain('30 %');
    expect(screen.getByText(/Auj\./)).toBeTruthy();
    expect(screen.getByText(/Dem\./)).toBeTruthy();
    // Two forecast requests for the place, in parallel.
    expect(fetchMock.mock.calls.filter(([u]) => String(u).includes('/v1/forecast'))).toHaveLength(2);

    fireEvent.click(screen.getByRole('button', { name: 'Soumettre un rapport' }));
    const form = await screen.findByTestId('weather-report-form');
    fireEvent.change(within(form).getByPlaceholderText('Anonyme'), { target: { value: 'Lune' } });
    fireEvent.click(within(form).getByRole('button', { name: 'Publier' }));
    const report = await screen.findByTestId('weather-report');
    expect(report.textContent).toContain('Lune');
    expect(report.textContent).toContain('Nouveau');
    expect(report.textContent).toContain('21°C');
    fireEvent.click(within(report).getByRole('button', { name: /Utile/ }));
    expect(screen.getByTestId('weather-report').textContent).toContain('Fiabilité 100 %');
    fireEvent.click(within(screen.getByTestId('weather-report')).getByRole('button', { name: /Utile/ }));
    expect(screen.getByTestId('weather-report').textContent).toContain('Nouveau');
  });

  it('names a stored city the geocoder does not know', async () => {
    vi.stubGlobal('fetch', vi.fn(() => json({})));
    const { useSettingsStore } = await import('../../shell/stores/settings');
    useSettingsStore.getState().actions.setWeatherCity('Nullepart');
    const { Weather } = await import('./Weather');
    render(<Weather />);
    expect(await screen.findByText('Ville « Nullepart » introuvable.')).toBeTruthy();
  });
});
