// The default view of the "globe" scope: a textured Earth with day and night,
// rings on every city, markers on the home, followed and active cities, the
// weather of the marked cities, and the place panel.
import { useEffect, useMemo, useRef, useState } from 'react';
import * as THREE from 'three';
import { useTranslation } from 'react-i18next';
import { tr } from '../../shell/i18n/tr';
import type { GeocodedCity } from '../../generated/social.records';
import { fetchImageDataUrl, placesApi } from '../api';
import { errorText } from '../../shell/bridge';
import { useAuthStore } from '../../shell/stores/auth';
import { useReadAgain } from '../../shell/usePolling';
import { useNavigationStore } from '../../shell/stores/navigation';
import { nebulaActivity, nebulaColour, placeKey, rawActivity, weatherIcon, type CityActivity } from '../globe/activity';
import { cityCoords } from '../globe/places';
import { createGlobeScene, earthMaterial, LAYER_CHANGE_MS, sunDirection, type GlobeScene } from '../globe/scene';
import { useFollowedPlaces } from '../globe/followed';
import { PlacePanel, type Place, type Weather } from '../globe/PlacePanel';
import '../globe/globe.css';

export type CityKind = 'home' | 'follow' | 'city';
export interface GlobeCity extends CityActivity { lat: number; lng: number; activity: number; kind: CityKind; key: string }

const EARTH_DAY = import.meta.env?.VITE_QZN_EARTH_DAY_URL || '/globe/earth-day.jpg';
const EARTH_WATER = import.meta.env?.VITE_QZN_EARTH_WATER_URL || '/globe/earth-water.png';
const round2 = (n: number) => Math.round(n * 100) / 100;

/** Places each row: the built-in coordinates, else the geocoder's; rows without a city are left out. */
export async function placeCities(rows: CityActivity[], followedKeys: Set<string>, geocode: (names: string[], codes: string[]) => Promise<GeocodedCity[]>): Promise<GlobeCity[]> {
  const withCity = rows.filter((r) => r.city).sort((a, b) => b.members - a.members);
  const missing = withCity.filter((r) => !cityCoords(r.city));
  const found = new Map<string, { lat: number; lng: number }>();
  if (missing.length) {
    try {
      const answer = await geocode(missing.slice(0, 200).map((r) => r.city), missing.slice(0, 200).map((r) => r.country_code));
      answer.forEach((a, i) => {
        if (a.lat !== null && a.lng !== null) found.set(`${missing[i].city}|${missing[i].country_code}`, { lat: a.lat, lng: a.lng });
      });
    } catch {
      // Cities the geocoder cannot place are simply not drawn.
    }
  }
  const raw = rawActivity(withCity);
  const out: GlobeCity[] = [];
  withCity.forEach((r, i) => {
    const at = cityCoords(r.city) ?? found.get(`${r.city}|${r.country_code}`);
    if (!at) return;
    const key = placeKey('city', r.city, r.country_code);
    out.push({ ...r, ...at, activity: nebulaActivity(raw[i]), key, kind: out.length === 0 ? 'home' : followedKeys.has(key) ? 'follow' : 'city' });
  });
  return out;
}

const marked = (c: GlobeCity) => c.kind !== 'city' || c.members > 0 || c.online > 0 || c.posts > 0 || c.parties > 0;

