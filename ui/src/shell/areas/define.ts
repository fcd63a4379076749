// What an area hands the shell through its index.ts: its screens (how to load
// each: the shell fetches a screen's chunk the first time it shows), the main
// views that open them, and what it does
// with the real-time link (frame handlers by frame type, and hooks at the
// link's start, connection and end). The shell joins every area's
// registration once (./index.ts); nothing else lists screens or frame types.
import { createElement, type ComponentType } from 'react';
import { Placeholder } from '../layout/Placeholder';

export type Frame = { type: string; [k: string]: unknown };
export type FrameHandler = (frame: Frame) => void;
/** A screen of the registry: its loader, never the component itself, so that
 *  registering an area pulls none of its screens into the page's first chunk. */
export interface Screen {
  load: () => Promise<ComponentType>;
}

export interface LinkHooks {
  /** The link starts for a session. */
  started?: () => void;
  /** The link went from any other state to connected. */
  connected?: () => void;
  /** The session's link stopped: what it fed belongs to that session. */
  stopped?: () => void;
}

export interface AreaDef<S extends string> {
  name: string;
  screens: Record<S, Screen>;
  /** Main views by id: the title of their back bar and the screen shown. */
  views?: Record<string, { title: string; screen: NoInfer<S> }>;
  frames?: Record<string, FrameHandler>;
  link?: LinkHooks;
}

/** Keeps the literal screen names of an area, so the shell's union of every
 *  screen name is checked by the compiler. */
export const defineArea = <const S extends string>(area: AreaDef<S>): AreaDef<S> => area;

/** A screen in a chunk of its own (`load` imports the chunk): its named
 *  export `name`. */
export const lazyScreen = <K extends string>(load: () => Promise<Record<K, ComponentType>>, name: K): Screen => ({
  load: () => load().then((m) => m[name]),
});

/** A screen that a later piece of work fills in. */
export const placeholderScreen = (title: string): Screen => {
  const Pending = () => createElement(Placeholder, { title });
  Pending.displayName = `Placeholder(${title})`;
  return { load: () => Promise.resolve(Pending) };
};
