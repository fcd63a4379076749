// Usage analytics after user actions; one send per page and feature per 5 s.
import { activity } from './api';
import { useAuthStore } from '../shell/stores/auth';
import { useNavigationStore } from '../shell/stores/navigation';

const DEDUPE_MS = 5000;

export function createTracker() {
  const last = new Map<string, number>();
  return (page: string, feature: string) => {
    const key = `${page}|${feature}`;
    const now = Date.now();
    const prev = last.get(key);
    if (prev !== undefined && now - prev < DEDUPE_MS) return false;
    last.set(key, now);
    activity.track(page, feature).catch(() => undefined);
    return true;
  };
}

const explicit = createTracker();

export function currentPage(): string {
  const nav = useNavigationStore.getState();
  return nav.mainView ? `app:${nav.mainView}` : `scope:${nav.scope}`;
}

export function trackActivity(feature: string) {
  return explicit(currentPage(), feature);
}
