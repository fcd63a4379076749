// Pieces one area shows inside another area's screen (a settings section, a
// card of the feed, a tab): the owning area registers each piece from its
// index.ts under the host's slot name, with a loader, and the host screen
// shows the slot's pieces without importing their area. Areas so depend one
// way, and a piece's chunk loads the first time it shows, as a screen's does.
import { createElement, Fragment, lazy, Suspense, type ComponentType, type LazyExoticComponent, type ReactNode } from 'react';

/** What the host hands the pieces of each slot. */
export interface SlotProps {
  /** A section of the settings screen, by its id in the settings menu. */
  settings: { onOpenSection: (id: string) => void };
  /** A tab of a group's page, by its id in the page's tabs. */
  groupTab: { groupId: string; manageGuild: boolean };
  /** A block of a group's home tab, by its id in the home's blocks;
   *  `onOpen` opens the matching tab. */
  groupHomeBlock: { groupId: string; onOpen: () => void };
}
export type SlotName = keyof SlotProps;

export interface SlotPiece<N extends SlotName> {
  /** The piece's id in its slot; registering an id again replaces it. */
  id: string;
  /** Pieces show by ascending order, then in the order they were registered. */
  order?: number;
  load: () => Promise<ComponentType<SlotProps[N]>>;
}

// Each entry's props are its slot's: the slot's name keeps them apart.
type AnyComponent = ComponentType<any>;
interface Entry {
  piece: SlotPiece<SlotName>;
  loading?: Promise<AnyComponent>;
  component?: LazyExoticComponent<AnyComponent>;
}

const slots = new Map<SlotName, Entry[]>();

/** Adds `piece` to slot `name` (called from the owning area's index.ts). */
export function registerSlot<N extends SlotName>(name: N, piece: SlotPiece<N>) {
  const entries = (slots.get(name) ?? []).filter((e) => e.piece.id !== piece.id);
  entries.push({ piece: piece as unknown as SlotPiece<SlotName> });
  entries.sort((a, b) => (a.piece.order ?? 0) - (b.piece.order ?? 0));
  slots.set(name, entries);
}

const entry = (name: SlotName, id: string) => slots.get(name)?.find((e) => e.piece.id === id);
const load = (e: Entry) => (e.loading ??= e.piece.load());

/** The ids of slot `name`'s pieces, in their order. */
export const slotIds = (name: SlotName): string[] => (slots.get(name) ?? []).map((e) => e.piece.id);

/** The slots some area registered pieces in. */
export const filledSlots = (): SlotName[] => [...slots.keys()];

/** Whether slot `name` has a piece `id`. */
export const hasSlotPiece = (name: SlotName, id: string) => !!entry(name, id);

/** Starts loading every piece of slot `name`, so that showing one later does
 *  not wait for its chunk; resolves once they are loaded (or failed). */
export function preloadSlot(name: SlotName): Promise<void> {
  return Promise.all((slots.get(name) ?? []).map((e) => load(e).catch(() => undefined))).then(() => undefined);
}

function componentOf(e: Entry) {
  return (e.component ??= lazy(() => load(e).then((component) => ({ default: component }))));
}

/** A component showing piece `id` of slot `name` with its props, for a host
 *  that shows one known piece where it would show its own component. */
export function slotComponent<N extends SlotName>(name: N, id: string): ComponentType<SlotProps[N]> {
  const Piece = (props: SlotProps[N]) => createElement(Slot<N>, { name, id, props });
  Piece.displayName = `Slot(${name}:${id})`;
  return Piece;
}

/** Piece `id` of slot `name` with the host's props, or `fallback` when no
 *  area registered it; nothing shows while its chunk loads. */
export function Slot<N extends SlotName>({ name, id, props, fallback = null }: { name: N; id: string; props: SlotProps[N]; fallback?: ReactNode }) {
  const e = entry(name, id);
  if (!e) return createElement(Fragment, null, fallback);
  return createElement(Suspense, { fallback: null }, createElement(componentOf(e), props));
}

// Calls and readings one area serves another area's screens (opening a
// group, the media hub's videos): the host declares each under a name of
// `Services` (as it declares its slots' props) and the owning area registers
// it from its index.ts, so the host never imports that area.

/** What the areas serve, by name; each host adds its names. */
export interface Services {}

const services = new Map<keyof Services, unknown>();

/** Serves `name` with `service` (called from the owning area's index.ts);
 *  registering it again replaces it. */
export function registerService<N extends keyof Services>(name: N, service: Services[N]) {
  services.set(name, service);
}

/** Whether an area serves `name`. */
export const isServed = (name: keyof Services) => services.has(name);

/** What serves `name`, or undefined while no area does. */
export const service = <N extends keyof Services>(name: N) => services.get(name) as Services[N] | undefined;
