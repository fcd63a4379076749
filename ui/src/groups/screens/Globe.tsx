// The view of the "forum" scope: a stylised globe with the country shapes,
// city markers coloured by activity, labels, live-event banners and the
// place panel of a city or a country.
import { useEffect, useMemo, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { feature } from 'topojson-client';
import atlas from 'world-atlas/countries-110m.json';
import { placesApi } from '../../social/api';
import { classicColour, classicScore, rawActivity, type CityActivity, cityCoords, regionOf, useFollowedPlaces } from '../../social';
import { createGlobeScene, LAYER_CHANGE_MS, type GlobeScene } from '../../social/globe/scene';
import { PlacePanel, type Place } from '../../social/globe/PlacePanel';
import { useGeoscopeStore } from '../../shell/geoscope';
import { formatNumber } from '../../shell/i18n/time';
import { tr } from '../../shell/i18n/tr';
import { useNavigationStore } from '../../shell/stores/navigation';
import { useReadAgain } from '../../shell/usePolling';
import { stormsActive, useStormsStore } from '../stores/storms';
import '../../social/globe/globe.css';

interface ClassicCity extends CityActivity { lat: number; lng: number; score: number }
const COUNTRY_CENTRES: Record<string, [number, number]> = { FR: [46.6, 2.4], BE: [50.6, 4.6], MA: [31.8, -7.1], DZ: [28.0, 2.6], GB: [54.0, -2.0], DE: [51.1, 10.4] };
const TONES = ['#0f766e', '#115e59', '#1e3a8a', '#1e40af'];

function expiresIn(ms: number): string {
  if (ms <= 0) return tr('classicGlobe.ended', 'fini');
  const m = Math.round(ms / 60000);
  if (m < 60) return `${m} min`;
  const h = Math.round(m / 60);
  return h < 24 ? `${h} h` : tr('classicGlobe.days', '{{n}} j', { n: Math.round(h / 24) });
}

/** A city's label over the globe: its name, its members and those online
 *  with the interface language's digits, and what goes on there. */
export function cityLabel(c: CityActivity): string {
  const detail = [c.groups && tr('classicGlobe.groups', '{{n}} groupes', { n: c.groups }), c.parties && tr('classicGlobe.parties', '{{n}} parties', { n: c.parties })].filter(Boolean).join(' · ') || tr('classicGlobe.noActivity', 'Aucune activité');
  return tr('classicGlobe.label', '{{city}} · {{members}} membres · {{online}} en ligne · {{detail}}', { city: c.city, members: formatNumber(c.members), online: formatNumber(c.online), detail });
}

export function Globe() {
  const { t } = useTranslation();
  const host = useRef<HTMLDivElement>(null);
  const sceneRef = useRef<GlobeScene | null>(null);
  const [place, setPlace] = useState<Place | null>(null);
  const { followed, setFollowed, failure: followedFailure } = useFollowedPlaces();
  const [noWebGl, setNoWebGl] = useState(false);
  const storms = useStormsStore();
  const [now, setNow] = useState(Date.now());
  const pending = useNavigationStore((s) => s.pendingGeoSelect);

  // The cities' activity; when it could not be read the list says why
  // (it is not known to be empty).
  const { data: read, failure } = useReadAgain(placesApi.globe);
  const rows = useMemo(() => read ?? [], [read]);
  useEffect(() => {
    storms.hydrate();
    const t = setInterval(() => setNow(Date.now()), 60_000);
    return () => clearInterval(t);
  }, []);

  const cities = useMemo<ClassicCity[]>(() => {
    const raw = rawActivity(rows);
    return rows.flatMap((r, i) => {
      if (!r.city) return [];
      const at = cityCoords(r.city) ?? (COUNTRY_CENTRES[r.country_code] ? { lat: COUNTRY_CENTRES[r.country_code][0], lng: COUNTRY_CENTRES[r.country_code][1] } : null);
      return at ? [{ ...r, ...at, score: classicScore(raw[i]) }] : [];
    });
  }, [rows]);
  const countries = useMemo(() => {
    const by = new Map<string, CityActivity[]>();
    for (const r of rows) by.set(r.country_code, [...(by.get(r.country_code) ?? []), r]);
    return [...by.entries()].map(([code, list]) => ({ code, name: list[0]?.country ?? code, cities: list }));
  }, [rows]);

  useEffect(() => {
    if (!host.current) return;
    let scene: GlobeScene;
    try {
      scene = createGlobeScene(host.current, { autoRotate: true, minDistance: 120, maxDistance: 520 });
    } catch {
      setNoWebGl(true);
      return;
    }
    sceneRef.current = scene;
    const topo = atlas as unknown as Parameters<typeof feature>[0];
    const shapes = (feature(topo, topo.objects.countries) as unknown as { features: object[] }).features;
    scene.globe
      .showGlobe(true)
      .atmosphereColor('#57b6ff')
      .polygonsData(shapes)
      .polygonCapColor(() => TONES[Math.floor(Math.random() * TONES.length)])
      .polygonSideColor(() => 'rgba(0,0,0,0)')
      .polygonStrokeColor(() => 'rgba(200,230,255,0.6)')
      .polygonAltitude(0.006);
    scene.invalidate(LAYER_CHANGE_MS);
    return () => {
      scene.dispose();
      sceneRef.current = null;
    };
  }, []);

  useEffect(() => {
    const scene = sceneRef.current;
    if (!scene) return;
    scene.globe
      .pointsData(cities)
      .pointLat('lat').pointLng('lng')
      .pointColor((d: object) => classicColour((d as ClassicCity).score))
      .pointAltitude(0.02)
      .pointRadius((d: object) => 0.4 + 0.6 * ((d as ClassicCity).score / 100))
      .htmlElementsData(cities.filter((c, i) => i === 0 || c.score >= 70 || place?.name === c.city))
      .htmlLat('lat').htmlLng('lng').htmlAltitude(0.03)
      .htmlElement((d: object) => {
        const c = d as ClassicCity;
        const el = document.createElement('div');
        el.className = 'qzn-globe-label';
        el.textContent = cityLabel(c);
        return el;
      });
    scene.invalidate(LAYER_CHANGE_MS);
    // The labels are written again in a new interface language.
  }, [cities, place?.name, t]);

  const openCity = (c: ClassicCity) => {
    setPlace({ type: 'city', name: c.city, country: c.country, countryCode: c.country_code, lat: c.lat, lng: c.lng });
    useGeoscopeStore.getState().setCity(c.city, { country: c.country, coords: { lat: c.lat, lng: c.lng } });
    sceneRef.current?.flyTo(c.lat, c.lng, 260);
  };
  const openCountry = (code: string, name: string, list: CityActivity[]) => {
    setPlace({ type: 'country', name, country: name, countryCode: code, lat: null, lng: null, cities: list });
    useGeoscopeStore.getState().setCountry(name);
  };
  useEffect(() => {
    if (!pending) return;
    if (pending.kind === 'city') {
      const c = cities.find((x) => x.city.toLowerCase() === pending.name.toLowerCase());
      if (c) openCity(c);
    } else {
      const c = countries.find((x) => x.name.toLowerCase() === pending.name.toLowerCase());
      if (c) openCountry(c.code, c.name, c.cities);
    }
  }, [pending?.stamp, cities.length]);

  const followedKeys = new Set(followed.map((f) => `${f.placeType}:${f.placeKey}`));
  const active = stormsActive(storms, now);
  return (
    <div className="qzn-globe qzn-globe-classic" data-testid="globe-classic">
      <div className="qzn-globe-canvas" ref={host} />
      {noWebGl && <p className="qzn-globe-nowebgl">{t('classicGlobe.noWebGl', 'La vue 3D n\'est pas disponible sur cette machine.')}</p>}
      <div className="qzn-globe-storms">
        {active.map((s) => (
          <div key={s.id} className={`qzn-storm tone-${s.tone}`}>
            <strong>{s.title}</strong> <span>{t('classicGlobe.storm', 'LIVE · expire dans {{time}} · {{subtitle}}', { time: expiresIn(s.expiresAt - now), subtitle: s.subtitle })}</span>
            <button type="button" aria-label={t('classicGlobe.dismiss', 'Masquer « {{title}} »', { title: s.title })} onClick={() => storms.dismiss(s.id)}>✕</button>
          </div>
        ))}
      </div>
      <nav className="qzn-globe-list" aria-label={t('classicGlobe.places', 'Villes et pays')}>
        <h3>{t('classicGlobe.cities', 'Villes')}</h3>
        {failure !== null && <p className="qzn-globe-failure" role="alert" data-testid="globe-cities-failure">{failure}</p>}
        {followedFailure !== null && <p className="qzn-globe-failure" role="alert" data-testid="globe-followed-failure">{t('globeScreen.sections.follow', 'Villes suivies')} · {followedFailure}</p>}
        <ul>
          {cities.map((c) => (
            <li key={`${c.city}|${c.country_code}`}>
              <button type="button" data-city={c.city} onClick={() => openCity(c)} style={{ ['--marker' as string]: classicColour(c.score) }}>
                <i className="qzn-dot" /> {c.city} <small>{regionOf(c.city) ?? c.country} · {c.score}</small>
              </button>
            </li>
          ))}
        </ul>
        <h3>{t('classicGlobe.countries', 'Pays')}</h3>
        <ul>
          {countries.map((c) => (
            <li key={c.code}><button type="button" data-country={c.code} onClick={() => openCountry(c.code, c.name, c.cities)}>{c.name} <small>{t('classicGlobe.cityCount', '{{n}} villes', { n: c.cities.length })}</small></button></li>
          ))}
        </ul>
      </nav>
      {place && (
        <PlacePanel key={`${place.type}|${place.name}`} place={place} followed={followedKeys.has(`${place.type}:${place.name.toLowerCase()}|${place.countryCode.toLowerCase()}`)} onFollowChange={setFollowed} weather={null} onClose={() => setPlace(null)} />
      )}
    </div>
  );
}
