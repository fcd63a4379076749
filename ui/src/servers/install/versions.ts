// The dynamic version lists of the install form: the public list of the
// chosen flavour (or container server type), newest first.
import { installConfig } from './config';

type Fetcher = typeof fetch;

async function json(url: string, fetcher: Fetcher): Promise<unknown> {
  const r = await fetcher(url);
  if (!r.ok) throw new Error(`HTTP ${r.status}`);
  return r.json();
}

const strings = (v: unknown): string[] => (Array.isArray(v) ? v.filter((x): x is string => typeof x === 'string') : []);

async function mojangReleases(fetcher: Fetcher): Promise<string[]> {
  const body = (await json(installConfig().minecraftVersionManifest, fetcher)) as { versions?: { id?: unknown; type?: unknown }[] };
  // The manifest lists the newest first.
  return (body?.versions ?? []).filter((v) => v?.type === 'release' && typeof v.id === 'string').map((v) => v.id as string);
}

async function stableGameVersions(url: string, fetcher: Fetcher): Promise<string[]> {
  const body = (await json(url, fetcher)) as { version?: unknown; stable?: unknown }[];
  return (Array.isArray(body) ? body : []).filter((v) => v?.stable === true && typeof v.version === 'string').map((v) => v.version as string);
}

/** The versions of a flavour ("paper", "PAPER", "fabric"…), newest first;
 *  the container's server type also offers "LATEST" first. */
export async function loadMcVersions(flavor: string, fetcher: Fetcher = fetch): Promise<string[]> {
  const f = flavor.trim().toLowerCase();
  const cfg = installConfig();
  let list: string[];
  if (f === 'paper' || f === 'folia') list = strings(((await json(cfg.paperProject, fetcher)) as { versions?: unknown })?.versions).reverse();
  else if (f === 'purpur') list = strings(((await json(cfg.purpurProject, fetcher)) as { versions?: unknown })?.versions).reverse();
  else if (f === 'fabric') list = await stableGameVersions(cfg.fabricGameVersions, fetcher);
  else if (f === 'quilt') list = await stableGameVersions(cfg.quiltGameVersions, fetcher);
  else list = await mojangReleases(fetcher);
  if (list.length === 0) throw new Error('liste vide');
  const isContainerType = flavor === flavor.toUpperCase() && flavor !== flavor.toLowerCase();
  return isContainerType ? ['LATEST', ...list] : list;
}
