// Areas depend one way: no two areas import each other both ways, statically
// or through a loader.
import { expect, it } from 'vitest';
import { areaGraph } from '../../../eslint/area-graph.js';

it('no pair of areas imports each other both ways', () => {
  expect(areaGraph().pairs.map((p) => p.areas.join(' <-> '))).toEqual([]);
});
