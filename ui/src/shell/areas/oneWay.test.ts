// Areas depend one way: the pairs that still import each other both ways
// (statically or through a loader) are listed here, so that a new pair fails
// and a pair made one-way leaves the list.
import { expect, it } from 'vitest';
import { areaGraph } from '../../../eslint/area-graph.js';

const BOTH_WAYS = [
  'accounts <-> shell',
  'groups <-> social',
  'parties <-> servers',
  'social <-> streaming',
];

it('no other pair of areas imports each other both ways', () => {
  expect(areaGraph().pairs.map((p) => p.areas.join(' <-> ')).sort()).toEqual(BOTH_WAYS);
});
