// The users section's store: the account list read from the database and the
// management actions, each applied to the row from the server's answer and
// recorded in the console's local log. It is kept per signed-in account, so
// another account of this machine never finds the list in its storage.
import { create } from 'zustand';
import { persist } from 'zustand/middleware';
import { errorText } from '../../shell/bridge';
import { keepPerAccount } from '../../shell/stores/accountScope';
import { persistedForAccount } from '../../shell/stores/persist';
import { adminUsersApi } from '../api';
import { recordAction } from './stores';
import { clampTrustValue, mapUsers, numericUserId, type AdminUser, type RowRole, type UserTier } from './users';

export type ActionResult = { ok: true } | { ok: false; error: string } | { ok: false; skipped: true };

interface UsersState {
  users: AdminUser[];
  seeded: boolean;
  lastHydratedAt: number | null;
  loading: boolean;
  /** The last refusal, of the list or of an action. */
  error: string | null;
  /** The text of a failed list read, shown in place of the list. */
  loadError: string | null;
  actions: {
    load(): Promise<void>;
    setTier(id: string, tier: Exclude<UserTier, 'owner'>, comped: boolean): Promise<ActionResult>;
    setRole(id: string, role: RowRole, summary?: string): Promise<ActionResult>;
    setTrust(id: string, trust: number): Promise<ActionResult>;
    setVerified(id: string, verified: boolean): Promise<ActionResult>;
    markReviewed(id: string): Promise<ActionResult>;
    ban(id: string, reason: string, days: number | null): Promise<ActionResult>;
    unban(id: string): Promise<ActionResult>;
    remove(id: string): Promise<ActionResult>;
    recordSanction(id: string, summary: string): void;
  };
}

export const useAdminUsersStore = keepPerAccount(
  create<UsersState>()(
    persist(
      (set, get) => {
        const row = (id: string) => get().users.find((u) => u.id === id);
        const patch = (id: string, change: Partial<AdminUser>) => set({ users: get().users.map((u) => (u.id === id ? { ...u, ...change } : u)) });
        // One shape for every action: a row id without a number does nothing,
        // a refusal keeps the row as it was and its text in the store.
        const act = async (id: string, run: (n: number) => Promise<void>): Promise<ActionResult> => {
          const n = numericUserId(id);
          if (n === null) return { ok: false, skipped: true };
          try {
            await run(n);
            set({ error: null });
            return { ok: true };
          } catch (e) {
            const error = errorText(e);
            set({ error });
            return { ok: false, error };
          }
        };
        const pseudo = (id: string) => row(id)?.pseudo ?? id;
        return {
          users: [],
          seeded: false,
          lastHydratedAt: null,
          loading: false,
          error: null,
          loadError: null,
          actions: {
            load: async () => {
              set({ loading: true, error: null, loadError: null });
              try {
                const users = mapUsers(await adminUsersApi.list());
                set({ users, loading: false, lastHydratedAt: Date.now() });
              } catch (e) {
                const error = errorText(e);
                set({ loading: false, error, loadError: error });
              }
            },
            setTier: (id, tier, comped) =>
              act(id, async (n) => {
                const a = await adminUsersApi.setTier(n, tier, comped);
                const before = row(id);
                const nextTier = a.tier as UserTier;
                patch(id, { tier: nextTier, trustScore: a.trust_score, comped: a.comped });
                recordAction('user_tier_change', `${pseudo(id)} : ${before?.tier ?? '?'} → ${nextTier}${nextTier === 'official' ? (comped ? ' (offert)' : ' (payant)') : ''}`, id);
              }),
            setRole: (id, role, summary) =>
              act(id, async (n) => {
                const a = await adminUsersApi.setRole(n, role === 'none' ? null : role);
                const next = (a.staff_role ?? 'none') as RowRole;
                patch(id, { staffRole: next });
                recordAction('misc', summary ?? `Rôle staff de ${pseudo(id)} → ${next}`, id);
              }),
            setTrust: (id, trust) =>
              act(id, async (n) => {
                const value = clampTrustValue(trust);
                const a = await adminUsersApi.setTrust(n, value);
                const next = a.trust_score;
                patch(id, { trustScore: next });
                recordAction('misc', `Trust de ${pseudo(id)} → ${next}`, id);
              }),
            setVerified: (id, verified) =>
              act(id, async (n) => {
                const a = await adminUsersApi.setVerified(n, verified);
                const next = a.verified;
                patch(id, { verified: next });
                recordAction('misc', `${pseudo(id)} ${next ? 'vérifié' : 'non vérifié'}`, id);
              }),
            markReviewed: (id) =>
              act(id, async (n) => {
                const a = await adminUsersApi.markReviewed(n);
                const before = row(id);
                patch(id, { flagsCount: a.flags_count, status: before?.status === 'pending_review' ? 'active' : before?.status ?? 'active' });
                recordAction('misc', `Revue de ${pseudo(id)} clôturée`, id);
              }),
            ban: (id, reason, days) =>
              act(id, async (n) => {
                const given = reason.trim() || 'Sans précision';
                const a = await adminUsersApi.ban(n, given, days);
                patch(id, { status: 'banned', banReason: a.reason ?? given, banUntil: a.banUntil, banIsStaff: true });
                recordAction('user_ban', `${pseudo(id)} banni ${days ? `${days} j` : 'définitivement'} · ${given}`, id);
              }),
            unban: (id) =>
              act(id, async (n) => {
                await adminUsersApi.unban(n);
                patch(id, { status: 'active', banReason: null, banUntil: null, banIsStaff: false });
                recordAction('user_unban', `Ban de ${pseudo(id)} levé`, id);
              }),
            remove: (id) =>
              act(id, async (n) => {
                const name = pseudo(id);
                await adminUsersApi.delete(n);
                set({ users: get().users.filter((u) => u.id !== id) });
                recordAction('misc', `Compte ${name} supprimé`, id);
              }),
            recordSanction: (id, summary) => void recordAction('misc', summary, id),
          },
        };
      },
      persistedForAccount('qu3nzo.admin-users.v1', 1, (s) => ({ users: s.users, seeded: s.seeded, lastHydratedAt: s.lastHydratedAt })),
    ),
  ),
);
