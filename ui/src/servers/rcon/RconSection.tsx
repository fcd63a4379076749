// The RCON section of a party admin: the installed-server panel, the console
// configuration, then the console.
import { InstalledPanel } from '../installed/InstalledPanel';
import type { ServerCtx } from '../tools/types';
import { Console } from './Console';
import { RconConfigPanel } from './RconConfigPanel';
import './rcon.css';

export function RconSection({ ctx }: { ctx: ServerCtx }) {
  return (
    <>
      <InstalledPanel ctx={ctx} />
      <RconConfigPanel ctx={ctx} />
      <Console ctx={ctx} config={ctx.rconConfig} />
    </>
  );
}
