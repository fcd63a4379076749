// Mock mode: in pre-production, the content wrappers' commands can be
// answered from a local demonstration data set kept in local storage.
import { create } from 'zustand';
import { persist } from 'zustand/middleware';
import { persisted } from './stores/persist';

const ROUTES: [RegExp, string][] = [
  [/^ad_campaign/i, 'adCampaigns'],
  [/^ad_payout/i, 'adPayouts'],
  [/^campaign/i, 'adCampaigns'],
  [/^payout/i, 'adPayouts'],
  [/^posts?_/i, 'posts'],
  [/^feed_/i, 'posts'],
  [/^groups?_/i, 'groups'],
  [/^events?_/i, 'events'],
  [/^match_/i, 'matchCalendar'],
  [/^(voice_|riror_|rooms?_)/i, 'voiceRooms'],
  [/^stream/i, 'streams'],
  [/^trust_/i, 'trustScores'],
  [/^badge/i, 'badges'],
  [/^(dms?_|messages?_)/i, 'dms'],
  [/^(notif_|notifications?_)/i, 'notifications'],
  [/^achievement/i, 'achievements'],
  [/^tournament/i, 'tournaments'],
  [/^leaderboard/i, 'leaderboard'],
  [/^users?_/i, 'users'],
];

export function mockCollectionFor(cmd: string): string | null {
  for (const [re, collection] of ROUTES) if (re.test(cmd)) return collection;
  return null;
}

const DATA_KEY = 'qu3nzo-mock-data-v1';
const H = 3600_000;

export function buildSeeds(now = Date.now()): Record<string, unknown[]> {
  const users = ['Nyx', 'Kai', 'Lune', 'Orso', 'Mira'].map((p, i) => ({
    id: `u-${i + 1}`, pseudo: p.toLowerCase(), displayName: p, city: ['Paris', 'Lyon', 'Marseille', 'Lille', 'Nantes'][i], country: 'FR',
  }));
  return {
    users,
    posts: [1, 2, 3].map((i) => ({ id: `p-${i}`, authorId: `u-${i}`, content: `Post de démonstration ${i}`, createdAt: now - i * H, likes: i * 3, comments: i })),
    groups: [
      { id: 'g-1', name: 'Les Noctambules', slug: 'noctambules', kind: 'gaming', memberCount: 42, ownerId: 'u-1' },
      { id: 'g-2', name: 'Asso Pixel', slug: 'asso-pixel', kind: 'association', memberCount: 18, ownerId: 'u-2' },
      { id: 'g-3', name: 'FC Manette', slug: 'fc-manette', kind: 'sports-club', memberCount: 27, ownerId: 'u-3' },
    ],
    events: [1, 2].map((i) => ({ id: `e-${i}`, groupId: `g-${i}`, title: `Soirée ${i}`, startsAt: now + i * 24 * H, location: 'Paris', rsvpCount: 5 * i })),
    matchCalendar: [1, 2, 3].map((i) => ({ id: `m-${i}`, clubId: 'g-3', opponent: `Équipe ${i}`, startsAt: now + (i - 2) * 48 * H, homeOrAway: i % 2 ? 'home' : 'away', homeScore: i === 1 ? 2 : null, awayScore: i === 1 ? 1 : null, status: i === 1 ? 'finished' : 'upcoming' })),
    voiceRooms: [1, 2, 3].map((i) => ({ id: `r-${i}`, title: `Salon ${i}`, hostId: `u-${i}`, city: 'Paris', listeners: i * 4, topic: 'Discussion' })),
    streams: [1, 2, 3].map((i) => ({ id: `s-${i}`, streamerId: `u-${i}`, title: `Live ${i}`, game: 'cs2', viewers: i * 10, live: i !== 3 })),
    adCampaigns: [1, 2].map((i) => ({ id: `c-${i}`, advertiserId: `a-${i}`, title: `Campagne ${i}`, formats: ['banner'], budgetEur: 100 * i, startsAt: now, endsAt: now + 30 * 24 * H, impressions: 1000 * i, clicks: 10 * i })),
    adPayouts: [1, 2].map((i) => ({ id: `po-${i}`, userId: `u-${i}`, periodMonth: '2026-11', grossGems: 500 * i, netEur: 4 * i, method: i === 1 ? 'sepa' : 'paypal', status: 'pending' })),
    trustScores: users.map((u, i) => ({ userId: u.id, score: 30 + i * 12, tier: 'normal', vouchesReceived: i })),
    badges: [1, 2, 3].map((i) => ({ id: `b-${i}`, userId: `u-${i}`, badgeId: `badge-${i}`, earnedAt: now - i * 24 * H })),
    dms: [1, 2, 3].map((i) => ({ id: `d-${i}`, fromId: `u-${i}`, toId: 'u-5', content: `Salut ${i}`, sentAt: now - i * H, readAt: null })),
    // As `notifications_list` answers them: the notifications wrappers read them.
    notifications: [1, 2, 3].map((i) => ({
      id: i, kind: 'system', title: `Notification ${i}`, body: `Notification de démonstration ${i}`, payload_json: null, read_at: null,
      created_at: new Date(now - i * H).toISOString().replace(/\.\d{3}Z$/, 'Z'),
    })),
    achievements: [1, 2].map((i) => ({ id: `ach-${i}`, userId: `u-${i}`, gameId: 'cs2', title: `Succès ${i}`, unlockedAt: now - i * H })),
    tournaments: [1, 2].map((i) => ({ id: `t-${i}`, game: 'cs2', title: `Tournoi ${i}`, city: 'Paris', startsAt: now + i * 24 * H, status: 'open', participants: 8 * i })),
    leaderboard: users.map((u, i) => ({ rank: i + 1, userId: u.id, points: 1000 - i * 100, game: 'cs2' })),
  };
}

