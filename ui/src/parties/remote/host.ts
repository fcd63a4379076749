// The host's side of remote play: each input message a guest sends is checked
// against the devices the host allowed, handed to the back end's injection at
// once (never awaited by the next message) and merged into its slot's state;
// every 100 ms the slot states and counters are published to the injection
// statistics, which the controls show.
import { create } from 'zustand';
import { errorText } from '../../shell/bridge';
import { mayInject, mergeSlot, readInputMessage, resetSilent, slotGrants, type InputMessage, type ShareDevice, type SlotGrants, type SlotState } from './logic';

export const PUBLISH_MS = 100;

export interface InjectionStats {
  okCount: number;
  errCount: number;
  /** Messages received that no allowed device of their sender covers. */
  droppedCount: number;
  lastError: string | null;
  lastAt: number | null;
  slots: SlotState[];
}

const EMPTY: InjectionStats = { okCount: 0, errCount: 0, droppedCount: 0, lastError: null, lastAt: null, slots: [] };

interface InjectionStatsState extends InjectionStats {
  actions: { reset(): void; publish(stats: InjectionStats): void };
}

/** What the host's injection did since the party screen opened (memory only). */
export const useInjectionStatsStore = create<InjectionStatsState>()((set) => ({
  ...EMPTY,
  actions: {
    reset: () => set({ ...EMPTY }),
    publish: (stats) => set({ ...stats }),
  },
}));

export interface HostInjectorOptions {
  inject(payload: InputMessage): Promise<unknown>;
  publish(stats: InjectionStats): void;
  now(): number;
}

export class HostInjector {
  private grants: SlotGrants = new Map();
  private slots = new Map<number, SlotState>();
  /** What each user holds down on this machine through injection, by slot. */
  private held = new Map<string, Map<number, { keys: Set<string>; mouseBtn: number }>>();
  private okCount = 0;
  private errCount = 0;
  private droppedCount = 0;
  private lastError: string | null = null;
  private lastAt: number | null = null;
  private dirty = false;

  constructor(private readonly o: HostInjectorOptions) {}

  /** Takes the party's devices as last read. A device blocked or moved while
   *  its owner held keys or buttons lets them go, since its owner's own
   *  releases will now be dropped. */
  setDevices(devices: readonly ShareDevice[]) {
    this.grants = slotGrants(devices);
    for (const [from, bySlot] of this.held) {
      for (const [slot, h] of bySlot) {
        if (h.keys.size && !mayInject(this.grants, from, { kind: 'kb', slot, code: '', down: false })) {
          for (const code of h.keys) this.pass({ kind: 'kb', slot, code, down: false });
          h.keys.clear();
        }
        if (h.mouseBtn && !mayInject(this.grants, from, { kind: 'ms', slot, dx: 0, dy: 0, btn: 0, wheel: null })) {
          this.pass({ kind: 'ms', slot, dx: 0, dy: 0, btn: 0, wheel: null });
          h.mouseBtn = 0;
        }
      }
    }
  }

  /** Lets go of what users no longer connected held (everyone's when
   *  `connected` is null: the voice connection itself ended), since their own
   *  releases will never come. */
  releaseAbsent(connected: ReadonlySet<string> | null) {
    for (const [from, bySlot] of this.held) {
      if (connected?.has(from)) continue;
      for (const [slot, h] of bySlot) {
        for (const code of h.keys) this.pass({ kind: 'kb', slot, code, down: false });
        if (h.mouseBtn) this.pass({ kind: 'ms', slot, dx: 0, dy: 0, btn: 0, wheel: null });
      }
      this.held.delete(from);
    }
  }

  /** One message from user `from`; answers whether it went to the injection. */
  receive(from: string, raw: unknown): boolean {
    const m = readInputMessage(raw);
    if (!m || !mayInject(this.grants, from, m)) {
      this.droppedCount += 1;
      this.dirty = true;
      return false;
    }
    this.pass(m);
    this.hold(from, m);
    this.slots.set(m.slot, mergeSlot(this.slots.get(m.slot), m, from, this.o.now()));
    this.dirty = true;
    return true;
  }

  /** The 100 ms beat: publishes when something arrived, resets silent slots,
   *  and starts the movement of the next period from zero. */
  tick() {
    const now = this.o.now();
    for (const [slot, s] of this.slots) {
      const next = resetSilent(s, now);
      if (next !== s) {
        this.slots.set(slot, next);
        this.dirty = true;
      }
    }
    if (!this.dirty) return;
    this.dirty = false;
    this.o.publish(this.snapshot());
    for (const [slot, s] of this.slots) if (s.mouseDx || s.mouseDy) this.slots.set(slot, { ...s, mouseDx: 0, mouseDy: 0 });
  }

  snapshot(): InjectionStats {
    return {
      okCount: this.okCount, errCount: this.errCount, droppedCount: this.droppedCount, lastError: this.lastError, lastAt: this.lastAt,
      slots: [...this.slots.values()].sort((a, b) => a.slot - b.slot),
    };
  }

  private pass(m: InputMessage) {
    this.o.inject(m).then(
      () => this.settled(null),
      (e: unknown) => this.settled(errorText(e) || String(e)),
    );
  }

  private hold(from: string, m: InputMessage) {
    if (m.kind === 'gp') return;
    let bySlot = this.held.get(from);
    if (!bySlot) this.held.set(from, (bySlot = new Map()));
    let h = bySlot.get(m.slot);
    if (!h) bySlot.set(m.slot, (h = { keys: new Set(), mouseBtn: 0 }));
    if (m.kind === 'ms') h.mouseBtn = m.btn;
    else if (m.down) h.keys.add(m.code);
    else h.keys.delete(m.code);
  }

  private settled(error: string | null) {
    if (error === null) this.okCount += 1;
    else {
      this.errCount += 1;
      this.lastError = error;
    }
    this.lastAt = Date.now();
    this.dirty = true;
  }
}
