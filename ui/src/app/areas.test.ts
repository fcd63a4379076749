import { describe, expect, it } from 'vitest';
import { AREAS, MAIN_VIEWS, SCREENS, screenComponent } from './areas';

describe('area registrations', () => {
  it('give every screen and view one owner, and every view a registered screen', () => {
    const screenNames = AREAS.flatMap((a) => Object.keys(a.screens));
    const viewIds = AREAS.flatMap((a) => Object.keys(a.views ?? {}));
    expect(new Set(screenNames).size).toBe(screenNames.length);
    expect(new Set(viewIds).size).toBe(viewIds.length);
    for (const [id, view] of Object.entries(MAIN_VIEWS)) expect(SCREENS[view.screen], id).toBeTruthy();
  });

  it('hold loaders, and the shell makes one component per screen that loads it when first shown', async () => {
    for (const [name, screen] of Object.entries(SCREENS)) expect(typeof screen.load, name).toBe('function');
    expect(screenComponent('AppsScope')).toBe(screenComponent('AppsScope'));
    expect(screenComponent('AppsScope')).not.toBe(screenComponent('Feed'));
    expect(typeof (await SCREENS.AppsScope.load())).toBe('function');
  });
});
