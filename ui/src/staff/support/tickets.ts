// Support tickets as every screen shows them: the types and statuses with
// their labels, emoji and tone, the checks of the ticket form, and the
// resolution of the pseudo a "user" ticket names.
import { groupCommandsApi, tickets, type MyTicket, type TicketType } from '../api';
import { formatDateTime } from '../../shell/i18n/time';

export const TICKET_TYPES: { id: TicketType; label: string; emoji: string }[] = [
  { id: 'bug', label: 'Bug', emoji: '🐛' },
  { id: 'user', label: 'Utilisateur', emoji: '👤' },
  { id: 'other', label: 'Autre', emoji: '📋' },
];

export const TICKET_STATUSES: { id: string; label: string; emoji: string; tone: 'info' | 'warning' | 'success' | 'muted' }[] = [
  { id: 'open', label: 'Ouvert', emoji: '🆕', tone: 'info' },
  { id: 'in_progress', label: 'En cours', emoji: '⏳', tone: 'warning' },
  { id: 'resolved', label: 'Résolu', emoji: '✅', tone: 'success' },
  { id: 'closed', label: 'Fermé', emoji: '🔒', tone: 'muted' },
];

export const ticketType = (id: string) => TICKET_TYPES.find((x) => x.id === id) ?? { id: id as TicketType, label: id, emoji: '📋' };
export const ticketStatus = (id: string) => TICKET_STATUSES.find((x) => x.id === id) ?? { id, label: id, emoji: '•', tone: 'muted' as const };

export const SUBJECT_MIN = 3;
export const SUBJECT_MAX = 180;
export const BODY_MIN = 5;
export const BODY_MAX = 4000;
export const PSEUDO_MIN = 2;

/** Characters, an accented letter or an emoji counting once. */
const length = (s: string) => Array.from(s).length;
/** The typed text stopped at `max` characters, as the inputs do. */
export const capText = (s: string, max: number) => (length(s) > max ? Array.from(s).slice(0, max).join('') : s);

export interface TicketForm { ticketType: TicketType; pseudo: string; subject: string; body: string }
/** A refusal of the form: its text key, its French text and its values. */
export interface FormRefusal { key: string; text: string; values?: Record<string, string> }

/** The first local refusal of the form, in the order the user reads them, or
 *  null when it may be sent. */
export function checkTicketForm(hasSession: boolean, form: TicketForm): FormRefusal | null {
  if (!hasSession) return { key: 'support.sessionExpired', text: 'Session expirée, reconnecte-toi.' };
  if (length(form.subject.trim()) < SUBJECT_MIN) return { key: 'support.subjectShort', text: 'Le sujet doit faire au moins 3 caractères.' };
  if (length(form.body.trim()) < BODY_MIN) return { key: 'support.bodyShort', text: 'Le message doit faire au moins 5 caractères.' };
  if (form.ticketType === 'user' && length(form.pseudo.trim()) < PSEUDO_MIN) return { key: 'support.pseudoMissing', text: "Indique le pseudo de l'utilisateur concerné." };
  return null;
}

export const notFound = (pseudo: string): FormRefusal => ({ key: 'support.userNotFound', text: 'Aucun utilisateur trouvé avec le pseudo « {{pseudo}} ».', values: { pseudo } });

/** The user whose user name is the pseudo, capitals aside; a name that only
 *  starts with it does not count. A failed search finds nobody. */
export async function resolveTarget(pseudo: string): Promise<number | null> {
  const wanted = pseudo.trim().toLowerCase();
  try {
    const found = await groupCommandsApi.searchGlobal(pseudo.trim(), 8);
    return found.users.find((u) => u.username.toLowerCase() === wanted)?.user_id ?? null;
  } catch {
    return null;
  }
}

/** Sends the form after its checks: the created ticket, or the refusal to
 *  show in the form's alert line (a local check or the back end's text). */
export async function submitTicket(hasSession: boolean, form: TicketForm): Promise<{ ticket: MyTicket } | { refusal: FormRefusal }> {
  const refusal = checkTicketForm(hasSession, form);
  if (refusal) return { refusal };
  let targetUserId: number | null = null;
  if (form.ticketType === 'user') {
    targetUserId = await resolveTarget(form.pseudo);
    if (targetUserId === null) return { refusal: notFound(form.pseudo.trim()) };
  }
  const ticket = await tickets.create({ ticketType: form.ticketType, targetUserId, subject: form.subject.trim(), body: form.body.trim() });
  return { ticket };
}

/** Day, month, two-digit year, hours and minutes in the interface language. */
export function ticketTime(createdAt: string, language = 'fr'): string {
  const at = Date.parse(createdAt);
  if (Number.isNaN(at)) return createdAt;
  return formatDateTime(at, { day: '2-digit', month: '2-digit', year: '2-digit', hour: '2-digit', minute: '2-digit' }, language);
}
