// Remote play of a screen-share party, held by the party screen for as long
// as it is open. Guests announce their keyboard, mouse and gamepads, read
// which of them the host allowed, and send their gamepads; the host reads the
// party's devices and injects what allowed guests send. Input travels over
// the voice connection of the channel the user is in: its voice host links
// the connection here with <RemotePlayLink>.
import { createContext, useCallback, useContext, useEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import { useAuthStore } from '../../shell/stores/auth';
import { useSettingsStore } from '../../shell/stores/settings';
import { isHost, type Party } from '../logic';
import { remotePlayApi } from './api';
import { HostInjector, PUBLISH_MS, useInjectionStatsStore } from './host';
import { announceKey, devicesFromRows, gamepadIdentity, mySlot, SYSTEM_DEVICE, SYSTEM_KEYBOARD, SYSTEM_MOUSE, type DeviceKind, type GamepadLike, type KeyMessage, type MouseMessage, type ShareDevice } from './logic';
import { GamepadSender, type CaptureSlots } from './senders';

export const DEVICES_MS = 4_000;
export const GAMEPAD_SCAN_MS = 2_000;

/** The part of the voice engine remote play uses. */
export interface InputLink {
  sendInputToPeer(userId: string, message: unknown): void;
  onInputMessage(listener: (from: string, message: unknown) => void): () => void;
}

export interface GuestRemotePlay {
  hostId: string;
  /** My allowed keyboard and mouse slots. */
  slots: CaptureSlots;
  /** True while a voice connection can carry input. */
  linked: boolean;
  send(message: KeyMessage | MouseMessage): void;
}

interface RemotePlayValue {
  role: 'host' | 'guest';
  attach(link: InputLink): () => void;
  /** The users the linked voice connection is connected to. */
  reportPeers(userIds: readonly string[]): void;
  guest: GuestRemotePlay | null;
}

const RemotePlayContext = createContext<RemotePlayValue | null>(null);

/** Remote play of the party shown, or null outside a screen-share party. */
export const useRemotePlay = () => useContext(RemotePlayContext);

interface Offer { kind: DeviceKind; localId: string; label: string }

/** Announces each device once per party; an announcement that fails (the
 *  party's auto-join still running, the network) is tried again later. */
export class DeviceAnnouncer {
  private done = new Set<string>();
  private wanted = new Map<string, Offer>();
  private busy = false;
  private again = false;

  constructor(private readonly announce: (d: Offer) => Promise<unknown>) {}

  want(d: Offer) {
    const key = announceKey(d.kind, d.localId);
    if (!this.done.has(key) && !this.wanted.has(key)) this.wanted.set(key, d);
  }

  /** Announces what is wanted, one at a time; a device wanted meanwhile goes in the same run. */
  async flush() {
    if (this.busy) {
      this.again = true;
      return;
    }
    this.busy = true;
    const tried = new Set<string>();
    try {
      do {
        this.again = false;
        for (const [key, d] of [...this.wanted]) {
          if (tried.has(key)) continue;
          tried.add(key);
          try {
            await this.announce(d);
            this.done.add(key);
            this.wanted.delete(key);
          } catch {
            // Tried again at the next beat.
          }
        }
      } while (this.again);
    } finally {
      this.busy = false;
    }
  }
}

const browserPads = (): readonly (GamepadLike | null)[] => {
  try {
    return (navigator.getGamepads?.() ?? []) as readonly (GamepadLike | null)[];
  } catch {
    return [];
  }
};

function useGuestRemotePlay(party: Party | null, link: InputLink | null): GuestRemotePlay | null {
  const partyId = party?.id ?? null;
  const hostId = party?.hostUserId ?? null;
  const shareGamepads = useSettingsStore((s) => s.shareGamepadEnabled);
  const [devices, setDevices] = useState<ShareDevice[]>([]);
  const devicesRef = useRef(devices);
  devicesRef.current = devices;
  const announcer = useRef<DeviceAnnouncer | null>(null);

  // The system keyboard and mouse at once, then my devices every 4 s.
  useEffect(() => {
    if (partyId === null) return;
    let live = true;
    const a = new DeviceAnnouncer((d) => remotePlayApi.announce(partyId, d.kind, d.localId, d.label));
    announcer.current = a;
    a.want({ kind: 'keyboard', localId: SYSTEM_DEVICE, label: SYSTEM_KEYBOARD });
    a.want({ kind: 'mouse', localId: SYSTEM_DEVICE, label: SYSTEM_MOUSE });
    let reading = false;
    const beat = async () => {
      await a.flush();
      if (reading || !live) return;
      reading = true;
      try {
        const rows = devicesFromRows(await remotePlayApi.myDevices(partyId));
        if (live) setDevices(rows);
      } catch {
        // The next beat reads again.
      } finally {
        reading = false;
      }
    };
    void beat();
    const timer = setInterval(() => void beat(), DEVICES_MS);
    return () => {
      live = false;
      clearInterval(timer);
      announcer.current = null;
      setDevices([]);
    };
  }, [partyId]);

  // Gamepads, when the user offers them: on connection and every 2 s.
  useEffect(() => {
    if (partyId === null || !shareGamepads) return;
    const scan = () => {
      const a = announcer.current;
      if (!a) return;
      for (const pad of browserPads()) {
        if (!pad || pad.connected === false) continue;
        const { localId, label } = gamepadIdentity(pad);
        a.want({ kind: 'gamepad', localId, label });
      }
      void a.flush();
    };
    scan();
    const timer = setInterval(scan, GAMEPAD_SCAN_MS);
    window.addEventListener('gamepadconnected', scan);
    return () => {
      clearInterval(timer);
      window.removeEventListener('gamepadconnected', scan);
    };
  }, [partyId, shareGamepads]);

  // The gamepad sender runs on animation frames while a pad of mine is allowed with a slot.
  const padGrants = devices.filter((d) => d.kind === 'gamepad' && d.status === 'allowed' && d.slot !== null).map((d) => `${d.localId}=${d.slot}`).join('\n');
  useEffect(() => {
    if (!link || !hostId || !shareGamepads || !padGrants) return;
    const sender = new GamepadSender((m) => link.sendInputToPeer(hostId, m));
    const slotOf = (pad: GamepadLike) => mySlot(devicesRef.current, 'gamepad', gamepadIdentity(pad).localId);
    let frame = 0;
    const loop = (t: number) => {
      sender.frame(t, browserPads(), slotOf);
      frame = requestAnimationFrame(loop);
    };
    frame = requestAnimationFrame(loop);
    return () => cancelAnimationFrame(frame);
  }, [link, hostId, shareGamepads, padGrants]);

  const keyboard = mySlot(devices, 'keyboard');
  const mouse = mySlot(devices, 'mouse');
  const send = useCallback((m: KeyMessage | MouseMessage) => {
    if (link && hostId) link.sendInputToPeer(hostId, m);
  }, [link, hostId]);
  return useMemo(
    () => (hostId === null ? null : { hostId, slots: { keyboard, mouse }, linked: !!link, send }),
    [hostId, keyboard, mouse, link, send],
  );
}

function useHostRemotePlay(party: Party | null, link: InputLink | null, peers: string) {
  const partyId = party?.id ?? null;
  const injector = useRef<HostInjector | null>(null);

  useEffect(() => {
    if (partyId === null) return;
    const stats = useInjectionStatsStore.getState().actions;
    stats.reset();
    const inj = new HostInjector({ inject: (p) => remotePlayApi.inject(partyId, p), publish: stats.publish, now: () => performance.now() });
    injector.current = inj;
    let live = true;
    let reading = false;
    // Plain timers, not the page-visible polls: the host plays with the window in the background.
    const read = async () => {
      if (reading) return;
      reading = true;
      try {
        const rows = devicesFromRows(await remotePlayApi.devices(partyId));
        if (live) inj.setDevices(rows);
      } catch {
        // Kept as last read; the next beat tries again.
      } finally {
        reading = false;
      }
    };
    void read();
    const poll = setInterval(() => void read(), DEVICES_MS);
    const beat = setInterval(() => inj.tick(), PUBLISH_MS);
    return () => {
      live = false;
      clearInterval(poll);
      clearInterval(beat);
      injector.current = null;
      // Nothing this party's guests pressed stays held on this machine.
      remotePlayApi.clearCache(partyId).catch(() => undefined);
    };
  }, [partyId]);

  useEffect(() => {
    if (!link || partyId === null) return;
    return link.onInputMessage((from, message) => {
      injector.current?.receive(from, message);
    });
  }, [link, partyId]);

  // A guest whose connection went away mid-press never sends his releases.
  useEffect(() => {
    injector.current?.releaseAbsent(link ? new Set(peers.split(',').filter(Boolean)) : null);
  }, [link, peers]);
}

export function RemotePlayProvider({ party, children }: { party: Party; children: ReactNode }) {
  const me = useAuthStore((s) => s.user?.id ?? null);
  const [link, setLink] = useState<InputLink | null>(null);
  const [peers, setPeers] = useState('');
  const attach = useCallback((l: InputLink) => {
    setLink(l);
    return () => setLink((cur) => (cur === l ? null : cur));
  }, []);
  const reportPeers = useCallback((ids: readonly string[]) => setPeers([...ids].sort().join(',')), []);
  const share = party.partyType === 'share' && !!me;
  const host = share && isHost(party, me);
  const guest = useGuestRemotePlay(share && !host ? party : null, link);
  useHostRemotePlay(host ? party : null, link, peers);
  const value = useMemo<RemotePlayValue | null>(() => (share ? { role: host ? 'host' : 'guest', attach, reportPeers, guest } : null), [share, host, attach, reportPeers, guest]);
  return <RemotePlayContext.Provider value={value}>{children}</RemotePlayContext.Provider>;
}

/** Lends a channel's voice connection to the party's remote play while the user is in it. */
export function RemotePlayLink({ link, active }: { link: InputLink & { peerStates?: Record<string, RTCPeerConnectionState> }; active: boolean }) {
  const remote = useRemotePlay();
  const attach = remote?.attach;
  const reportPeers = remote?.reportPeers;
  const { sendInputToPeer, onInputMessage } = link;
  useEffect(() => {
    if (!attach || !active) return;
    return attach({ sendInputToPeer, onInputMessage });
  }, [attach, active, sendInputToPeer, onInputMessage]);
  const connected = Object.entries(link.peerStates ?? {}).filter(([, state]) => state !== 'failed' && state !== 'closed').map(([id]) => id).sort().join(',');
  useEffect(() => {
    if (active) reportPeers?.(connected.split(',').filter(Boolean));
  }, [reportPeers, active, connected]);
  return null;
}
