// The chat's agent mode: nine tools the model may call to act in the
// application, what each one does here, and the second request that asks the
// model to confirm in one sentence what was done.
import { tr } from '../shell/i18n/tr';
import { errorText } from '../shell/bridge';
import { useAuthStore } from '../shell/stores/auth';
import { useNavigationStore } from '../shell/stores/navigation';
import { useGroupsStore, forumApi } from '../groups';
import { partiesApi } from '../parties/api';
import { serverToolsApi } from '../servers';
import { profilesApi } from '../social/api';
import { gemsApi } from '../market';
import { aiApi, type AiMessage, type AiTool, type AiToolCall } from './api';
import { aiManaged } from './managed';
import { refreshBalance } from './wallet';

export interface ToolResult { status: 'done' | 'error'; description: string; imageUrl?: string }

const str = (v: unknown) => (typeof v === 'string' ? v : v === undefined || v === null ? '' : String(v));

export const NAV_TARGETS: Record<string, { label: string; go: () => void }> = (() => {
  const nav = () => useNavigationStore.getState().actions;
  const view = (v: string) => () => nav().setMainView(v);
  const scope = (s: string) => () => nav().setScope(s);
  return {
    channels: { label: 'Salons', go: () => nav().setNavTab('groupes') },
    friends: { label: 'Amis', go: scope('friends') },
    discover: { label: 'Découvrir', go: scope('discover') },
    dm: { label: 'Messages privés', go: scope('dms') },
    forum: { label: 'Forum', go: scope('forum') },
    gamestats: { label: 'Statistiques de jeu', go: scope('stats') },
    rcon: { label: 'Console RCON', go: scope('servers') },
    rustplus: { label: 'Rust+', go: view('rustplus') },
    'rust-cameras': { label: 'Caméras Rust', go: view('rustplus') },
    tournaments: { label: 'Tournois', go: view('tournaments') },
    streaming: { label: 'Streaming', go: scope('media') },
    ai: { label: 'AI Hub', go: view('aihub') },
    'ai-image': { label: 'Génération d’images', go: view('aiimage') },
    'ai-video': { label: 'Génération de vidéos', go: view('aivideo') },
    'ai-whisper': { label: 'Transcription', go: view('aiwhisper') },
    settings: { label: 'Paramètres', go: () => nav().openSettings() },
  };
})();

const obj = (properties: Record<string, unknown>, required: string[]) => ({ type: 'object', properties, required });
const s = (description: string, values?: string[]) => (values ? { type: 'string', description, enum: values } : { type: 'string', description });

export const AGENT_TOOLS: AiTool[] = [
  { name: 'navigate', description: "Ouvre une vue de l'application.", parameters: obj({ view: s('La vue à ouvrir', Object.keys(NAV_TARGETS)) }, ['view']) },
  { name: 'openChannel', description: 'Ouvre un salon texte.', parameters: obj({ id: s('Id du salon'), name: s('Nom du salon') }, ['id', 'name']) },
  { name: 'getStats', description: "Affiche les statistiques d'un jeu.", parameters: obj({ game: s('Le jeu', ['cs2', 'minecraft', 'rocketleague']) }, ['game']) },
  { name: 'getInfo', description: "Lit le profil et/ou le solde de gems de l'utilisateur.", parameters: obj({ topic: s('Le sujet', ['profile', 'gems', 'all']) }, []) },
  {
    name: 'createPost',
    description: 'Publie un sujet dans le forum du groupe ouvert.',
    parameters: obj({ title: s('Titre'), body: s('Contenu'), category: s('Catégorie', ['general', 'aide', 'bugs', 'suggestions']) }, ['title', 'body']),
  },
  {
    name: 'createParty',
    description: 'Crée une partie dans le groupe ouvert.',
    parameters: obj({ title: s('Titre'), party_type: s('Type', ['community', 'tournament', 'dedicated', 'dedicated_local', 'share']), game_slug: s('Jeu'), description: s('Description') }, ['title']),
  },
  {
    name: 'configureServer',
    description: "Enregistre les réglages RCON d'une partie.",
    parameters: obj({ party_id: s('Id de la partie'), game: s('Jeu', ['cs2', 'source', 'minecraft', 'rust', 'other']), host: s('Hôte'), port: s('Port'), password: s('Mot de passe RCON') }, ['party_id', 'game', 'host', 'port', 'password']),
  },
  { name: 'generateAvatar', description: "Génère un avatar carré à partir d'une description.", parameters: obj({ description: s('Description') }, ['description']) },
  { name: 'generateBanner', description: "Génère une bannière large à partir d'une description.", parameters: obj({ description: s('Description') }, ['description']) },
];

