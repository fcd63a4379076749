import { create } from 'zustand';
import { shellApi } from '../api';

interface EnvState {
  env: 'prod' | 'preprod';
  hydrated: boolean;
  hydrate(): Promise<void>;
}

let started = false;

export const useEnvStore = create<EnvState>()((set) => ({
  env: 'prod',
  hydrated: false,
  hydrate: async () => {
    if (started) return;
    started = true;
    try {
      const answer = await shellApi.env();
      set({ env: answer === 'preprod' ? 'preprod' : 'prod', hydrated: true });
    } catch {
      set({ hydrated: true });
    }
  },
}));

export function resetEnvForTests() {
  started = false;
  useEnvStore.setState({ env: 'prod', hydrated: false });
}
