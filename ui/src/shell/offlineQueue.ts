// Offline queue of outgoing frames: a frame that could not be handed to a
// connected link stays queued (in memory and in the account's local storage)
// and is retried on every transition to connected. Nothing is dropped on a
// failed send; frames queued by one account are never sent for another.
import { onLinkConnected, sendFrame } from './realtime';
import { accountItem, dropUnscopedCopy, onAccountSwitch } from './stores/accountScope';
import { useConnectivityStore } from './stores/connectivity';

const KEY = 'qu3nzo:outbox:v1';
interface Queued { id: string; frame: Record<string, unknown>; retryCount: number; lastError: string | null }

function load(): Queued[] {
  try {
    const v = JSON.parse(accountItem.get(KEY) ?? '[]');
    return Array.isArray(v) ? v : [];
  } catch {
    return [];
  }
}
function save(q: Queued[]) {
  accountItem.set(KEY, JSON.stringify(q));
  useConnectivityStore.getState().actions.setOutboxCount(q.length);
}

dropUnscopedCopy(KEY);
let queue: Queued[] = load();
// The queue in memory is the signed-in account's.
onAccountSwitch(() => {
  queue = load();
  useConnectivityStore.getState().actions.setOutboxCount(queue.length);
});
let flushing = false;

export function queuedFrames() {
  return queue.map((q) => ({ ...q }));
}

/** Sends now when possible, else queues; returns whether it was delivered. */
export async function sendOrQueue(frame: Record<string, unknown>): Promise<boolean> {
  if (queue.length === 0 && (await sendFrame(frame))) return true;
  queue = [...queue, { id: `${Date.now().toString(36)}-${Math.random().toString(36).slice(2, 8)}`, frame, retryCount: 0, lastError: null }];
  save(queue);
  return false;
}

export async function flushQueue(): Promise<void> {
  if (flushing) return;
  flushing = true;
  try {
    for (const item of [...queue]) {
      if (await sendFrame(item.frame)) {
        queue = queue.filter((q) => q.id !== item.id);
      } else {
        // Order matters: stop at the first frame that cannot go yet.
        queue = queue.map((q) => (q.id === item.id ? { ...q, retryCount: q.retryCount + 1, lastError: 'Lien temps réel indisponible' } : q));
        break;
      }
    }
    save(queue);
  } finally {
    flushing = false;
  }
}

export function installOfflineQueue() {
  useConnectivityStore.getState().actions.setOutboxCount(queue.length);
  return onLinkConnected(() => void flushQueue());
}

export function resetQueueForTests() {
  queue = [];
  save(queue);
}
