import { setMockGate } from './bridge/calls';
import { useMockStore } from './mock';
import { useEnvStore } from './stores/env';

export function installMockGate() {
  setMockGate(() => useEnvStore.getState().env === 'preprod' && useMockStore.getState().enabled);
}
