// Commands of the project editor: the local projects and their files, the
// content-charter check, and the AI calls that generate their content.
import type { AiCommand } from '../../generated/ai';
import type { ToolsCommand } from '../../generated/tools';
import { commandsOf } from '../../shell/bridge/calls';
import type { DirEntry } from './importer';

const tools = commandsOf<ToolsCommand>();
const ai = commandsOf<AiCommand>();
// The desktop layer's dialog and file reading: a folder or file the user
// picks joins what the page may read for the rest of the run.
const desktop = commandsOf<'plugin:dialog|open' | 'plugin:fs|read_dir' | 'plugin:fs|read_text_file'>();

type Row = Record<string, unknown>;
const str = (v: unknown) => (typeof v === 'string' ? v : '');
const num = (v: unknown) => (typeof v === 'number' && Number.isFinite(v) ? v : 0);

export const PROJECT_KINDS = ['web', 'image', 'pdf', 'game-mod', 'video', 'program'] as const;
export type ProjectKind = (typeof PROJECT_KINDS)[number];

export interface Project { id: string; name: string; kind: ProjectKind; createdAt: number; updatedAt: number }
export interface FunctionEntry { file: string; kind: string; name: string; signature: string }
export interface CharterVerdict { blocked: boolean; warnings: string[] }
export interface ChatMessage { role: 'system' | 'user' | 'assistant'; content: string }

/** A stored kind as the editor reads it: the old "mc-mod" is a game mod, a
 *  missing or unknown kind a web project. */
export function readKind(v: unknown): ProjectKind {
  if (v === 'mc-mod') return 'game-mod';
  return (PROJECT_KINDS as readonly unknown[]).includes(v) ? (v as ProjectKind) : 'web';
}

export function projectOf(r: Row): Project {
  return { id: str(r.id), name: str(r.name), kind: readKind(r.kind), createdAt: num(r.created_at), updatedAt: num(r.updated_at) };
}

const rows = (v: unknown): Row[] => (Array.isArray(v) ? (v as Row[]).filter((r) => r && typeof r === 'object') : []);

/** The text of a chat answer, whether the back end answers the text itself
 *  or a record holding it. */
function answerText(v: unknown): string {
  if (typeof v === 'string') return v;
  if (v && typeof v === 'object') {
    const r = v as Row;
    for (const key of ['content', 'text', 'reply', 'answer']) if (typeof r[key] === 'string') return r[key] as string;
    const message = r.message as Row | undefined;
    if (message && typeof message.content === 'string') return message.content;
  }
  return '';
}

function imageAddress(v: unknown): string {
  if (typeof v === 'string') return v;
  if (v && typeof v === 'object') {
    const r = v as Row;
    for (const key of ['url', 'dataUrl', 'data_url', 'image']) if (typeof r[key] === 'string') return r[key] as string;
  }
  return '';
}

export const editorApi = {
  list: async (): Promise<Project[]> => rows(await tools.call<unknown>('editor_project_list')).map(projectOf),
  create: async (name: string, kind: ProjectKind): Promise<Project> => projectOf(((await tools.call<unknown>('editor_project_create', { name, kind })) ?? {}) as Row),
  remove: (id: string) => tools.call<unknown>('editor_project_delete', { id }),
  files: async (id: string): Promise<string[]> => {
    const v = await tools.call<unknown>('editor_file_list', { id });
    return Array.isArray(v) ? v.filter((p): p is string => typeof p === 'string') : [];
  },
  read: async (id: string, rel: string): Promise<string> => str(await tools.call<unknown>('editor_file_read', { id, rel })),
  /** A file's text, or null when it does not read (missing, not text). */
  readOrNull: async (id: string, rel: string): Promise<string | null> => {
    try {
      return str(await tools.call<unknown>('editor_file_read', { id, rel }));
    } catch {
      return null;
    }
  },
  write: (id: string, rel: string, content: string) => tools.call<unknown>('editor_file_write', { id, rel, content }),
  exportTo: async (id: string, dest: string): Promise<string> => str(await tools.call<unknown>('editor_project_export', { id, dest })),
  functions: async (id: string): Promise<FunctionEntry[]> =>
    rows(await tools.call<unknown>('editor_project_functions', { id })).map((r) => ({ file: str(r.file), kind: str(r.kind), name: str(r.name), signature: str(r.signature) })),
  guard: async (user: string | null, id: string, action: 'generate' | 'save' | 'import' | 'export', content: string | null): Promise<CharterVerdict> => {
    const r = ((await tools.call<unknown>('editor_guard_check', { user, id, action, content })) ?? {}) as Row;
    return { blocked: r.blocked === true, warnings: Array.isArray(r.warnings) ? r.warnings.filter((w): w is string => typeof w === 'string') : [] };
  },

  pickFile: async (title: string, filterName: string, extensions: string[]): Promise<string | null> => {
    const v = await desktop.call<unknown>('plugin:dialog|open', { options: { title, multiple: false, filters: [{ name: filterName, extensions }] } });
    return typeof v === 'string' ? v : null;
  },
  pickFolder: async (title: string): Promise<string | null> => {
    const v = await desktop.call<unknown>('plugin:dialog|open', { options: { title, multiple: false, directory: true } });
    return typeof v === 'string' ? v : null;
  },
  readDir: async (path: string): Promise<DirEntry[]> =>
    rows(await desktop.call<unknown>('plugin:fs|read_dir', { path })).map((r) => ({ name: str(r.name), isDirectory: r.isDirectory === true, isFile: r.isFile === true, isSymlink: r.isSymlink === true })),
  readTextFile: async (path: string): Promise<string> => {
    const v = await desktop.call<unknown>('plugin:fs|read_text_file', { path });
    if (typeof v !== 'string') throw new Error('not a text file');
    return v;
  },

  chat: async (provider: string, model: string, messages: ChatMessage[], temperature: number, maxTokens: number): Promise<string> =>
    answerText(await ai.withToken<unknown>('ai_chat', { provider, model, messages, temperature, maxTokens })),
  ollamaReady: async (): Promise<boolean> => {
    try {
      const r = ((await ai.call<unknown>('ollama_status')) ?? {}) as Row;
      return r.running === true;
    } catch {
      return false;
    }
  },
  keyStatus: async (provider: string): Promise<boolean> => {
    const v = await ai.call<unknown>('ai_get_key_status', { provider });
    return v === true || (!!v && typeof v === 'object' && ((v as Row).configured === true || (v as Row).hasKey === true));
  },
  imageModels: async (provider: string): Promise<string[]> => {
    const v = await ai.call<unknown>('ai_list_image_models', { provider });
    return Array.isArray(v) ? v.map((m) => (typeof m === 'string' ? m : str((m as Row)?.id) || str((m as Row)?.name))).filter(Boolean) : [];
  },
  generateImage: async (provider: string, model: string, prompt: string, size: string): Promise<string> =>
    imageAddress(await ai.withToken<unknown>('ai_generate_image', { provider, model, prompt, size })),
};
