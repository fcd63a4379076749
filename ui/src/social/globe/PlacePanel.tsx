// The panel of a city or a country on either globe: follow button, counters,
// weather and the five tabs (posts, players, parties, groups, quests).
import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Star, X } from 'lucide-react';
import { errorText } from '../../shell/bridge';
import { Avatar, Button, EmptyState, Spinner, StyledUserName, TierChip, burstFrom, resolveAvatarUrl } from '../../shell/kit';
import { useAuthStore } from '../../shell/stores/auth';
import { useNavigationStore } from '../../shell/stores/navigation';
import { preloadSlot, Slot } from '../../shell/slots';
import { showToast } from '../../shell/toasts';
import { placesApi, type FollowedPlace } from '../api';
import { activePartiesApi } from '../areaCalls';
import { openGroup } from '../stores/ownGroups';
import { useProfilesStore } from '../stores/profiles';
import { PostList } from '../posts/PostList';
import { compactCount, estimatedWeather, placeKey, placeTabItems, weatherAlert, weatherIcon, type TabPlace } from './activity';
import type { CityActivity } from './activity';


export interface Place { type: 'city' | 'country'; name: string; country: string; countryCode: string; lat: number | null; lng: number | null; cities?: CityActivity[] }
export interface Weather { tempC: number; windKmh: number; condition: string; isDay: boolean }

type Tab = 'riror' | 'players' | 'parties' | 'groups' | 'quests';
type Loaded<T> = { items: T[] } | { error: string } | null;

function useLoad<T>(load: () => Promise<T[]>, deps: unknown[]): Loaded<T> {
  const [state, setState] = useState<Loaded<T>>(null);
  useEffect(() => {
    let live = true;
    setState(null);
    load().then((items) => live && setState({ items }), (e) => live && setState({ error: errorText(e) }));
    return () => {
      live = false;
    };
    // The loader depends on the place only, which `deps` lists.
  }, deps);
  return state;
}

/** Country panels merge the answers of each of their cities, without duplicates. */
async function perCity<T extends { id: string | number }>(place: Place, one: (city: string) => Promise<T[]>): Promise<T[]> {
  if (place.type === 'city') return one(place.name);
  const seen = new Set<string>();
  const out: T[] = [];
  for (const c of place.cities ?? []) {
    if (!c.city) continue;
    for (const r of await one(c.city)) {
      const id = String(r.id);
      if (seen.has(id)) continue;
      seen.add(id);
      out.push(r);
    }
  }
  return out;
}

