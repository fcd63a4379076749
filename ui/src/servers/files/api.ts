// This machine's file commands for a server hosted here: the page's file
// scope admits the application's data folder, where local servers live.
import { invoke } from '../../shell/bridge';

export interface LocalDirRow { name?: unknown; isDirectory?: unknown; isFile?: unknown; isSymlink?: unknown }

export const localFilesApi = {
  readText: (path: string) => invoke<string>('plugin:fs|read_text_file', { path }),
  writeText: (path: string, data: string) => invoke<null>('plugin:fs|write_text_file', { path, data }),
  readDir: (path: string) => invoke<LocalDirRow[]>('plugin:fs|read_dir', { path }),
};
