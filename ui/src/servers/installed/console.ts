// The console configuration an install implies: saved through the back end
// (the password goes to the OS credential store), never kept with the
// install state in local storage.
import type { Preset } from '../install/types';
import { serverToolsApi } from '../tools/api';
import type { ServerCtx } from '../tools/types';
import { rconMatches, rconTargetOf, type ServerInfo } from './logic';

/** Saves the console configuration an install implies, unless it is already saved. */
export async function configureConsole(ctx: ServerCtx, preset: Preset, info: ServerInfo): Promise<boolean> {
  const target = rconTargetOf(preset, info, ctx.party.partyType === 'dedicated_local', ctx.sftpConfig?.host ?? null);
  if (!target) return false;
  const current = ctx.rconConfig ?? (await serverToolsApi.rconConfigGet(ctx.party.id).catch(() => null));
  if (rconMatches(current, target)) {
    if (current && current !== ctx.rconConfig) ctx.setRconConfig(current);
    return false;
  }
  ctx.setRconConfig(await serverToolsApi.rconConfigSet(ctx.party.id, target.game, target.host, target.port, target.password));
  return true;
}

