// The RCON section of a party admin: the installed-server panel, the console
// configuration, then the console.
import { NotYetPanel } from '../tools/common';
import type { ServerCtx } from '../tools/types';
import { Console } from './Console';
import { RconConfigPanel } from './RconConfigPanel';
import './rcon.css';

export function RconSection({ ctx }: { ctx: ServerCtx }) {
  return (
    <>
      <NotYetPanel title="Serveur installé via Qu3nzo" />
      <RconConfigPanel ctx={ctx} />
      <Console ctx={ctx} config={ctx.rconConfig} />
    </>
  );
}