export function GlobeNebula() {
  const { t } = useTranslation();
  const host = useRef<HTMLDivElement>(null);
  const sceneRef = useRef<GlobeScene | null>(null);
  const token = useAuthStore((s) => s.token);
  const { followed, setFollowed, failure: followedFailure } = useFollowedPlaces();
  const [cities, setCities] = useState<GlobeCity[]>([]);
  const [weather, setWeather] = useState<Map<string, Weather>>(new Map());
  const [showWeather, setShowWeather] = useState(true);
  const [place, setPlace] = useState<Place | null>(null);
  const [noWebGl, setNoWebGl] = useState(false);
  const [hint, setHint] = useState(true);
  const pending = useNavigationStore((s) => s.pendingGeoSelect);
  const followedKeys = useMemo(() => new Set(followed.map((f) => `${f.placeType}:${f.placeKey}`)), [followed]);

  // The cities' activity; when it could not be read the list says why, and
  // it is read again as soon as calls answer again after the client or its
  // database was out of reach.
  const { data: read, failure } = useReadAgain(placesApi.globe);
  const rows = useMemo(() => read ?? (failure !== null ? [] : null), [read, failure]);
  useEffect(() => {
    const t = setTimeout(() => setHint(false), 4500);
    return () => clearTimeout(t);
  }, []);
  useEffect(() => {
    if (!rows) return;
    const keys = new Set([...followedKeys].filter((k) => k.startsWith('city:')).map((k) => k.slice(5)));
    placeCities(rows, keys, placesApi.geocode).then(setCities);
  }, [rows, followedKeys]);

  // Weather of the marked cities: at start and every 10 minutes; a newer
  // request supersedes an older one.
  useEffect(() => {
    if (!showWeather) return;
    let generation = 0;
    const load = () => {
      const mine = ++generation;
      const points = new Map<string, { lat: number; lng: number; keys: string[] }>();
      for (const c of cities.filter(marked)) {
        const k = `${round2(c.lat)},${round2(c.lng)}`;
        const p = points.get(k) ?? { lat: round2(c.lat), lng: round2(c.lng), keys: [] };
        p.keys.push(c.key);
        points.set(k, p);
      }
      const list = [...points.values()].slice(0, 60);
      if (!list.length) return;
      placesApi.weather(list.map((p) => p.lat), list.map((p) => p.lng)).then((answer) => {
        if (mine !== generation) return;
        const next = new Map<string, Weather>();
        answer.forEach((w, i) => {
          const value = { tempC: w.tempC ?? 0, windKmh: w.windKmh ?? 0, condition: w.condition, isDay: w.isDay };
          for (const k of list[i]?.keys ?? []) next.set(k, value);
        });
        setWeather(next);
      }, () => undefined);
    };
    load();
    const timer = setInterval(load, 600_000);
    return () => {
      generation++;
      clearInterval(timer);
    };
  }, [cities, showWeather]);

  useEffect(() => {
    if (!host.current) return;
    let scene: GlobeScene;
    try {
      scene = createGlobeScene(host.current, { autoRotate: true, minDistance: 104, maxDistance: 520 });
    } catch {
      setNoWebGl(true);
      return;
    }
    sceneRef.current = scene;
    const material = earthMaterial(null, null);
    scene.globe.globeMaterial(material).atmosphereColor('#b36bff').atmosphereAltitude(0.28);
    const loader = new THREE.TextureLoader();
    const load = async (url: string, uniform: 'dayMap' | 'waterMap') => {
      const src = await fetchImageDataUrl(url);
      loader.load(src, (tex) => {
        material.uniforms[uniform].value = tex;
        if (uniform === 'dayMap') material.uniforms.hasDay.value = 1;
        scene.invalidate();
      });
    };
    void load(EARTH_DAY, 'dayMap').catch(() => undefined);
    void load(EARTH_WATER, 'waterMap').catch(() => undefined);
    // The terminator moves a quarter of a degree a minute.
    let sunAt = 0;
    scene.onFrame((t) => {
      if (t - sunAt < 30_000) return;
      sunAt = t;
      material.uniforms.sunDir.value = sunDirection(new Date());
    });
    let resume: ReturnType<typeof setTimeout> | undefined;
    scene.controls.addEventListener('start', () => {
      scene.setAutoRotate(false);
      clearTimeout(resume);
      setHint(false);
    });
    scene.controls.addEventListener('end', () => {
      resume = setTimeout(() => scene.setAutoRotate(true), 3000);
    });
    return () => {
      clearTimeout(resume);
      scene.dispose();
      sceneRef.current = null;
    };
  }, []);

  const open = (c: GlobeCity) => {
    setPlace({ type: 'city', name: c.city, country: c.country, countryCode: c.country_code, lat: c.lat, lng: c.lng });
    sceneRef.current?.flyTo(c.lat, c.lng, 188);
    sceneRef.current?.setAutoRotate(false);
  };

  useEffect(() => {
    const scene = sceneRef.current;
    if (!scene) return;
    scene.globe
      .ringsData(cities)
      .ringLat('lat').ringLng('lng')
      .ringColor((d: object) => (t: number) => {
        const c = d as GlobeCity;
        return nebulaColour(c.activity).replace('hsl(', 'hsla(').replace(')', `, ${1 - t})`);
      })
      .ringMaxRadius((d: object) => 1.2 + 4.5 * (d as GlobeCity).activity)
      .ringPropagationSpeed((d: object) => 0.8 + 2.4 * (d as GlobeCity).activity)
      .ringRepeatPeriod((d: object) => 1500 - 950 * (d as GlobeCity).activity)
      .htmlElementsData(cities.filter(marked))
      .htmlLat('lat').htmlLng('lng').htmlAltitude(0.01)
      .htmlElement((d: object) => {
        const c = d as GlobeCity;
        const el = document.createElement('button');
        el.type = 'button';
        el.className = `qzn-globe-marker kind-${c.kind === 'home' ? 'base' : c.kind === 'follow' ? 'follow' : 'present'}`;
        el.style.setProperty('--marker', nebulaColour(c.activity));
        el.title = `${c.city}, ${c.country} · ${tr('globeScreen.markerStats', '{{online}} en ligne · {{groups}} groupes · activité {{activity}} %', { online: c.online, groups: c.groups, activity: Math.round(c.activity * 100) })}`;
        const w = showWeather ? weather.get(c.key) : undefined;
        el.textContent = w ? weatherIcon(w.condition, w.isDay) : '';
        el.onclick = () => open(c);
        el.style.pointerEvents = 'auto';
        return el;
      });
    scene.invalidate(LAYER_CHANGE_MS);
  }, [cities, weather, showWeather]);

  useEffect(() => {
    if (!pending || pending.kind !== 'city' || !cities.length) return;
    const c = cities.find((x) => x.city.toLowerCase() === pending.name.toLowerCase());
    if (c) open(c);
  }, [pending?.stamp, cities.length]);

  const sections: [CityKind, string][] = [['home', t('globeScreen.sections.home', 'Ville de base')], ['follow', t('globeScreen.sections.follow', 'Villes suivies')], ['city', t('globeScreen.sections.city', 'Villes présentes')]];
  const placeFollowed = place ? followedKeys.has(`${place.type}:${placeKey(place.type, place.name, place.countryCode)}`) : false;
  return (
    <div className="qzn-globe" data-testid="globe-nebula">
      <div className="qzn-globe-canvas" ref={host} />
      {noWebGl && <p className="qzn-globe-nowebgl">{t('globeScreen.noWebGl', 'La vue 3D n\'est pas disponible sur cette machine.')}</p>}
      {hint && !noWebGl && <p className="qzn-globe-hint">{t('globeScreen.hint', 'Glisse pour tourner · molette pour zoomer · clique une ville')}</p>}
      {!noWebGl && (
      <div className="qzn-globe-buttons">
        <button type="button" aria-label={t('globeScreen.zoomIn', 'Zoomer')} onClick={() => sceneRef.current?.zoomBy(0.85)}>＋</button>
        <button type="button" aria-label={t('globeScreen.zoomOut', 'Dézoomer')} onClick={() => sceneRef.current?.zoomBy(1.18)}>－</button>
        <button type="button" aria-label={t('globeScreen.recentre', 'Recentrer')} onClick={() => { setPlace(null); const h = cities[0]; if (h) sceneRef.current?.flyTo(h.lat, h.lng, 320); }}>⌖</button>
        <button type="button" aria-pressed={showWeather} aria-label={showWeather ? t('globeScreen.hideWeather', 'Masquer la météo') : t('globeScreen.showWeather', 'Afficher la météo')} onClick={() => setShowWeather(!showWeather)}>☁</button>
      </div>
      )}
      <nav className="qzn-globe-list" aria-label={t('globeScreen.activity', 'Activité des villes')} data-testid="globe-cities">
        <h3>{t('globeScreen.activity', 'Activité des villes')}</h3>
        <div className="qzn-globe-legend"><span>{t('globeScreen.low', 'faible')}</span><i /><span>{t('globeScreen.high', 'forte')}</span></div>
        {rows === null && <p>{t('globeScreen.loading', 'Chargement…')}</p>}
        {failure !== null && <p className="qzn-globe-failure" data-testid="globe-cities-failure">{failure}</p>}
        {followedFailure !== null && <p className="qzn-globe-failure" role="alert" data-testid="globe-followed-failure">{t('globeScreen.sections.follow', 'Villes suivies')} · {followedFailure}</p>}
        {sections.map(([kind, title]) => {
          const list = cities.filter((c) => c.kind === kind);
          if (!list.length) return null;
          return (
            <section key={kind}>
              <h4>{title}</h4>
              <ul>
                {list.map((c) => (
                  <li key={c.key}>
                    <button type="button" data-city={c.city} onClick={() => open(c)} style={{ ['--marker' as string]: nebulaColour(c.activity) }}>
                      <i className="qzn-dot" /> {c.city} <small>{c.members} · {t('globeScreen.online', '{{online}} en ligne', { online: c.online })}</small>
                    </button>
                  </li>
                ))}
              </ul>
            </section>
          );
        })}
      </nav>
      {place && (
        <PlacePanel
          key={`${place.name}|${place.countryCode}`}
          place={place}
          followed={placeFollowed}
          onFollowChange={setFollowed}
          weather={weather.get(placeKey(place.type, place.name, place.countryCode)) ?? null}
          onClose={() => setPlace(null)}
        />
      )}
    </div>
  );
}
