// The accounts of other services linked from a pasted address or id in the
// settings' verified links, by the area that owns the service's commands (the
// clip service's are the streaming area's): it registers its linker from its
// index.ts, so the settings never import it.
export interface LinkedAccount {
  externalId: string;
  externalUsername: string | null;
}
type Linker = (input: string) => Promise<LinkedAccount>;

const linkers = new Map<string, Linker>();

/** Links provider `provider`'s accounts with `link` (registering again replaces it). */
export function registerAccountLinker(provider: string, link: Linker) {
  linkers.set(provider, link);
}

/** Links the account `input` names at `provider`. */
export async function linkAccount(provider: string, input: string): Promise<LinkedAccount> {
  const link = linkers.get(provider);
  if (!link) throw new Error(`No linker for ${provider}`);
  return link(input);
}
