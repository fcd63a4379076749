// The rules of the quests: slots and personal quests read from the back end's
// answers, how a slot stands for the viewer, its time left, which app events
// advance which slots, and the trophies' ageing.
import type { QuestRow, QuestSlot as QuestSlotRecord, ScoreboardReading as ScoreboardReadingRecord } from '../../generated/competition.records';
import { tr } from '../../shell/i18n/tr';
import { fr } from './texts';

export type QuestKind = 'social' | 'gaming' | 'event' | 'creative';
const KINDS: QuestKind[] = ['social', 'gaming', 'event', 'creative'];
export const KIND_LABELS: Record<QuestKind, string> = fr.quests.kinds;
export const kindLabel = (kind: QuestKind) => tr(`quests.kinds.${kind}`, KIND_LABELS[kind]);
export const KIND_ACCENTS: Record<QuestKind, string> = { social: '#57b6ff', gaming: '#00ff9d', event: '#ffba35', creative: '#b36bff' };

/** A slot as the screen reads it: the generated record with its scope and kind narrowed. */
export interface QuestSlot extends Omit<QuestSlotRecord, 'scope' | 'kind'> { scope: 'city' | 'country'; kind: QuestKind }

export interface PersonalQuest {
  id: string; uid: string; city: string; templateId: string; kind: QuestKind; title: string; description: string; reward: string;
  durationHours: number; progressStep: number; progressTotal: number; acceptedAt: string | null; completedAt: string | null;
}

const kindOf = (v: string): QuestKind => (KINDS.includes(v as QuestKind) ? (v as QuestKind) : 'social');

/** The screen's slot: the record with its kind and scope narrowed to the screen's unions (a kind the screen does
 *  not draw reads as social). The back end keeps the counts in range and answers none for an unset time. */
export function slotFromRow(r: QuestSlotRecord): QuestSlot {
  return { ...r, scope: r.scope === 'country' ? 'country' : 'city', kind: kindOf(r.kind) };
}

export function slotsFrom(list: QuestSlotRecord[]): QuestSlot[] {
  return list.map(slotFromRow);
}

/** The screen's quest, its kind narrowed as the slots' are. */
export function questFromRow(r: QuestRow): PersonalQuest {
  return {
    id: r.id, uid: r.uid, city: r.city, templateId: r.templateId, kind: kindOf(r.kind), title: r.title,
    description: r.description, reward: r.reward, durationHours: r.durationHours, progressStep: r.progressStep,
    progressTotal: r.progressTotal, acceptedAt: r.acceptedAt, completedAt: r.completedAt,
  };
}

export function questsFrom(list: QuestRow[]): PersonalQuest[] {
  return list.map(questFromRow);
}

export type SlotState = 'mine_done' | 'done_other' | 'free' | 'mine_active' | 'locked_other';

export function slotState(slot: QuestSlot, userId: number | null): SlotState {
  const mine = (id: number | null) => userId !== null && id === userId;
  if (slot.completedAt) return mine(slot.completedByUserId) ? 'mine_done' : 'done_other';
  if (slot.lockedByUserId === null || slot.cancelledAt) return 'free';
  return mine(slot.lockedByUserId) ? 'mine_active' : 'locked_other';
}

/** True while the user holds a slot of the list that is neither done nor given up. */
export const holdsOpenSlot = (slots: QuestSlot[], userId: number | null) => slots.some((q) => slotState(q, userId) === 'mine_active');

/** The back end's times are UTC ("2026-12-20 02:30:00"); an explicit offset is kept. */
export function utcMs(text: string | null): number | null {
  if (!text) return null;
  const iso = text.trim().replace(' ', 'T');
  const ms = Date.parse(/[zZ]|[+-]\d\d:?\d\d$/.test(iso) ? iso : `${iso}Z`);
  return Number.isFinite(ms) ? ms : null;
}

/** What is left of a held slot: expired, or whole days past a day, whole hours past an
 *  hour, else minutes begun (at least 1), so the last hour reads "60 min". */
export type TimeLeft = { expired: true } | { expired: false; unit: 'j' | 'h' | 'min'; count: number };
export function timeLeft(lockedAt: string | null, durationHours: number, nowMs: number): TimeLeft {
  const start = utcMs(lockedAt);
  if (start === null) return { expired: true };
  const left = start + durationHours * 3_600_000 - nowMs;
  if (left <= 0) return { expired: true };
  if (left > 86_400_000) return { expired: false, unit: 'j', count: Math.floor(left / 86_400_000) };
  if (left > 3_600_000) return { expired: false, unit: 'h', count: Math.floor(left / 3_600_000) };
  return { expired: false, unit: 'min', count: Math.max(1, Math.ceil(left / 60_000)) };
}

export const progressPct = (step: number, total: number) => Math.round((step / Math.max(1, total)) * 100);

/** The app events that move slots on, and the templates each one completes. */
export const EVENT_TEMPLATES: Record<string, string[]> = {
  'post:created': ['firstpost', 'cityphoto', 'clipshare', 'fanart', 'memeoftheday', 'shortvideo', 'playlist', 'soundbite'],
  'stream:started': ['localstream'],
  'group:created': ['groupchat'],
};

export interface QuestEvent { event: string; city?: string | null; country?: string | null }

const same = (a: string | null | undefined, b: string | null | undefined) => (a ?? '').trim().toLowerCase() === (b ?? '').trim().toLowerCase();

