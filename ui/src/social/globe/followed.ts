// The places the signed-in user follows, for the globes' marks and the place
// panel's follow button. A read that failed is not "none followed": what was
// read stays, `failure` says why, and it is read again once calls answer
// again. A follow or an unfollow answers the whole list, which then stands.
import { useCallback, useMemo, useState } from 'react';
import { useAuthStore } from '../../shell/stores/auth';
import { useReadAgain } from '../../shell/usePolling';
import { placesApi, type FollowedPlace } from '../api';

const NONE: FollowedPlace[] = [];

export function useFollowedPlaces(): { followed: FollowedPlace[]; setFollowed(list: FollowedPlace[]): void; failure: string | null } {
  const token = useAuthStore((s) => s.token);
  const read = useCallback((): Promise<FollowedPlace[]> => (token ? placesApi.followed() : Promise.resolve(NONE)), [token]);
  const { data, failure } = useReadAgain(read, token ?? '');
  const [changed, setChanged] = useState<{ token: string | null; list: FollowedPlace[] } | null>(null);
  const setFollowed = useCallback((list: FollowedPlace[]) => setChanged({ token, list }), [token]);
  const followed = useMemo(() => (changed && changed.token === token ? changed.list : data ?? NONE), [changed, token, data]);
  return { followed, setFollowed, failure: changed && changed.token === token ? null : failure };
}
