// The one road from the screens to the back end: named commands with a JSON
// argument object, and events pushed by the back end. Everything else in the
// front end goes through `invoke` and `listen` below.
import { tr } from '../i18n/tr';
import { REFUSAL_KEYS, type RefusalKeyName } from '../../generated/markers';
import { refusalKey, refusalText } from '../refusals';

export type EventHandler = (payload: unknown) => void;

export interface Transport {
  invoke(cmd: string, args?: Record<string, unknown>): Promise<unknown>;
  listen(event: string, handler: EventHandler): () => void;
  /** Follows whether the client answers (the client's own socket only);
   *  a wrapper passes it through. */
  onState?(handler: BridgeStateHandler): () => void;
  /** Reconnects with a new launch key (the client's own socket only). */
  useKey?(key: string): void;
}

/** What the user reads when this client does not offer a command yet: never
 *  the command's internal name. */
export const notAvailableText = () => tr('errors.notAvailable', "Cette fonction n'est pas encore disponible.");

// Failures whose French label carries a technical cause (a database driver's
// or the keyring's own words), and the back end's own sentences for a lost
// database: the user reads one sentence in his language, the cause goes to
// the log.
const READABLE: { match: RegExp; key: string; french: string }[] = [
  {
    match: /pool timed out|can't connect to|lost connection to|server has gone away|connection refused|unknown (mysql|mariadb) server host|^Connexion base de données : serveur injoignable/i,
    key: 'errors.database',
    french: 'Connexion base de données : serveur injoignable, réessaie dans un instant.',
  },
  {
    match: /^Connexion base de données : le serveur n'a pas répondu à temps/,
    key: 'errors.databaseSlow',
    french: "Connexion base de données : le serveur n'a pas répondu à temps, réessaie dans un instant.",
  },
  {
    match: /^(Initialisation|Écriture|Lecture|Suppression) Keychain\s*:/,
    key: 'errors.keyring',
    french: 'Trousseau du système indisponible : réessaie dans un instant.',
  },
];
const NOT_BUILT = /^La commande \S+ n'est pas encore disponible/;
// The back end's own sentences for a database server that is down or silent.
const DATABASE_LOST = /^Connexion base de données :/;

/** A rejection of the back end: its French sentence in the interface
 *  language (../refusals), plus the notFound flag when no command carries
 *  that name. A command this client does not offer yet (unknown, or listed
 *  but not built) reads as `notAvailableText`. The back end's own words stay
 *  in `detail`. */
export class CommandFailure extends Error {
  readonly notFound: boolean;
  readonly notAvailable: boolean;
  /** The call failed because the client or its database could not be
   *  reached: the same call may succeed once they are back. */
  readonly unreachable: boolean;
  readonly detail: string;
  /** The key of the text the back end wrote the sentence from (its entry in
   *  the refusal tables); a sentence sent without one is its own text. */
  readonly key: string;
  constructor(message: string, notFound = false, unreachable = false, key?: string) {
    const notAvailable = notFound || NOT_BUILT.test(message);
    const readable = READABLE.find((r) => r.match.test(message));
    super(notAvailable ? notAvailableText() : readable ? tr(readable.key, readable.french) : refusalText(message, key));
    this.name = 'CommandFailure';
    this.notFound = notFound;
    this.notAvailable = notAvailable;
    this.unreachable = unreachable || readable?.key === 'errors.database' || readable?.key === 'errors.databaseSlow' || DATABASE_LOST.test(message);
    this.detail = message;
    this.key = key ?? refusalKey(message);
  }
}

/** True when the failure is the back end's refusal of that name (a party
 *  gone, say), told by its key rather than by its French words. */
export function isRefusal(e: unknown, name: RefusalKeyName): boolean {
  return e instanceof CommandFailure && e.key === REFUSAL_KEYS[name];
}

export function isNotFound(e: unknown): boolean {
  return e instanceof CommandFailure && e.notFound;
}

