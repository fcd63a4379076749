// Every section of the settings menu is shown: this area's own, or a piece
// another area registers in the settings slot. A section nobody provides
// would read "Cette section arrive bientôt." without a word.
import { beforeAll, expect, it } from 'vitest';
import { hasSlotPiece } from '../../shell/slots';
import { OWN_SECTIONS, SETTINGS_GROUPS } from './Settings';

beforeAll(async () => {
  // The session registers every area (app/areas.ts).
  await import('../../app/areas');
}, 60_000);

it('provides every section of the settings menu', () => {
  const ids = SETTINGS_GROUPS.flatMap((g) => g.items.map(([id]) => id));
  expect(ids.filter((id) => !(id in OWN_SECTIONS) && !hasSlotPiece('settings', id))).toEqual([]);
});