/** A call's arguments: JSON text that is not an object runs with none. */
export function parseToolArgs(text: string): Record<string, unknown> {
  try {
    const v = JSON.parse(text);
    return v && typeof v === 'object' && !Array.isArray(v) ? (v as Record<string, unknown>) : {};
  } catch {
    return {};
  }
}

const IMAGE_PROVIDERS = ['openai', 'venice', 'recraft', 'gemini', 'stability'];
const NEEDS_SESSION = new Set(['getInfo', 'createPost', 'createParty', 'configureServer', 'generateAvatar', 'generateBanner']);

export interface AgentContext { provider: string }

async function generate(ctx: AgentContext, prompt: string, size: string): Promise<string> {
  if (ctx.provider === 'quenzo') {
    const { url } = await aiManaged.image(prompt, size);
    await refreshBalance();
    return url;
  }
  const provider = IMAGE_PROVIDERS.includes(ctx.provider) ? ctx.provider : 'openai';
  const models = await aiApi.listImageModels(provider);
  const url = await aiApi.generateImage(provider, Array.isArray(models) && models[0] ? models[0] : '', prompt, size);
  await refreshBalance();
  return url;
}

const fail = (action: string, e: unknown): ToolResult => ({ status: 'error', description: tr('ai.agentDone.failed', '{{action}} impossible : {{error}}', { action, error: errorText(e) }) });

