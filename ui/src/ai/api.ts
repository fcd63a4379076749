// The AI commands of the back end, typed. Paid commands carry the session
// token (the back end charges 10 gems, and gives them back when the provider
// fails); the others need none.
import { AI_REPLY_DECODERS, type AiCommandTypes } from '../generated/ai.records';
import { SHELL_REPLY_DECODERS, type ShellCommandTypes } from '../generated/shell.records';
import { STREAMING_REPLY_DECODERS, type StreamingCommandTypes } from '../generated/streaming.records';
import { typedCommandsOf } from '../shell/bridge/calls';

export type { AiFunctionCallReply, AiToolCall, RuntimeStatus, VideoJobStatus } from '../generated/ai.records';

// The commands bound with records: their replies are decoded strictly.
const ai = typedCommandsOf<AiCommandTypes>(AI_REPLY_DECODERS);
const shell = typedCommandsOf<ShellCommandTypes>(SHELL_REPLY_DECODERS);
const streaming = typedCommandsOf<StreamingCommandTypes>(STREAMING_REPLY_DECODERS);

export interface AiMessage { role: string; content: string }
export interface AiTool { name: string; description: string; parameters: Record<string, unknown> }
export interface PullProgress { model: string; status: string; completed: number; total: number; percent: number }
export interface ChatSettings { provider: string; model: string; temperature: number; maxTokens: number }

/** The token limit as the back end takes it: a whole number. */
const whole = (n: number) => Math.max(0, Math.round(Number.isFinite(n) ? n : 0));

export const aiApi = {
  keyStatus: (provider: string) => ai.call('ai_get_key_status', { provider }),
  setKey: (provider: string, apiKey: string) => ai.call('ai_set_key', { provider, apiKey }),
  deleteKey: (provider: string) => ai.call('ai_delete_key', { provider }),
  testConnection: (provider: string, model: string) => ai.call('ai_test_connection', { provider, model }),
  listModels: (provider: string) => ai.call('ai_list_models', { provider }),
  listImageModels: (provider: string) => ai.call('ai_list_image_models', { provider }),
  listVideoModels: (provider: string) => ai.call('ai_list_video_models', { provider }),
  chat: (s: ChatSettings, messages: AiMessage[]) =>
    ai.withToken('ai_chat', { provider: s.provider, model: s.model, messages, temperature: s.temperature, maxTokens: whole(s.maxTokens) }),
  chatStream: (s: ChatSettings, messages: AiMessage[]) =>
    ai.withToken('ai_chat_stream', { provider: s.provider, model: s.model, messages, temperature: s.temperature, maxTokens: whole(s.maxTokens) }),
  functionCall: (s: ChatSettings, messages: AiMessage[], tools: AiTool[]) =>
    ai.withToken('ai_function_call', { provider: s.provider, model: s.model, messages, tools, temperature: s.temperature, maxTokens: whole(s.maxTokens) }),
  generateImage: (provider: string, model: string, prompt: string, size: string) => ai.withToken('ai_generate_image', { provider, model, prompt, size }),
  videoSubmit: (provider: string, model: string, prompt: string, duration: number) => ai.withToken('ai_video_submit', { provider, model, prompt, duration }),
  videoPoll: (provider: string, jobId: string) => ai.call('ai_video_poll', { provider, jobId }),
  ollamaStatus: () => ai.call('ollama_status'),
  ollamaInstall: () => ai.call('ollama_install'),
  ollamaPull: (name: string) => ai.call('ollama_pull_model', { name }),
  ollamaDelete: (name: string) => ai.call('ollama_delete_model', { name }),
};

export type { TranscriptionResult } from '../generated/streaming.records';

export const speechApi = {
  models: (provider: string) => shell.call('whisper_list_models', { provider }),
  /** [code, label] pairs. */
  languages: () => shell.call('whisper_languages'),
  readAudio: (path: string) => shell.call('whisper_read_audio_bytes', { path }),
  modelStatus: (model: string) => shell.call('whisper_model_status', { model }),
  download: (model: string) => streaming.call('whisper_download_model', { model }),
  transcribeApi: (provider: string, model: string, filePath: string, language: string) =>
    streaming.call('whisper_transcribe_api', { provider, model, filePath, language }),
  transcribeLocal: (model: string, samples: number[], language: string) => streaming.call('whisper_transcribe_local', { model, samples, language }),
};