let data: Record<string, unknown[]> | null = null;

function load(): Record<string, unknown[]> {
  if (data) return data;
  const seeds = buildSeeds();
  let stored: Record<string, unknown> = {};
  try {
    const parsed = JSON.parse(localStorage.getItem(DATA_KEY) ?? '{}');
    if (parsed && typeof parsed === 'object') stored = parsed;
  } catch {
    stored = {};
  }
  data = {};
  for (const k of Object.keys(seeds)) data[k] = Array.isArray(stored[k]) ? (stored[k] as unknown[]) : seeds[k];
  return data;
}

export function readMockCollection(name: string): unknown[] {
  return structuredClone(load()[name] ?? []);
}

function save() {
  try {
    localStorage.setItem(DATA_KEY, JSON.stringify(load()));
  } catch {
    /* a full storage keeps the set in memory */
  }
}

export function forgetMockDataForTests() {
  data = null;
}

interface MockState {
  enabled: boolean;
  lastSeededAt: number | null;
  lastResetAt: number | null;
  setEnabled(on: boolean): void;
  resetAll(): void;
  stats(): { totalItems: number; perCollection: Record<string, number> };
}

export const useMockStore = create<MockState>()(
  persist(
    (set, get) => ({
      enabled: false,
      lastSeededAt: null,
      lastResetAt: null,
      setEnabled: (on) => set({ enabled: on, lastSeededAt: on && get().lastSeededAt === null ? Date.now() : get().lastSeededAt }),
      resetAll: () => {
        data = buildSeeds();
        save();
        set({ lastResetAt: Date.now() });
      },
      stats: () => {
        const perCollection: Record<string, number> = {};
        let totalItems = 0;
        for (const [k, v] of Object.entries(load())) {
          perCollection[k] = v.length;
          totalItems += v.length;
        }
        return { totalItems, perCollection };
      },
    }),
    persisted('qu3nzo-mock-v1', 0, (s) => ({ enabled: s.enabled, lastSeededAt: s.lastSeededAt, lastResetAt: s.lastResetAt })),
  ),
);
