// The two moderation lists kept on this machine only ("Modération contenu"
// and "Modération streams"). No command reads or writes them; they hold
// demonstration rows only in pre-production.
import { create } from 'zustand';
import { persist } from 'zustand/middleware';
import { persisted } from '../../shell/stores/persist';

export type SanctionKind = 'warn' | 'timeout' | 'del_content' | 'ban_user';
export const SANCTION_SEVERITY: Record<SanctionKind, number> = { warn: 1, timeout: 2, del_content: 3, ban_user: 4 };

export interface QueueItem { id: string; author: string; excerpt: string; status: 'pending' | 'approved' | 'rejected'; note: string | null }
export interface LocalReport { id: string; target: string; reason: string; status: 'open' | 'dismissed' | 'resolved'; note: string | null }
export interface Sanction { id: string; target: string; kind: SanctionKind; reason: string; until: number | null; active: boolean }
export interface Appeal { id: string; sanctionId: string; message: string; status: 'pending' | 'upheld' | 'overturned' }

interface ModerationState {
  queue: QueueItem[]; reports: LocalReport[]; sanctions: Sanction[]; appeals: Appeal[]; seeded: boolean;
}
const DAY = 86_400_000;
const localId = (p: string) => `${p}-${Date.now().toString(36)}-${Math.floor(Math.random() * 1e6).toString(36)}`;

export const demoModeration = (now: number): Omit<ModerationState, 'seeded'> => ({
  queue: [
    { id: 'q-1', author: 'neo_gamer', excerpt: 'Rejoignez mon serveur, lien en bio !', status: 'pending', note: null },
    { id: 'q-2', author: 'lune', excerpt: 'GG à tous pour le tournoi de ce soir', status: 'pending', note: null },
  ],
  reports: [{ id: 'r-1', target: 'troll42', reason: 'Insultes répétées en commentaire', status: 'open', note: null }],
  sanctions: [{ id: 's-1', target: 'spam_bot', kind: 'timeout', reason: 'Spam', until: now + 2 * DAY, active: true }],
  appeals: [{ id: 'a-1', sanctionId: 's-1', message: 'Je ne suis pas un bot', status: 'pending' }],
});

/** Sanctions whose end has passed turn inactive. */
export const expireSanctions = (list: Sanction[], now: number): Sanction[] =>
  list.map((s) => (s.active && s.until !== null && s.until <= now ? { ...s, active: false } : s));

export const useLocalModeration = create<ModerationState>()(
  persist((): ModerationState => ({ queue: [], reports: [], sanctions: [], appeals: [], seeded: false }), persisted<ModerationState, ModerationState>('qu3nzo.admin-moderation.v1', 1, (s) => s)),
);

export const moderationActions = {
  seedIfPreprod(env: string) {
    const s = useLocalModeration.getState();
    if (env === 'preprod' && !s.seeded) useLocalModeration.setState({ ...demoModeration(Date.now()), seeded: true });
    useLocalModeration.setState((cur) => ({ sanctions: expireSanctions(cur.sanctions, Date.now()) }));
  },
  decideQueue(id: string, approve: boolean, note: string) {
    useLocalModeration.setState((s) => ({
      queue: s.queue.map((q) => (q.id === id ? { ...q, status: approve ? 'approved' : 'rejected', note: approve ? note.trim() || null : note.trim() || 'Non précisé' } : q)),
    }));
  },
  dismissReport(id: string) {
    useLocalModeration.setState((s) => ({ reports: s.reports.map((r) => (r.id === id ? { ...r, status: 'dismissed', note: 'Signalement écarté.' } : r)) }));
  },
  resolveReport(id: string, note: string) {
    useLocalModeration.setState((s) => ({ reports: s.reports.map((r) => (r.id === id ? { ...r, status: 'resolved', note: note.trim() || 'Action prise.' } : r)) }));
  },
  sanction(target: string, kind: SanctionKind, days: number, reason: string) {
    const until = days > 0 ? Date.now() + days * DAY : null;
    useLocalModeration.setState((s) => ({ sanctions: [{ id: localId('s'), target, kind, reason, until, active: true }, ...s.sanctions] }));
  },
  decideAppeal(id: string, accept: boolean) {
    useLocalModeration.setState((s) => {
      const appeal = s.appeals.find((a) => a.id === id);
      return {
        appeals: s.appeals.map((a) => (a.id === id ? { ...a, status: accept ? 'overturned' : 'upheld' } : a)),
        sanctions: accept && appeal ? s.sanctions.map((x) => (x.id === appeal.sanctionId ? { ...x, active: false } : x)) : s.sanctions,
      };
    });
  },
};