/** The held slots an event completes: open, of a matching template, in the event's place. */
export function slotsAdvancedBy(ev: QuestEvent, held: QuestSlot[]): QuestSlot[] {
  const templates = EVENT_TEMPLATES[ev.event];
  if (!templates) return [];
  return held.filter((q) => {
    if (q.completedAt || q.cancelledAt || !templates.includes(q.templateId)) return false;
    if (!same(q.country, ev.country) || !(ev.country ?? '').trim()) return false;
    return q.scope === 'country' || (same(q.city, ev.city) && !!(ev.city ?? '').trim());
  });
}

/** The held slots of the heads-up list: open ones, newest lock first. */
export function openHeld(held: QuestSlot[]): QuestSlot[] {
  return held.filter((q) => !q.completedAt && !q.cancelledAt).sort((a, b) => (utcMs(b.lockedAt) ?? 0) - (utcMs(a.lockedAt) ?? 0));
}

/** The key a slot's quest takes when it is done as a personal quest (the back end keeps 160 characters). */
export const personalUid = (slot: QuestSlot) => `perso:${slot.uid}`.slice(0, 160);

/** What a personal quest taken from a slot is made of; a country slot is kept under the country's name. */
export function personalInput(slot: QuestSlot) {
  return {
    uid: personalUid(slot), city: slot.city.trim() || slot.country, templateId: slot.templateId, kind: slot.kind,
    title: slot.title, description: slot.description, reward: slot.reward, durationHours: slot.durationHours,
  };
}

export type PersonalState = 'none' | 'running' | 'done';

/** How the user stands with a personal quest: done when completed here or by the back end, running
 *  while it is listed and was not skipped, else none (it can be taken again). */
export function personalState(uid: string, progress: Record<string, QuestProgress>, active: Record<string, PersonalQuest>): PersonalState {
  const rec = progress[uid];
  if (rec?.completedAt || active[uid]?.completedAt) return 'done';
  if (active[uid] && !rec?.skippedAt) return 'running';
  return 'none';
}

/** The running personal quests of a place (city, or country for a country list), newest first. */
export function personalOf(place: string, progress: Record<string, QuestProgress>, active: Record<string, PersonalQuest>): PersonalQuest[] {
  return Object.values(active)
    .filter((q) => same(q.city, place) && personalState(q.uid, progress, active) === 'running')
    .sort((a, b) => (utcMs(b.acceptedAt) ?? progress[b.uid]?.acceptedAt ?? 0) - (utcMs(a.acceptedAt) ?? progress[a.uid]?.acceptedAt ?? 0));
}

export const MAX_RUNNING_QUESTS = 10;
export const MAX_PROGRESS_RECORDS = 60;

export interface QuestProgress { acceptedAt: number; completedAt: number | null; skippedAt: number | null; syncedAt: number | null }

/** Keeps the most recently accepted records when there are too many. */
export function trimProgress(progress: Record<string, QuestProgress>): Record<string, QuestProgress> {
  const entries = Object.entries(progress);
  if (entries.length <= MAX_PROGRESS_RECORDS) return progress;
  return Object.fromEntries(entries.sort((a, b) => b[1].acceptedAt - a[1].acceptedAt).slice(0, MAX_PROGRESS_RECORDS));
}

const DAY_MS = 86_400_000;

/** How far an unlocked trophy has aged: 0 new, 1 at five years and beyond. */
export function patina(unlockedAt: number | null, nowMs: number): number {
  if (unlockedAt === null) return 0;
  return Math.min(1, Math.max(0, (nowMs - unlockedAt) / (5 * 365 * DAY_MS)));
}

export const patinaFilter = (p: number) => `sepia(${0.5 * p}) brightness(${1 - 0.22 * p})`;

/** "Débloqué …": how long ago a trophy was unlocked (years with one decimal). */
export function unlockedWhen(unlockedAt: number, nowMs: number): string {
  const W = fr.trophies.when;
  const ago = (key: 'days' | 'weeks' | 'months' | 'year' | 'years', amount: number) => tr(`trophies.when.${key}`, W[key], { amount });
  const days = (nowMs - unlockedAt) / DAY_MS;
  if (days < 0) return tr('trophies.when.future', W.future);
  if (days < 1) return tr('trophies.when.today', W.today);
  if (days < 7) return ago('days', Math.floor(days));
  if (days < 30) return ago('weeks', Math.floor(days / 7));
  if (days < 365) return ago('months', Math.floor(days / 30));
  const years = Math.round((days / 365) * 10) / 10;
  return ago(years >= 2 ? 'years' : 'year', years);
}

export interface ScoreboardReading { game: string; kills: number | null; deaths: number | null; assists: number | null; score: string | null; rawText: string }

export function readingFrom(r: ScoreboardReadingRecord): ScoreboardReading {
  return { game: r.game, kills: r.kills, deaths: r.deaths, assists: r.assists, score: r.score, rawText: r.raw_text };
}

/** The toast line of a reading ("K 12 · D 3 · A 5 · Score 13:7"), empty when nothing was found. */
export function readingLine(r: ScoreboardReading): string {
  const parts: string[] = [];
  if (r.kills !== null) parts.push(`K ${r.kills}`);
  if (r.deaths !== null) parts.push(`D ${r.deaths}`);
  if (r.assists !== null) parts.push(`A ${r.assists}`);
  if (r.score !== null) parts.push(`Score ${r.score}`);
  return parts.join(' · ');
}

export const ocrGame = (filter: string) => (filter === 'cs2' || filter === 'valorant' ? filter : 'generic');
