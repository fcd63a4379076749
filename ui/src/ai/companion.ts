// The companion's prompts: the action's system prompt around the context
// line (where the user is, and what the screen in front of him holds), and
// the suggestions offered from that context.
import { tr } from '../shell/i18n/tr';
import { isFresh, type ScreenContext } from './stores/context';

export type CompanionAction = 'free' | 'improve' | 'summarize' | 'translate' | 'suggest';

export const ACTIONS: Record<CompanionAction, { label: string; first: string; instructions: string }> = {
  free: { label: 'Question libre', first: 'Tu es le compagnon IA de Qu3nzo, plateforme sociale gaming.', instructions: 'Réponds en français, sois concis et utile.' },
  improve: {
    label: 'Améliorer',
    first: 'Tu es éditeur.',
    instructions: "Améliore le texte fourni : style plus vivant, ton gaming/social, garde la même longueur (±20%), garde la langue d'origine. Rends UNIQUEMENT le texte amélioré, sans préambule ni guillemets.",
  },
  summarize: { label: 'Résumer', first: 'Tu es analyste.', instructions: 'Résume le texte fourni en 3-5 puces concises, en français. Pas de préambule.' },
  translate: { label: 'Traduire EN', first: 'Tu es traducteur.', instructions: 'Traduis le texte fourni en anglais naturel. Garde le ton et le registre. Rends UNIQUEMENT la traduction.' },
  suggest: {
    label: 'Idée de post',
    first: 'Tu es coach créatif.',
    instructions: 'Propose 3 idées de posts courts (≤80 caractères chacun), gaming/social, ton décontracté, sans hashtags forcés. Numérote-les 1. 2. 3.',
  },
};

export const SCOPE_NAMES: Record<string, string> = {
  globe: 'le globe',
  forum: 'le forum',
  friends: 'la liste d’amis',
  dms: 'les messages privés',
  voice: 'un salon vocal',
  streams: 'les streams',
  media: 'les streams',
  stats: 'les statistiques de jeu',
  servers: 'les serveurs',
  discover: 'Discover',
  ai: "l'AI Hub",
};

export interface Place { view: string | null; viewTitle?: string | null; scope: string }

/** The context line C of every system prompt. */
export function contextLine(place: Place, ctx: ScreenContext | null, now = Date.now()): string {
  let line = place.view
    ? `L'utilisateur est actuellement dans l'app "${place.viewTitle || place.view}" de Qu3nzo.`
    : `L'utilisateur est actuellement sur ${SCOPE_NAMES[place.scope] ?? place.scope} de Qu3nzo.`;
  if (isFresh(ctx, now)) {
    if (ctx.brief) line += `\nContexte courant : ${ctx.brief}`;
    const recent = ctx.recentMessages.slice(-5);
    if (recent.length) line += `\n${recent.map((m) => `- ${m}`).join('\n')}`;
    if (ctx.selection) line += `\n"""${ctx.selection}"""`;
  }
  return line;
}

/** The system prompt of an action, or of a library template chosen instead. */
export function systemPrompt(action: CompanionAction, line: string, template?: { systemPrompt: string } | null): string {
  if (template) return `${template.systemPrompt}\n\n${line}`;
  const a = ACTIONS[action] ?? ACTIONS.free;
  return `${a.first}\n\n${line}\n\n${a.instructions}`;
}

export interface Suggestion { label: string; prompt: string; action: CompanionAction }

export function suggestionFor(place: Place, ctx: ScreenContext | null, now = Date.now()): Suggestion {
  const fresh = isFresh(ctx, now) ? ctx : null;
  const recent = fresh?.recentMessages ?? [];
  if (recent.length >= 2 || place.scope === 'dms' || place.scope === 'forum') {
    return { label: tr('ai.tables.suggestions.summarize', 'Résume cette conversation'), prompt: recent.length >= 2 ? `Résume cette conversation :\n${recent.join('\n')}` : 'Résume cette conversation', action: 'summarize' };
  }
  if (place.scope === 'media' || place.scope === 'streams' || place.view === 'streaming' || /stream/i.test(fresh?.hint ?? '')) {
    return { label: tr('ai.tables.suggestions.stream', 'Génère un post depuis ce stream'), prompt: 'Génère un post depuis ce stream', action: 'suggest' };
  }
  if ((fresh?.selection ?? '').length > 4) return { label: tr('ai.tables.suggestions.improve', 'Améliore la sélection'), prompt: fresh!.selection, action: 'improve' };
  return { label: tr('ai.tables.suggestions.viewPost', 'Idée de post depuis cette vue'), prompt: 'Idée de post depuis cette vue', action: 'suggest' };
}

export const PROMPT_MAX = 4000;