export interface Live { id: string; streamer: string; title: string; takenDown: boolean; reason: string | null }
export interface ChatLine { id: string; pseudo: string; channel: string; content: string; flagged: boolean; banned: boolean }
export interface Blocker { id: string; type: string; value: string; action: 'block' | 'throttle'; active: boolean; hits: number }
interface StreamState { lives: Live[]; chat: ChatLine[]; blockers: Blocker[]; seeded: boolean }

export const useStreamModeration = create<StreamState>()(
  persist((): StreamState => ({ lives: [], chat: [], blockers: [], seeded: false }), persisted<StreamState, StreamState>('qu3nzo.stream-moderation.v1', 1, (s) => s)),
);

export const streamActions = {
  seedIfPreprod(env: string) {
    if (env !== 'preprod' || useStreamModeration.getState().seeded) return;
    useStreamModeration.setState({
      seeded: true,
      lives: [{ id: 'l-1', streamer: 'kaiser', title: 'Ranked jusqu’au bout de la nuit', takenDown: false, reason: null }],
      chat: [
        { id: 'c-1', pseudo: 'troll42', channel: 'kaiser', content: 'lien gratuit skins ici', flagged: true, banned: false },
        { id: 'c-2', pseudo: 'lune', channel: 'kaiser', content: 'quel clutch !', flagged: false, banned: false },
      ],
      blockers: [{ id: 'b-1', type: 'ip_range', value: '203.0.113.0/24', action: 'throttle', active: true, hits: 12 }],
    });
  },
  takeDown(id: string, reason: string) {
    useStreamModeration.setState((s) => ({ lives: s.lives.map((l) => (l.id === id ? { ...l, takenDown: true, reason } : l)) }));
  },
  restore(id: string) {
    useStreamModeration.setState((s) => ({ lives: s.lives.map((l) => (l.id === id ? { ...l, takenDown: false, reason: null } : l)) }));
  },
  chatBan(id: string) {
    useStreamModeration.setState((s) => ({ chat: s.chat.map((c) => (c.id === id ? { ...c, banned: true } : c)) }));
  },
  addBlocker(type: string, value: string, action: 'block' | 'throttle') {
    useStreamModeration.setState((s) => ({ blockers: [{ id: localId('b'), type, value, action, active: true, hits: 0 }, ...s.blockers] }));
  },
  toggleBlocker(id: string) {
    useStreamModeration.setState((s) => ({ blockers: s.blockers.map((b) => (b.id === id ? { ...b, active: !b.active } : b)) }));
  },
  removeBlocker(id: string) {
    useStreamModeration.setState((s) => ({ blockers: s.blockers.filter((b) => b.id !== id) }));
  },
};

/** Chat lines matching a search on pseudo, channel or content. */
export const searchChat = (lines: ChatLine[], query: string, flaggedOnly: boolean) => {
  const q = query.trim().toLowerCase();
  return lines.filter((c) => (!flaggedOnly || c.flagged) && (!q || c.pseudo.toLowerCase().includes(q) || c.channel.toLowerCase().includes(q) || c.content.toLowerCase().includes(q)));
};
