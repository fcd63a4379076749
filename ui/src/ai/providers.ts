// The AI providers the screens offer, with their labels and the models shown
// before (or instead of) the back end's live list.
export interface ProviderDef { id: string; label: string; needsKey: boolean; badge: string; models: string[]; hint: string }

export const CHAT_PROVIDERS: ProviderDef[] = [
  { id: 'quenzo', label: 'Qu3nzo IA', needsKey: false, badge: 'Gems', models: ['quenzo-default'], hint: 'Géré par Qu3nzo, payé en gems : 10 gems par message, 10 par image.' },
  { id: 'openai', label: 'OpenAI', needsKey: true, badge: 'Payant', models: ['gpt-4o', 'gpt-4o-mini', 'gpt-4-turbo', 'gpt-3.5-turbo'], hint: 'Clé sur platform.openai.com, facturée à l’usage.' },
  { id: 'anthropic', label: 'Claude', needsKey: true, badge: 'Payant', models: ['claude-opus-4-7', 'claude-sonnet-4-6', 'claude-haiku-4-5'], hint: 'Clé sur console.anthropic.com, facturée à l’usage.' },
  { id: 'gemini', label: 'Gemini', needsKey: true, badge: 'Payant', models: ['gemini-2.0-flash', 'gemini-1.5-pro', 'gemini-1.5-flash'], hint: 'Clé sur aistudio.google.com, quota gratuit puis facturation.' },
  { id: 'venice', label: 'Venice', needsKey: true, badge: 'Payant', models: ['venice-uncensored', 'venice-reasoning'], hint: 'Clé sur venice.ai, abonnement ou crédits.' },
  { id: 'qwen', label: 'Qwen', needsKey: true, badge: 'Payant', models: ['qwen-max', 'qwen-plus', 'qwen-turbo'], hint: 'Clé DashScope (Alibaba Cloud), facturée à l’usage.' },
  { id: 'mistral', label: 'Mistral', needsKey: true, badge: 'Payant', models: ['mistral-large-latest', 'mistral-medium-latest', 'mistral-small-latest', 'codestral-latest'], hint: 'Clé sur console.mistral.ai, facturée à l’usage.' },
  { id: 'kimi', label: 'Kimi', needsKey: true, badge: 'Payant', models: ['kimi-k2-0711-preview', 'kimi-latest', 'moonshot-v1-128k', 'moonshot-v1-32k', 'moonshot-v1-8k'], hint: 'Clé sur platform.moonshot.ai, facturée à l’usage.' },
  { id: 'ollama', label: 'Ollama', needsKey: false, badge: 'Local & gratuit', models: ['llama3.2', 'mistral', 'gemma2', 'phi3', 'deepseek-r1'], hint: 'Serveur local sur le port 11434, rien ne quitte la machine.' },
];

export const MEDIA_PROVIDERS: { id: string; label: string; kind: 'video' | 'image'; models: string[]; hint: string }[] = [
  { id: 'seedance', label: 'Seedance', kind: 'video', models: ['seedance-1-lite', 'seedance-1-pro'], hint: 'Clé ByteDance (BytePlus), facturée à la vidéo.' },
  { id: 'kling', label: 'Kling AI', kind: 'video', models: ['kling-v2-master', 'kling-v1-5', 'kling-v1'], hint: 'Clé sur klingai.com, crédits par vidéo.' },
  { id: 'recraft', label: 'Recraft', kind: 'image', models: ['recraftv3', 'recraft20b'], hint: 'Clé sur recraft.ai, crédits par image.' },
  { id: 'stability', label: 'Stable Diffusion', kind: 'image', models: ['sd3.5-large', 'sd3.5-large-turbo', 'sd3.5-medium', 'core', 'ultra'], hint: 'Clé sur platform.stability.ai, crédits par image.' },
];

export const providerLabel = (id: string) => CHAT_PROVIDERS.find((p) => p.id === id)?.label ?? id;
export const needsKey = (id: string) => CHAT_PROVIDERS.find((p) => p.id === id)?.needsKey ?? true;
export const builtinModels = (id: string) => CHAT_PROVIDERS.find((p) => p.id === id)?.models ?? [];

/** The models of a chat provider: fixed for the managed one, else the back
 *  end's list, and the built-in list when that call fails. */
export async function chatModels(provider: string, list: (p: string) => Promise<string[]>): Promise<string[]> {
  if (provider === 'quenzo') return ['quenzo-default'];
  try {
    const v = await list(provider);
    return Array.isArray(v) ? v.filter((x): x is string => typeof x === 'string') : builtinModels(provider);
  } catch {
    return builtinModels(provider);
  }
}

/** The model to keep: the stored one when listed, else the first. */
export const pickModel = (models: string[], stored: string) => (models.includes(stored) ? stored : (models[0] ?? ''));
