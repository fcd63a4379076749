// The RCON section of a party admin: the installed-server panel, the console
// configuration, then the console.
import { NotYetSection } from '../tools/common';
import type { ServerCtx } from '../tools/types';

export function RconSection({ ctx }: { ctx: ServerCtx }) {
  void ctx;
  return <NotYetSection title="Serveur installé" />;
}
