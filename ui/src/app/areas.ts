// Every area's registration, joined once: the screens by name (their names
// form `ScreenName`, so a misspelt screen fails the compiler), the main views,
// and the real-time frame handlers and link hooks. A screen's component is
// made from its loader the first time the shell shows it (`screenComponent`).
import { lazy, type ComponentType, type LazyExoticComponent } from 'react';
import { accounts } from '../accounts';
import { ai } from '../ai';
import { competition } from '../competition';
import { games } from '../games';
import { groups } from '../groups';
import { market } from '../market';
import { parties } from '../parties';
import { servers } from '../servers';
import { social } from '../social';
import { staff } from '../staff';
import { streaming } from '../streaming';
import { tools } from '../tools';
import { registerArea } from '../shell/realtime';
import { defineArea, lazyScreen, type AreaDef, type Screen } from '../shell/areas/define';

const shell = defineArea({
  name: 'shell',
  screens: { AppsScope: lazyScreen(() => import('./screens/AppsScope'), 'AppsScope') },
});

export const AREAS = [shell, accounts, social, groups, parties, servers, streaming, competition, games, market, staff, tools, ai] as const;

type ScreensOf<A> = A extends AreaDef<infer S> ? S : never;
export type ScreenName = ScreensOf<(typeof AREAS)[number]>;
export interface MainView { title: string; screen: ScreenName }

export const SCREENS = Object.assign({}, ...AREAS.map((a) => a.screens)) as Record<ScreenName, Screen>;
export const MAIN_VIEWS = Object.assign({}, ...AREAS.map((a) => a.views ?? {})) as Record<string, MainView>;

const components = new Map<ScreenName, LazyExoticComponent<ComponentType>>();
/** The component that shows screen `name`: it loads the screen's chunk the
 *  first time it renders (suspending meanwhile) and keeps it. */
export function screenComponent(name: ScreenName): LazyExoticComponent<ComponentType> {
  let c = components.get(name);
  if (!c) {
    const screen = SCREENS[name];
    c = lazy(() => screen.load().then((component) => ({ default: component })));
    components.set(name, c);
  }
  return c;
}

let installed = false;
/** Registers every area's frame handlers and link hooks, once. */
export function installAreas() {
  if (installed) return;
  installed = true;
  for (const area of AREAS) registerArea(area.frames, area.link);
}
