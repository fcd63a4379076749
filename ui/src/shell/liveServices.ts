// The live services of the maker's real-time host: the stream signalling
// socket and the media server beside it. When none is configured, or the one
// configured cannot be reached, the screens say so in one sentence rather
// than in the socket library's or the web view's own words.
import { tr } from './i18n/tr';
import { mediaServerBase } from './kit/config';

export const realtimeUnreachableText = () => tr('errors.realtimeUnreachable', 'Serveur temps réel injoignable : la diffusion est indisponible.');

/** The failure of a live service that could not be reached. */
export class RealtimeUnreachable extends Error {
  constructor(readonly cause?: unknown) {
    super(realtimeUnreachableText());
    this.name = 'RealtimeUnreachable';
  }
}

/** True for the web view's failure of a request that never reached its server
 *  (refused, blocked by the content policy, no route). */
export const isNetworkFailure = (e: unknown) => e instanceof TypeError && /failed to fetch|networkerror|load failed|network request failed/i.test(e.message);

/** A request to the media server at `path`; fails with `RealtimeUnreachable`
 *  when no server is configured or the request does not reach it. */
export async function liveFetch(path: string, init?: RequestInit, base = mediaServerBase()): Promise<Response> {
  if (!base) throw new RealtimeUnreachable();
  try {
    return await fetch(`${base}${path}`, init);
  } catch (e) {
    if (isNetworkFailure(e)) throw new RealtimeUnreachable(e);
    throw e;
  }
}