export function PlacePanel({ place, followed, onFollowChange, weather, onClose }: {
  place: Place; followed: boolean; onFollowChange(places: FollowedPlace[]): void; weather: Weather | null; onClose(): void;
}) {
  const { t } = useTranslation();
  const [tab, setTab] = useState<Tab>('players');
  const token = useAuthStore((st) => st.token);
  const key = `${place.type}:${place.name}:${place.countryCode}`;
  const label = place.name;
  const players = useLoad(() => (place.type === 'city' ? placesApi.cityPlayers(place.name) : placesApi.countryPlayers(place.countryCode)), [key]);
  const parties = useLoad(() => perCity(place, (c) => placesApi.cityParties(c, place.country || null, place.type === 'city' ? 200 : 50)), [key]);
  const groups = useLoad(() => perCity(place, (c) => placesApi.cityGroups(c, place.country || null, place.type === 'city' ? 200 : 50)), [key]);
  const posts = useLoad(() => placesApi.feed(place.type === 'city' ? { city: place.name, department: null, country: place.country } : { country: place.country }), [key]);
  // The quests tab is the competition area's: its body and its items come from what that area registers.
  const tabPlace: TabPlace = place.type === 'city' ? { type: 'city', city: place.name, country: place.country } : { type: 'country', country: place.country };
  const quests = useLoad(() => placeTabItems('quests', tabPlace), [key]);
  const own = useLoad(async () => {
    if (!token) return [];
    const all = await activePartiesApi.list();
    return all.filter((p) => (p.location_city ? p.location_city.toLowerCase() === place.name.toLowerCase() : (p.location_country ?? '').toUpperCase() === place.countryCode.toUpperCase()));
  }, [key, token]);
  const [followedPlayers, setFollowedPlayers] = useState<Set<string>>(new Set());
  // The other areas' tabs load with the panel, not when first opened.
  useEffect(() => void preloadSlot('placeTab'), []);
  const count = <T,>(l: Loaded<T>) => (l && 'items' in l ? l.items.length : 0);

  const toggleFollow = async (e: React.MouseEvent) => {
    const pk = placeKey(place.type, place.name, place.countryCode);
    try {
      const list = followed
        ? await placesApi.unfollow(place.type, pk)
        : await placesApi.follow({ placeType: place.type, placeKey: pk, label, countryCode: place.countryCode || null, lat: place.lat ?? undefined, lng: place.lng ?? undefined });
      if (!followed) burstFrom(e, { kind: 'stars' });
      onFollowChange(list);
    } catch (err) {
      showToast({ variant: 'danger', title: t('placePanel.actionFailed', 'Action impossible'), description: errorText(err), userError: true });
    }
  };
  const estimate = estimatedWeather(place.name);
  const alert = weather ? weatherAlert(weather.tempC, weather.windKmh, weather.condition) : null;
  const tabs: [Tab, string, number][] = [
    ['riror', 'Riror', count(posts)],
    ['players', t('placePanel.tabs.players', 'Joueurs'), count(players)],
    ['parties', t('placePanel.tabs.parties', 'Parties'), count(parties) + count(own)],
    ['groups', t('placePanel.tabs.groups', 'Groupes'), count(groups)],
    ['quests', t('placePanel.tabs.quests', 'Quests'), count(quests)],
  ];
  const where = place.type === 'city' ? t('placePanel.whereCity', 'à {{place}}', { place: label }) : t('placePanel.whereCountry', 'en {{place}}', { place: label });
  const body = <T,>(l: Loaded<T>, empty: string, render: (items: T[]) => React.ReactNode) =>
    !l ? <Spinner /> : 'error' in l ? <EmptyState title={t('placePanel.unavailable', 'Indisponible')} description={l.error} /> : l.items.length === 0 ? <EmptyState title={empty} /> : render(l.items);

  return (
    <aside className="qzn-place-panel" data-testid="place-panel" data-place={place.name}>
      <header>
        <nav className="qzn-breadcrumb">{t('placePanel.world', 'Monde')} › {place.country}{place.type === 'city' ? ` › ${place.name}` : ''}</nav>
        <h2>{label}</h2>
        <button type="button" className="qzn-icon-btn" aria-label={t('placePanel.close', 'Fermer')} onClick={onClose}><X size={16} /></button>
      </header>
      <div className="qzn-place-actions">
        <Button size="sm" variant={followed ? 'secondary' : 'primary'} onClick={toggleFollow} data-testid="place-follow" aria-pressed={followed}>
          {followed ? t('placePanel.followingPlace', '✓ Suivi') : <><Star size={14} /> {t('placePanel.follow', 'Suivre')}</>}
        </Button>
      </div>
      <div className="qzn-place-weather" data-testid="place-weather">
        {weather ? (
          <>
            <span aria-hidden>{weatherIcon(weather.condition, weather.isDay)}</span> <strong data-testid="place-temp">{Math.round(weather.tempC)}°C</strong> <span>🌬 {Math.round(weather.windKmh)} km/h</span>
            {alert && <span className="qzn-chip">{alert}</span>}
          </>
        ) : (
          <><span aria-hidden>{estimate.icon}</span> <strong>{estimate.tempC}°C</strong> <span>🌬 {estimate.windKmh} km/h</span> <small>{t('placePanel.estimate', 'estimation')}</small></>
        )}
      </div>
      <div className="qzn-tabs-row" role="tablist" aria-label={t('placePanel.tabsLabel', 'Onglets du lieu')}>
        {tabs.map(([id, name, n]) => (
          <button key={id} role="tab" type="button" aria-selected={tab === id} data-tab={id} onClick={() => setTab(id)}>{name} <small>{compactCount(n)}</small></button>
        ))}
      </div>
      <div className="qzn-place-body" role="tabpanel">
        {tab === 'riror' && body(posts, t('placePanel.noPosts', 'Aucun post {{where}}', { where }), (items) => <PostList key={key} load={async () => items} empty={[t('placePanel.noPosts', 'Aucun post {{where}}', { where })]} />)}
        {tab === 'players' && body(players, t('placePanel.noPlayers', 'Aucun joueur {{where}}', { where }), (items) => (
          <ul className="qzn-place-players">
            {items.map((p) => {
              const id = String(p.user_id);
              return (
                <li key={id} data-testid="place-player">
                  <button type="button" onClick={() => useProfilesStore.getState().actions.openModal(id)}>
                    <Avatar src={resolveAvatarUrl(p.avatar_url || null)} name={p.username} size="sm" status={p.status === 'offline' ? 'offline' : 'online'} />
                    <StyledUserName nickname={p.nickname || null} username={p.username} style={p.username_style || null} />
                    {place.type === 'country' && p.last_city ? <small>{p.last_city}</small> : null}
                    <TierChip tier={p.tier || 'normal'} showLabel={false} />
                  </button>
                  {token && id !== useAuthStore.getState().user?.id && (
                    <Button size="sm" variant="ghost" disabled={followedPlayers.has(id)} onClick={() => placesApi.followPlayer(Number(id)).then(() => setFollowedPlayers(new Set([...followedPlayers, id])), (e) => showToast({ variant: 'danger', title: t('placePanel.refused', 'Action refusée'), description: errorText(e), userError: true }))}>
                      {followedPlayers.has(id) ? t('placePanel.followingPlayer', 'Suivi ✓') : t('placePanel.follow', 'Suivre')}
                    </Button>
                  )}
                </li>
              );
            })}
          </ul>
        ))}
        {tab === 'parties' && (
          <>
            {token && own && 'items' in own && own.items.length > 0 && (
              <section>
                <h4>{t('placePanel.ownParties', '⚡ Parties Qu3nzo actives ({{n}})', { n: own.items.length })}</h4>
                <ul>{own.items.map((p) => <li key={p.id}><button type="button" onClick={() => useNavigationStore.getState().actions.requestOpenParty(String(p.id))}>{p.title}</button></li>)}</ul>
              </section>
            )}
            {token && own && 'error' in own && <p className="qzn-profile-muted">{own.error}</p>}
            <h4>{t('placePanel.external', 'Suggestions externes')}</h4>
            {body(parties, t('placePanel.noParties', 'Aucune partie {{where}}', { where }), (items) => <ul>{items.map((p) => <li key={p.id}>{p.name} · {p.game} · {p.city} · {t('placePanel.players', '{{n}} joueurs', { n: p.max_players })}</li>)}</ul>)}
          </>
        )}
        {tab === 'groups' && body(groups, t('placePanel.noGroups', 'Aucun groupe public {{where}}', { where }), (items) => (
          <ul>{items.map((g) => (
            <li key={g.id}>
              <button type="button" onClick={() => openGroup(g.id)}>{g.name}</button> <small>{t('placePanel.members', '{{n}} membres', { n: g.member_count })}</small>
            </li>
          ))}</ul>
        ))}
        {tab === 'quests' && <Slot name="placeTab" id="quests" props={{ place: tabPlace }} />}
      </div>
    </aside>
  );
}
