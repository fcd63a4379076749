// The translation commands: languages, text translation and detection, the
// local translation model and the local model server the section drives.
import { AI_REPLY_DECODERS, type AiCommandTypes, type TranslationResult as TranslationRecord } from '../../generated/ai.records';
import { SHELL_REPLY_DECODERS, type ShellCommandTypes } from '../../generated/shell.records';
import { listen } from '../../shell/bridge';
import { typedCommandsOf } from '../../shell/bridge/calls';

export type { RuntimeStatus } from '../../generated/ai.records';

const ai = typedCommandsOf<AiCommandTypes>(AI_REPLY_DECODERS);
const shell = typedCommandsOf<ShellCommandTypes>(SHELL_REPLY_DECODERS);

export type { LanguageOption } from '../../generated/shell.records';
/** The reply of `translation_translate`, in the page's camelCase. */
export interface TranslationResult { sourceLang: string; targetLang: string; translatedText: string; provider: string; model: string }
export interface ModelProgress { model: string; downloaded?: number; total?: number; percent: number; done: boolean }
export interface PullProgress { model: string; status: string; completed: number; total: number; percent: number }

export function toTranslationResult(r: TranslationRecord): TranslationResult {
  return { sourceLang: r.source_lang, targetLang: r.target_lang, translatedText: r.translated_text, provider: r.provider, model: r.model };
}

export const translationApi = {
  languages: () => shell.call('translation_languages'),
  translate: async (text: string, source: string, target: string, provider?: string | null, model?: string | null) =>
    toTranslationResult(await ai.call('translation_translate', { text, sourceLang: source, targetLang: target, provider: provider ?? null, model: model ?? null })),
  detectLang: async (text: string): Promise<string> => (await ai.call('translation_detect_lang', { text, provider: null, model: null })).lang || 'auto',
  modelStatus: (model: string) => shell.call('local_llm_model_status', { model }),
  downloadModel: (model: string) => ai.call('local_llm_download_model', { model }),
  onModelProgress: (handler: (p: ModelProgress) => void) => listen<ModelProgress>('llm-download-progress', handler),
  ollamaStatus: () => ai.call('ollama_status'),
  ollamaInstall: () => ai.call('ollama_install'),
  ollamaModels: () => ai.call('ai_list_models', { provider: 'ollama' }),
  ollamaPull: (name: string) => ai.call('ollama_pull_model', { name }),
  ollamaDelete: (name: string) => ai.call('ollama_delete_model', { name }),
  onPullProgress: (handler: (p: PullProgress) => void) => listen<PullProgress>('ollama-pull-progress', handler),
  onPullDone: (handler: (p: unknown) => void) => listen<unknown>('ollama-pull-done', handler),
};

/** In-flight model downloads, one per model: every caller that needs the
 *  model meanwhile awaits the same one. */
const downloads = new Map<string, Promise<void>>();

/** Makes sure the local model file is there, downloading it once when it is
 *  not; `onProgress` gets only this model's events. */
export function ensureLocalModel(model: string, onProgress?: (percent: number) => void): Promise<void> {
  const running = downloads.get(model);
  if (running) {
    if (onProgress) {
      const stop = translationApi.onModelProgress((p) => p.model === model && onProgress(p.percent));
      void running.finally(stop).catch(() => undefined);
    }
    return running;
  }
  const job = (async () => {
    if (await translationApi.modelStatus(model)) return;
    const stop = onProgress ? translationApi.onModelProgress((p) => p.model === model && onProgress(p.percent)) : null;
    try {
      await translationApi.downloadModel(model);
    } finally {
      stop?.();
    }
  })();
  downloads.set(model, job);
  const forget = () => downloads.delete(model);
  job.then(forget, forget);
  return job;
}

/** For tests: no download in flight. */
export function resetDownloads() {
  downloads.clear();
}
