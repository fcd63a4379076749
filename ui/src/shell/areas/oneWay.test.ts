// Areas depend one way, in the one order both halves share
// (scripts/lib/area-order.txt): every run-time import between two areas,
// static or through a loader, goes from a higher area to a lower one, so no
// circle of areas of any length can form.
import { describe, expect, it } from 'vitest';
import { areaGraph } from '../../../eslint/area-graph.js';
import { frontAreaOrder, mayImport } from '../../../eslint/area-order.js';

describe('the area order', () => {
  const graph = areaGraph();

  it('ranks every folder of the front end that is an area', () => {
    expect(graph.unranked).toEqual([]);
  });

  it('has every import between areas go down the order', () => {
    expect(graph.against.map((a) => `${a.from} -> ${a.to}: ${a.imports.join(', ')}`)).toEqual([]);
  });

  it('has no pair of areas importing each other', () => {
    expect(graph.pairs.map((p) => p.areas.join(' <-> '))).toEqual([]);
  });

  it('reads the order file: the shell lowest, the page composition highest, halves apart', () => {
    const ranks = frontAreaOrder(['# a comment', 'core  shell', 'config -', '', 'social social', 'schema -', 'app app'].join('\n'));
    expect([...ranks]).toEqual([['shell', 0], ['social', 2], ['app', 4]]);
  });

  // Any circle, of two areas or more, has one step that goes up the order.
  it.each([
    ['a circle of two', [['social', 'groups'], ['groups', 'social']]],
    ['a circle of three', [['groups', 'social'], ['social', 'accounts'], ['accounts', 'groups']]],
    ['an area above the page', [['app', 'social'], ['social', 'app']]],
    ['an unknown area', [['nowhere', 'shell']]],
  ])('refuses %s', (_name, steps) => {
    const ranks = frontAreaOrder();
    expect(steps.some(([from, to]) => !mayImport(ranks, from, to))).toBe(true);
  });

  it('lets an area read its own files and lower areas', () => {
    const ranks = frontAreaOrder();
    expect([['groups', 'groups'], ['groups', 'social'], ['app', 'shell'], ['tools', 'servers']].every(([from, to]) => mayImport(ranks, from, to))).toBe(true);
  });
});