/** True when the failure only says that this client does not offer the
 *  command yet: panels then show their empty state. */
export function isNotAvailable(e: unknown): boolean {
  return e instanceof CommandFailure && e.notAvailable;
}

/** Renders any failure the way screens show it. */
export function errorText(e: unknown): string {
  // The web view's own words for a request that never reached its server.
  if (e instanceof TypeError && /failed to fetch|networkerror|load failed/i.test(e.message)) {
    return tr('errors.network', 'Réseau injoignable : vérifie ta connexion.');
  }
  if (e instanceof Error) return e.message;
  if (typeof e === 'string') return e;
  try {
    return JSON.stringify(e) ?? String(e);
  } catch {
    return String(e);
  }
}

/** The back end's own words for a failure (its French sentence, whatever
 *  the interface language), for code that tells one failure from another. */
export function sentText(e: unknown): string {
  return e instanceof CommandFailure ? e.detail : errorText(e);
}

const KEY_STORAGE = 'qu3nzo:launchKey';

/** The launch key arrives in the URL fragment; it is kept for the tab's
 *  lifetime in session storage and removed from the address bar so it is not
 *  copied around with the URL. A later fragment with a new key (the address a
 *  restarted client prints, opened in the same tab) replaces it. */
export function takeLaunchKey(): string {
  if (typeof window === 'undefined') return '';
  const fragment = new URLSearchParams(window.location.hash.replace(/^#/, ''));
  const fromUrl = fragment.get('key');
  if (fromUrl) {
    try {
      sessionStorage.setItem(KEY_STORAGE, fromUrl);
    } catch {
      /* storage refused: the key still serves this page */
    }
    fragment.delete('key');
    const rest = fragment.toString();
    const clean = window.location.pathname + window.location.search + (rest ? `#${rest}` : '');
    window.history.replaceState(window.history.state, '', clean);
    return fromUrl;
  }
  try {
    return sessionStorage.getItem(KEY_STORAGE) ?? '';
  } catch {
    return '';
  }
}

/** Whether the client answers this page: 'up' while its socket is open,
 *  'down' once it closed or could not be opened. */
export type BridgeState = 'up' | 'down';
export type BridgeStateHandler = (state: BridgeState) => void;

interface Pending {
  cmd: string;
  resolve: (v: unknown) => void;
  reject: (e: unknown) => void;
}

const RECONNECT_MIN_MS = 250;
const RECONNECT_MAX_MS = 5000;

const clientUnreachable = () => new CommandFailure(tr('errors.clientUnreachable', 'Client Qu3nzo injoignable.'), false, true);
const clientLost = () => new CommandFailure(tr('errors.clientLost', 'Connexion au client perdue.'), false, true);

/** The client's own transport: one WebSocket to /events carrying calls
 *  {id, cmd, args} and their answers {id, ok, value|error}, and events
 *  {event, payload}. Calls made while the socket opens wait for it; a socket
 *  that drops fails the calls in flight (their outcome is unknown) and
 *  reconnects by itself. Its state (up or down) is told to `onState`. */
export class SocketTransport implements Transport {
  private socket: WebSocket | null = null;
  /** The socket being opened and the promise its callers wait on. */
  private connecting: WebSocket | null = null;
  private opening: Promise<WebSocket> | null = null;
  private nextId = 1;
  private pending = new Map<number, Pending>();
  private handlers = new Map<string, Set<EventHandler>>();
  private stateHandlers = new Set<BridgeStateHandler>();
  private state: BridgeState | null = null;
  private retryMs = RECONNECT_MIN_MS;
  private retryTimer: ReturnType<typeof setTimeout> | null = null;

  constructor(private url: string) {}

  private setState(state: BridgeState) {
    if (this.state === state) return;
    this.state = state;
    for (const h of [...this.stateHandlers]) h(state);
  }

  private failPending(make: () => CommandFailure) {
    for (const [, p] of this.pending) p.reject(make());
    this.pending.clear();
  }

  private open(): Promise<WebSocket> {
    if (this.socket && this.socket.readyState === WebSocket.OPEN) return Promise.resolve(this.socket);
    if (this.opening) return this.opening;
    const ws = new WebSocket(this.url);
    this.connecting = ws;
    this.opening = new Promise<WebSocket>((resolve, reject) => {
      ws.onopen = () => {
        // A socket to an address given up meanwhile is not used.
        if (this.connecting !== ws) {
          ws.close();
          return;
        }
        this.connecting = null;
        this.opening = null;
        this.socket = ws;
        this.retryMs = RECONNECT_MIN_MS;
        this.setState('up');
        resolve(ws);
      };
      ws.onmessage = (ev) => {
        if (this.socket === ws) this.receive(String(ev.data));
      };
      ws.onclose = () => {
        const wasOpen = this.socket === ws;
        const wasOpening = this.connecting === ws;
        if (wasOpen) {
          this.socket = null;
          this.failPending(clientLost);
        }
        if (wasOpening) {
          this.connecting = null;
          this.opening = null;
        }
        // A superseded attempt's callers are told too; they may call again.
        reject(clientUnreachable());
        if (!wasOpen && !wasOpening) return;
        this.setState('down');
        // Events only arrive on an open socket: keep one open while anyone listens.
        if (this.handlers.size > 0) this.scheduleReconnect();
      };
    });
    return this.opening;
  }

  private scheduleReconnect() {
    if (this.retryTimer) return;
    const delay = this.retryMs;
    this.retryMs = Math.min(RECONNECT_MAX_MS, this.retryMs * 2);
    this.retryTimer = setTimeout(() => {
      this.retryTimer = null;
      this.open().catch(() => undefined);
    }, delay);
  }

  /** Points the transport at a new address (a new launch key): the calls in
   *  flight fail, the socket closes and the new one opens at once. */
  setUrl(url: string) {
    if (url === this.url) return;
    this.url = url;
    const old = this.socket ?? this.connecting;
    this.socket = null;
    this.connecting = null;
    this.opening = null;
    this.failPending(clientLost);
    old?.close();
    if (this.retryTimer) clearTimeout(this.retryTimer);
    this.retryTimer = null;
    this.retryMs = RECONNECT_MIN_MS;
    if (this.handlers.size > 0) this.open().catch(() => this.scheduleReconnect());
  }

  useKey(key: string) {
    this.setUrl(socketUrl(key));
  }

  /** Follows the transport's state; a known state is told at once. */
  onState(handler: BridgeStateHandler): () => void {
    this.stateHandlers.add(handler);
    if (this.state) handler(this.state);
    return () => {
      this.stateHandlers.delete(handler);
    };
  }

  private receive(text: string) {
    let msg: Record<string, unknown>;
    try {
      msg = JSON.parse(text);
    } catch {
      return;
    }
    if (typeof msg.event === 'string') {
      for (const h of [...(this.handlers.get(msg.event) ?? [])]) {
        try {
          h(msg.payload);
        } catch (e) {
          console.error('[bridge] listener', msg.event, e);
        }
      }
      return;
    }
    const id = typeof msg.id === 'number' ? msg.id : NaN;
    const p = this.pending.get(id);
    if (!p) return;
    this.pending.delete(id);
    if (msg.ok === true) {
      p.resolve(msg.value ?? null);
      return;
    }
    const key = typeof msg.key === 'string' ? msg.key : undefined;
    const failure = new CommandFailure(typeof msg.error === 'string' ? msg.error : errorText(msg.error), msg.notFound === true, false, key);
    if (failure.detail !== failure.message) console.warn(`[bridge] ${p.cmd}: ${failure.detail}`);
    p.reject(failure);
  }

  async invoke(cmd: string, args?: Record<string, unknown>): Promise<unknown> {
    const ws = await this.open();
    const id = this.nextId++;
    return new Promise((resolve, reject) => {
      this.pending.set(id, { cmd, resolve, reject });
      const message: Record<string, unknown> = { id, cmd };
      if (args !== undefined) message.args = args;
      try {
        ws.send(JSON.stringify(message));
      } catch (e) {
        this.pending.delete(id);
        reject(new CommandFailure(errorText(e)));
      }
    });
  }

  listen(event: string, handler: EventHandler): () => void {
    let set = this.handlers.get(event);
    if (!set) this.handlers.set(event, (set = new Set()));
    set.add(handler);
    this.open().catch(() => this.scheduleReconnect());
    return () => {
      const s = this.handlers.get(event);
      if (!s) return;
      s.delete(handler);
      if (s.size === 0) this.handlers.delete(event);
    };
  }
}

/** The address of the client's socket for a launch key. */
function socketUrl(key: string): string {
  const scheme = window.location.protocol === 'https:' ? 'wss' : 'ws';
  const label = currentWindowLabel();
  const windowPart = label === 'main' ? '' : `&window=${encodeURIComponent(label)}`;
  return `${scheme}://${window.location.host}/events?key=${encodeURIComponent(key)}${windowPart}`;
}

function defaultTransport(): Transport {
  return new SocketTransport(socketUrl(takeLaunchKey()));
}

let transport: Transport | null = null;

function current(): Transport {
  if (!transport) transport = defaultTransport();
  return transport;
}

/** Replaces the transport (the test double, or a probe wrapping it). */
export function setTransport(t: Transport | null) {
  transport = t;
}
export function getTransport(): Transport {
  return current();
}

/** Follows whether the client answers this page (the client's own socket);
 *  a transport without a state (the test double) never tells one. */
export function onBridgeState(handler: BridgeStateHandler): () => void {
  return current().onState?.(handler) ?? (() => undefined);
}

const keyHandlers = new Set<() => void>();

/** Hears each new launch key the page takes from its address: the client
 *  behind it has started anew and knows only the session it restored. */
export function onLaunchKey(handler: () => void): () => void {
  keyHandlers.add(handler);
  return () => {
    keyHandlers.delete(handler);
  };
}

/** Takes a new launch key as soon as the address brings one (a restarted
 *  client's address opened in the same tab changes only the fragment, so the
 *  page does not reload): the socket reopens with it at once, and
 *  `onLaunchKey` hears of it when the key differs from the one kept. */
export function watchLaunchKey(): () => void {
  if (typeof window === 'undefined') return () => undefined;
  const on = () => {
    if (!new URLSearchParams(window.location.hash.replace(/^#/, '')).get('key')) return;
    const before = keptLaunchKey();
    const key = takeLaunchKey();
    current().useKey?.(key);
    if (key !== before) for (const h of [...keyHandlers]) h();
  };
  window.addEventListener('hashchange', on);
  return () => window.removeEventListener('hashchange', on);
}

function keptLaunchKey(): string {
  try {
    return sessionStorage.getItem(KEY_STORAGE) ?? '';
  } catch {
    return '';
  }
}

/** While the page checks its session with a client that started anew, the
 *  calls made with a session wait for the check: sent at once, they would
 *  reach a client that does not hold the session yet. */
let sessionGate: Promise<void> | null = null;

/** Holds the calls made with a session until `check` settles. */
export function holdSessionCalls(check: Promise<unknown>) {
  const gate: Promise<void> = check.then(
    () => undefined,
    () => undefined,
  );
  sessionGate = gate;
  void gate.then(() => {
    if (sessionGate === gate) sessionGate = null;
  });
}

// Calls that failed because the client or its database could not be reached,
// and those who want to know once a call with a session answers again.
let outage = false;
let backCount = 0;
const backHandlers = new Set<() => void>();

/** How many times calls have answered again after an outage (see
 *  `onCallsBack`): a screen whose failure showed just after one of them can
 *  tell that it missed it. */
export function callsBackCount(): number {
  return backCount;
}

/** Told once each time a call made with a session answers again after calls
 *  failed because the client or its database could not be reached: a screen
 *  that failed for that loads again. */
export function onCallsBack(handler: () => void): () => void {
  backHandlers.add(handler);
  return () => {
    backHandlers.delete(handler);
  };
}

// Only a call sent once calls had failed tells that they answer again: the
// reload a return set off sends calls of its own, and while some of them
// answer and others still fail (a database that answers one statement and
// times out on the next), their answers would otherwise set off the next
// reload at once, without end.
function followOutage(pending: Promise<unknown>, withSession: boolean) {
  const sentInOutage = outage;
  pending.then(
    () => {
      if (!withSession || !outage || !sentInOutage) return;
      outage = false;
      backCount += 1;
      for (const h of [...backHandlers]) {
        try {
          h();
        } catch (e) {
          console.error('[bridge] calls back', e);
        }
      }
    },
    (e) => {
      if (e instanceof CommandFailure && e.unreachable) outage = true;
    },
  );
}

// The back end's refusal of a session it no longer holds: signed out in
// another tab or in the window, ended or expired.
const SESSION_REFUSED = /^Session expirée/;
const refusedHandlers = new Set<(token: string) => void>();

/** Told of the token each time the back end refuses a call made with it
 *  because it holds no such session: the page learns at its next call or
 *  poll that its session ended elsewhere. */
export function onSessionRefused(handler: (token: string) => void): () => void {
  refusedHandlers.add(handler);
  return () => {
    refusedHandlers.delete(handler);
  };
}

function followSessionRefusal(pending: Promise<unknown>, token: string) {
  pending.catch((e) => {
    if (!(e instanceof CommandFailure) || !SESSION_REFUSED.test(e.detail)) return;
    for (const h of [...refusedHandlers]) {
      try {
        h(token);
      } catch (err) {
        console.error('[bridge] session refused', err);
      }
    }
  });
}

/** The calls made with a session that have not answered yet: signing out
 *  lets them land first, so an action taken just before (a view, a message)
 *  is not refused for a session closed behind it. */
const sessionCalls = new Set<Promise<unknown>>();

export function invoke<T = unknown>(cmd: string, args?: Record<string, unknown>): Promise<T> {
  const withSession = typeof args?.token === 'string' && !!args.token;
  const gate = withSession ? sessionGate : null;
  const pending = (gate ? gate.then(() => current().invoke(cmd, args)) : current().invoke(cmd, args)) as Promise<T>;
  followOutage(pending, withSession);
  if (withSession) {
    followSessionRefusal(pending, args.token as string);
    const tracked: Promise<unknown> = pending.then(
      () => undefined,
      () => undefined,
    );
    sessionCalls.add(tracked);
    void tracked.then(() => sessionCalls.delete(tracked));
  }
  return pending;
}

/** Resolves once every call made with a session so far has answered, or
 *  after `budgetMs` when one is still running. */
export function settleSessionCalls(budgetMs: number): Promise<void> {
  if (sessionCalls.size === 0) return Promise.resolve();
  return new Promise((resolve) => {
    const timer = setTimeout(resolve, budgetMs);
    void Promise.all([...sessionCalls]).then(() => {
      clearTimeout(timer);
      resolve();
    });
  });
}

export function listen<T = unknown>(event: string, handler: (payload: T) => void): () => void {
  return current().listen(event, handler as EventHandler);
}

/** Framework-layer calls (window, dialogs, files, local SQL, system
 *  notifications…). They are commands of the desktop layer; when the back end
 *  does not offer one yet it answers notFound and the fallback applies, so a
 *  screen never breaks on a missing platform feature. */
async function platform<T>(cmd: string, args: Record<string, unknown> | undefined, fallback: T): Promise<T> {
  try {
    return (await invoke<T>(cmd, args)) ?? fallback;
  } catch (e) {
    if (isNotFound(e)) return fallback;
    throw e;
  }
}

/** The label of this page's window: the main window names none, others
 *  (the voice overlay) carry `?window=` in their address. */
export function currentWindowLabel(): string {
  if (typeof window === 'undefined') return 'main';
  return new URLSearchParams(window.location.search).get('window') || 'main';
}

const win = (command: string, value?: unknown) =>
  platform<unknown>(`plugin:window|${command}`, { label: currentWindowLabel(), ...(value === undefined ? {} : { value }) }, null);

export const framework = {
  appVersion: () => platform<string | null>('plugin:app|version', undefined, null),
  windowLabel: async () => currentWindowLabel(),
  windowMinimize: () => win('minimize'),
  windowToggleMaximize: () => win('toggle_maximize'),
  windowIsMaximized: async () => (await win('is_maximized')) === true,
  windowHide: () => win('hide'),
  windowClose: () => win('close'),
  windowIsVisible: async () => (await win('is_visible')) === true,
  /** Relabels an item of the tray menu; nothing happens without a tray. */
  trayText: (id: string, text: string) => platform<null>('plugin:menu|set_text', { id, text }, null),
  windowIsFullscreen: async () => (await win('is_fullscreen')) === true,
  windowSetFullscreen: (on: boolean) => win('set_fullscreen', on),
  windowMaximize: () => win('maximize'),
  windowUnmaximize: () => win('unmaximize'),
  setZoom: (factor: number) => platform<null>('plugin:webview|set_webview_zoom', { label: currentWindowLabel(), value: factor }, null),
  osPlatform: () => platform<string>('plugin:os|platform', undefined, 'unknown'),
  /** True or false from the native dialog; null when there is none. */
  dialogConfirm: async (message: string, options: Record<string, unknown>) => {
    const answer = await platform<unknown>('plugin:dialog|message', { message, options: { ...options, buttons: 'OkCancel' } }, null);
    return answer === null ? null : answer === true || answer === 'Ok' || answer === options.okLabel;
  },
  openUrl: (url: string) => platform<null>('plugin:opener|open_url', { url }, null),
  /** One file picked in the native dialog, or null (cancelled, or no dialog). */
  dialogOpenFile: async (title: string, filterName: string, extensions: string[]) => {
    const picked = await platform<unknown>('plugin:dialog|open', { options: { title, multiple: false, filters: [{ name: filterName, extensions }] } }, null);
    return typeof picked === 'string' ? picked : null;
  },
  /** The path picked in the native save dialog, or null (cancelled). Fails
   *  when the client runs without a window. */
  dialogSaveFile: async (title: string, defaultPath: string, filterName: string, extensions: string[]) => {
    const picked = await invoke<unknown>('plugin:dialog|save', { options: { title, defaultPath, filters: [{ name: filterName, extensions }] } });
    return typeof picked === 'string' ? picked : null;
  },
  /** Writes a text file the user picked in a dialog. */
  writeTextFile: (path: string, data: string) => invoke<null>('plugin:fs|write_text_file', { path, data }),
  /** The address under which the page may show a local file it was given. */
  localFileUrl: (path: string) => `/asset${path.split('/').map(encodeURIComponent).join('/')}?key=${encodeURIComponent(takeLaunchKey())}`,
  notificationPermission: () => platform<boolean>('plugin:notification|is_permission_granted', undefined, false),
  notificationRequest: () => platform<string>('plugin:notification|request_permission', undefined, 'denied'),
  notificationSend: (title: string, body?: string) => platform<null>('plugin:notification|notify', { options: { title, body } }, null),
  sqlSelect: <T>(query: string, values: unknown[]) => platform<T[]>('plugin:sql|select', { db: 'sqlite:quenzo.db', query, values }, []),
  sqlExecute: (query: string, values: unknown[]) => invoke<unknown>('plugin:sql|execute', { db: 'sqlite:quenzo.db', query, values }),
};
