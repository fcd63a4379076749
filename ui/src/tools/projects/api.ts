// Commands of the project editor: the local projects and their files, the
// content-charter check, and the AI calls that generate their content. The
// registry commands' arguments and replies are their records
// (generated/tools.records.ts, generated/ai.records.ts), read by their
// strict decoders.
import { AI_REPLY_DECODERS, type AiCommandTypes } from '../../generated/ai.records';
import { TOOLS_REPLY_DECODERS, type CharterResult, type EditorFunctionEntry, type EditorProjectMeta, type ToolsCommandTypes } from '../../generated/tools.records';
import { commandsOf, typedCommandsOf } from '../../shell/bridge/calls';
import type { DirEntry } from './importer';

const tools = typedCommandsOf<ToolsCommandTypes>(TOOLS_REPLY_DECODERS);
const ai = typedCommandsOf<AiCommandTypes>(AI_REPLY_DECODERS);
// The desktop layer's dialog and file reading: a folder or file the user
// picks joins what the page may read for the rest of the run.
const desktop = commandsOf<'plugin:dialog|open' | 'plugin:fs|read_dir' | 'plugin:fs|read_text_file'>();

type Row = Record<string, unknown>;
const str = (v: unknown) => (typeof v === 'string' ? v : '');

export const PROJECT_KINDS = ['web', 'image', 'pdf', 'game-mod', 'video', 'program'] as const;
export type ProjectKind = (typeof PROJECT_KINDS)[number];

export interface Project { id: string; name: string; kind: ProjectKind; createdAt: number; updatedAt: number }
export type FunctionEntry = EditorFunctionEntry;
export type CharterVerdict = CharterResult;
export interface ChatMessage { role: 'system' | 'user' | 'assistant'; content: string }

/** A stored kind as the editor reads it: the old "mc-mod" is a game mod, a
 *  missing or unknown kind a web project. */
export function readKind(v: unknown): ProjectKind {
  if (v === 'mc-mod') return 'game-mod';
  return (PROJECT_KINDS as readonly unknown[]).includes(v) ? (v as ProjectKind) : 'web';
}

/** A project as the screens read it: its kind one the editor knows. */
export function projectOf(m: EditorProjectMeta): Project {
  return { id: m.id, name: m.name, kind: readKind(m.kind), createdAt: m.created_at, updatedAt: m.updated_at };
}

/** The entries of a folder the user picked (desktop layer). */
const rows = (v: unknown): Row[] => (Array.isArray(v) ? (v as Row[]).filter((r) => r && typeof r === 'object') : []);

export const editorApi = {
  list: async (): Promise<Project[]> => (await tools.call('editor_project_list')).map(projectOf),
  create: async (name: string, kind: ProjectKind): Promise<Project> => projectOf(await tools.call('editor_project_create', { name, kind })),
  remove: (id: string) => tools.call('editor_project_delete', { id }),
  files: (id: string): Promise<string[]> => tools.call('editor_file_list', { id }),
  read: (id: string, rel: string): Promise<string> => tools.call('editor_file_read', { id, rel }),
  /** A file's text, or null when it does not read (missing, not text). */
  readOrNull: async (id: string, rel: string): Promise<string | null> => {
    try {
      return await tools.call('editor_file_read', { id, rel });
    } catch {
      return null;
    }
  },
  write: (id: string, rel: string, content: string) => tools.call('editor_file_write', { id, rel, content }),
  exportTo: (id: string, dest: string): Promise<string> => tools.call('editor_project_export', { id, dest }),
  functions: (id: string): Promise<FunctionEntry[]> => tools.call('editor_project_functions', { id }),
  guard: (user: string | null, id: string, action: 'generate' | 'save' | 'import' | 'export', content: string | null): Promise<CharterVerdict> =>
    tools.call('editor_guard_check', { user, id, action, content }),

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

  chat: (provider: string, model: string, messages: ChatMessage[], temperature: number, maxTokens: number): Promise<string> =>
    ai.withToken('ai_chat', { provider, model, messages, temperature, maxTokens }),
  ollamaReady: async (): Promise<boolean> => {
    try {
      return (await ai.call('ollama_status')).running;
    } catch {
      return false;
    }
  },
  keyStatus: (provider: string): Promise<boolean> => ai.call('ai_get_key_status', { provider }),
  imageModels: (provider: string): Promise<string[]> => ai.call('ai_list_image_models', { provider }),
  generateImage: (provider: string, model: string, prompt: string, size: string): Promise<string> =>
    ai.withToken('ai_generate_image', { provider, model, prompt, size }),
};