/** Runs one tool call; never throws. */
export async function runTool(call: Pick<AiToolCall, 'name' | 'arguments'>, ctx: AgentContext): Promise<ToolResult> {
  const a = parseToolArgs(call.arguments);
  if (NEEDS_SESSION.has(call.name) && !useAuthStore.getState().token) return { status: 'error', description: tr('ai.agent.session', 'Session expirée, reconnecte-toi.') };
  const groupId = useGroupsStore.getState().activeGroupId;
  switch (call.name) {
    case 'navigate': {
      const target = NAV_TARGETS[str(a.view)];
      if (!target) return { status: 'error', description: tr('ai.agentDone.unknownView', 'Navigation impossible : vue inconnue « {{view}} »', { view: str(a.view) }) };
      target.go();
      return { status: 'done', description: tr('ai.agentDone.navigated', 'Navigation vers {{target}}', { target: tr(`ai.agentDone.targets.${str(a.view)}`, target.label) }) };
    }
    case 'openChannel': {
      const groups = useGroupsStore.getState().actions;
      groups.setActiveChannel(str(a.id) || null);
      useNavigationStore.getState().actions.setNavTab('groupes');
      return { status: 'done', description: tr('ai.agentDone.channel', 'Ouverture du channel #{{channel}}', { channel: str(a.name) || str(a.id) }) };
    }
    case 'getStats': {
      useNavigationStore.getState().actions.setScope('stats');
      return { status: 'done', description: tr('ai.agentDone.stats', 'Affichage des stats {{game}}', { game: str(a.game) }) };
    }
    case 'getInfo': {
      const topic = ['profile', 'gems'].includes(str(a.topic)) ? str(a.topic) : 'all';
      try {
        const parts: string[] = [];
        if (topic !== 'gems') {
          const p = await profilesApi.get(null);
          const loc = p.city ? ` · ${p.city}` : '';
          const date = p.joined_at.slice(0, 10);
          parts.push(tr('ai.agentDone.profile', 'Profil : {{name}} (@{{handle}}){{place}} — inscrit le {{date}}', { name: p.nickname || p.pseudo, handle: p.pseudo, place: loc, date }));
        }
        if (topic !== 'profile') {
          const g = await gemsApi.get(useAuthStore.getState().token ?? '', 1);
          parts.push(tr('ai.agentDone.gems', 'Solde de gems : {{balance}}', { balance: g.balance }));
        }
        return { status: 'done', description: parts.join(' · ') };
      } catch (e) {
        return fail(tr('ai.agentDone.actions.read', 'Lecture'), e);
      }
    }
    case 'createPost': {
      if (!groupId) return { status: 'error', description: tr('ai.agentDone.noGroupPost', "Aucun groupe ouvert — ouvre d'abord un groupe pour publier.") };
      const category = ['general', 'aide', 'bugs', 'suggestions'].includes(str(a.category)) ? str(a.category) : 'general';
      try {
        await forumApi.createTopic(groupId, category, str(a.title), str(a.body));
        return { status: 'done', description: tr('ai.agentDone.posted', 'Sujet « {{title}} » publié dans le forum ({{category}})', { title: str(a.title), category }) };
      } catch (e) {
        return fail(tr('ai.agentDone.actions.post', 'Publication'), e);
      }
    }
    case 'createParty': {
      if (!groupId) return { status: 'error', description: tr('ai.agentDone.noGroupParty', "Aucun groupe ouvert — ouvre d'abord un groupe pour créer une partie.") };
      const kinds = ['community', 'tournament', 'dedicated', 'dedicated_local', 'share'];
      try {
        await partiesApi.create({
          groupId,
          partyType: kinds.includes(str(a.party_type)) ? str(a.party_type) : 'community',
          title: str(a.title),
          gameSlug: str(a.game_slug) || null,
          capacity: null,
          connectionInfo: null,
          description: str(a.description) || null,
          visibility: 'group',
        });
        return { status: 'done', description: tr('ai.agentDone.partyCreated', 'Partie « {{title}} » créée', { title: str(a.title) }) };
      } catch (e) {
        return fail(tr('ai.agentDone.actions.create', 'Création'), e);
      }
    }
    case 'configureServer': {
      const partyId = Number(str(a.party_id));
      const port = Number(str(a.port));
      if (!/^\d+$/.test(str(a.party_id).trim()) || !/^\d+$/.test(str(a.port).trim())) return { status: 'error', description: tr('ai.agentDone.notNumeric', 'party_id et port doivent être numériques.') };
      try {
        await serverToolsApi.rconConfigSet(partyId, str(a.game) || 'other', str(a.host), port, str(a.password));
        return { status: 'done', description: tr('ai.agentDone.configured', 'Serveur {{host}}:{{port}} configuré pour la partie {{party}}', { host: str(a.host), port, party: partyId }) };
      } catch (e) {
        return fail(tr('ai.agentDone.actions.configure', 'Configuration'), e);
      }
    }
    case 'generateAvatar':
    case 'generateBanner': {
      const banner = call.name === 'generateBanner';
      const prompt = (banner ? 'Bannière large horizontale, composition panoramique : ' : 'Avatar de profil, portrait carré centré, fond simple : ') + str(a.description);
      try {
        const url = await generate(ctx, prompt, banner ? '1792x1024' : '1024x1024');
        return { status: 'done', description: banner ? tr('ai.agentDone.banner', 'Bannière générée') : tr('ai.agentDone.avatar', 'Avatar généré'), imageUrl: url };
      } catch (e) {
        return fail(tr('ai.agentDone.actions.generate', 'Génération'), e);
      }
    }
    default:
      return { status: 'error', description: tr('ai.agentDone.unknownTool', 'Outil inconnu : {{name}}', { name: call.name }) };
  }
}

/** The second request of an agent turn: the conversation, what was done, and
 *  the ask for a one-sentence confirmation. */
export function confirmationMessages(conversation: AiMessage[], done: { call: Pick<AiToolCall, 'name' | 'arguments'>; result: ToolResult }[]): AiMessage[] {
  const entries = done.map(({ call, result }) => `${call.name}(${JSON.stringify(parseToolArgs(call.arguments))}) → [${result.status === 'done' ? 'OK' : 'ÉCHEC'}] ${result.description}`);
  return [
    ...conversation,
    { role: 'assistant', content: `J'ai effectué : ${entries.join('; ')}` },
    { role: 'user', content: 'Confirme à l\'utilisateur en une phrase ce que tu as fait.' },
  ];
}
