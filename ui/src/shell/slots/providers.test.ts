// Every slot piece and service a screen asks for has an area that provides
// it. A host whose provider is missing shows nothing, or its "coming soon"
// fallback, without a word; so the whole page is checked here: every area
// registered as the session registers them, then each place in the sources
// that shows a piece or reads a service looked up.
import { readdirSync, readFileSync } from 'node:fs';
import { join, relative } from 'node:path';
import { beforeAll, describe, expect, it } from 'vitest';
import { filledSlots, hasSlotPiece, isServed, type SlotName } from '.';
import type { Services } from '.';

const SRC = join(__dirname, '../..');
const TEST = /(\.test\.tsx?|(^|\/)(testing|testSupport|testSetup)\.tsx?)$/;

function sources(dir: string): string[] {
  return readdirSync(dir, { withFileTypes: true }).flatMap((e) => {
    const p = join(dir, e.name);
    if (e.isDirectory()) return sources(p);
    return /\.tsx?$/.test(e.name) && !e.name.endsWith('.d.ts') && !TEST.test(p) ? [p] : [];
  });
}

interface Use { file: string; name: string; id: string | null }

/** The pieces the sources show (`<Slot name id>`, `slotComponent(name, id)`;
 *  `id` null where it is computed) and the services they read. */
function uses() {
  const slots: Use[] = [];
  const served: Use[] = [];
  for (const file of sources(SRC)) {
    const text = readFileSync(file, 'utf8');
    const at = relative(SRC, file);
    for (const m of text.matchAll(/<Slot\s+name="([^"]+)"\s+id=(?:"([^"]+)"|\{)/g)) slots.push({ file: at, name: m[1], id: m[2] ?? null });
    for (const m of text.matchAll(/slotComponent\(\s*'([^']+)'\s*,\s*(?:'([^']+)'|[^)'])/g)) slots.push({ file: at, name: m[1], id: m[2] ?? null });
    for (const m of text.matchAll(/\bservice\(\s*'([^']+)'/g)) served.push({ file: at, name: m[1], id: null });
  }
  return { slots, served };
}

// Hosts that compute the piece's id, each with the test that checks every id
// it may ask for is its own section or a registered piece.
const COMPUTED: Record<string, string> = {
  settings: 'accounts/screens/settingsSections.test.ts',
};

beforeAll(async () => {
  // The session registers every area (app/areas.ts).
  await import('../../app/areas');
}, 60_000);

describe('slot and service providers', () => {
  const found = uses();

  it('finds the places that show pieces and read services', () => {
    expect(found.slots.length).toBeGreaterThan(10);
    expect(found.served.length).toBeGreaterThan(0);
  });

  it('has a registered piece for every piece a screen shows', () => {
    const missing = found.slots.filter((u) => u.id !== null && !hasSlotPiece(u.name as SlotName, u.id)).map((u) => `${u.file}: ${u.name}:${u.id}`);
    expect(missing).toEqual([]);
  });

  it('knows every host that computes its pieces\' ids', () => {
    const computed = [...new Set(found.slots.filter((u) => u.id === null).map((u) => u.name))].sort();
    expect(computed).toEqual(Object.keys(COMPUTED).sort());
  });

  it('serves every service a screen reads', () => {
    const missing = found.served.filter((u) => !isServed(u.name as keyof Services)).map((u) => `${u.file}: ${u.name}`);
    expect(missing).toEqual([]);
  });

  it('has no registered piece that no host shows', () => {
    const shown = new Set(found.slots.map((u) => u.name));
    expect(filledSlots().filter((n) => !shown.has(n))).toEqual([]);
  });
});
