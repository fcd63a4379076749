// What the installed-server panel asks of the desktop: showing a folder.
import { invoke } from '../../shell/bridge';

export const installedApi = {
  /** Opens the folder in the system's file manager. */
  revealFolder: (path: string) => invoke<null>('plugin:opener|reveal_item_in_dir', { path }),
};
