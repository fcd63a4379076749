// Whether a key is stored for a provider; a failed read counts as none.
import { useEffect, useState } from 'react';
import { aiApi } from '../api';

export function useKeyStatus(provider: string, free: boolean): boolean | null {
  const [has, setHas] = useState<boolean | null>(free ? true : null);
  useEffect(() => {
    if (free) {
      setHas(true);
      return;
    }
    let alive = true;
    setHas(null);
    aiApi
      .keyStatus(provider)
      .then((v) => alive && setHas(v === true))
      .catch(() => alive && setHas(false));
    return () => {
      alive = false;
    };
  }, [provider, free]);
  return has;
}
