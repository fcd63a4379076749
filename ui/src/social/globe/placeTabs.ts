// What the other areas show in a place's panel: the area that owns a tab
// (the competition area its quests) fills the panel's slot with the tab's
// body and registers here how the tab's items are read for its counter, both
// from its index.ts, so the panel never imports it.

/** A city or a country, as a place tab reads it. */
export type TabPlace = { type: 'city'; city: string; country: string } | { type: 'country'; country: string };

declare module '../../shell/slots' {
  interface SlotProps {
    /** The body of a tab of a place's panel, by the tab's id. */
    placeTab: { place: TabPlace };
  }
}

const readers = new Map<string, (place: TabPlace) => Promise<unknown[]>>();

/** Reads tab `id`'s items of a place with `read` (registering again replaces it). */
export function registerPlaceTabItems(id: string, read: (place: TabPlace) => Promise<unknown[]>) {
  readers.set(id, read);
}

/** Tab `id`'s items of `place`; fails while no area reads them. */
export function placeTabItems(id: string, place: TabPlace): Promise<unknown[]> {
  const read = readers.get(id);
  return read ? read(place) : Promise.reject(new Error(`No area reads the place tab ${id}`));
}
