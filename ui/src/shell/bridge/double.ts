// Test double of the bridge: answers commands from handlers registered by a
// test and lets the test push events, recording every call.
import { CommandFailure, setTransport, type EventHandler, type Transport } from '.';

export type Handler = (args: Record<string, unknown> | undefined) => unknown;

export interface BridgeDouble extends Transport {
  calls: { cmd: string; args: Record<string, unknown> | undefined }[];
  handle(cmd: string, fn: Handler): BridgeDouble;
  fail(cmd: string, message: string): BridgeDouble;
  emit(event: string, payload: unknown): void;
  callsOf(cmd: string): (Record<string, unknown> | undefined)[];
}

export function installBridgeDouble(): BridgeDouble {
  const handlers = new Map<string, Handler>();
  const listeners = new Map<string, Set<EventHandler>>();
  const double: BridgeDouble = {
    calls: [],
    async invoke(cmd, args) {
      double.calls.push({ cmd, args });
      const h = handlers.get(cmd);
      if (!h) throw new CommandFailure(`command ${cmd} not found`, true);
      return await h(args);
    },
    listen(event, handler) {
      let s = listeners.get(event);
      if (!s) listeners.set(event, (s = new Set()));
      s.add(handler);
      return () => s!.delete(handler);
    },
    handle(cmd, fn) {
      handlers.set(cmd, fn);
      return double;
    },
    fail(cmd, message) {
      handlers.set(cmd, () => {
        throw new CommandFailure(message);
      });
      return double;
    },
    emit(event, payload) {
      for (const h of [...(listeners.get(event) ?? [])]) h(payload);
    },
    callsOf(cmd) {
      return double.calls.filter((c) => c.cmd === cmd).map((c) => c.args);
    },
  };
  setTransport(double);
  return double;
}
