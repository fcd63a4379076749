import { create } from 'zustand';

export type UpdateStatus = 'idle' | 'checking' | 'up-to-date' | 'available' | 'downloading' | 'installed' | 'error';

interface UpdateState {
  status: UpdateStatus;
  availableVersion: string | null;
  releaseNotes: string | null;
  downloadProgress: number;
  error: string | null;
  modalOpen: boolean;
  androidApkUrl: string | null;
  actions: {
    setChecking(): void;
    setUpToDate(): void;
    setAvailable(version: string, notes: string | null): void;
    setAndroidAvailable(version: string, notes: string | null, apkUrl: string): void;
    setDownloading(percent: number): void;
    setInstalled(): void;
    setError(text: string): void;
    openModal(): void;
    closeModal(): void;
    reset(): void;
  };
}

const defaults = { status: 'idle' as UpdateStatus, availableVersion: null, releaseNotes: null, downloadProgress: 0, error: null, modalOpen: false, androidApkUrl: null };

export const useUpdateStore = create<UpdateState>()((set) => ({
  ...defaults,
  actions: {
    setChecking: () => set({ status: 'checking', error: null }),
    setUpToDate: () => set({ status: 'up-to-date' }),
    setAvailable: (availableVersion, releaseNotes) => set({ status: 'available', availableVersion, releaseNotes }),
    setAndroidAvailable: (availableVersion, releaseNotes, androidApkUrl) => set({ status: 'available', availableVersion, releaseNotes, androidApkUrl }),
    setDownloading: (downloadProgress) => set({ status: 'downloading', downloadProgress }),
    setInstalled: () => set({ status: 'installed', downloadProgress: 100 }),
    setError: (error) => set({ status: 'error', error }),
    openModal: () => set({ modalOpen: true }),
    closeModal: () => set({ modalOpen: false }),
    reset: () => set(defaults),
  },
}));

/** True when `candidate` is strictly newer than `running` ("v1.2.10" > "1.2.9"). */
export function isNewerVersion(candidate: string, running: string): boolean {
  const parts = (v: string) => v.replace(/^v/, '').split('.').map((p) => (/^\d+$/.test(p) ? parseInt(p, 10) : 0));
  const a = parts(candidate);
  const b = parts(running);
  for (let i = 0; i < Math.max(a.length, b.length); i++) {
    const x = a[i] ?? 0;
    const y = b[i] ?? 0;
    if (x !== y) return x > y;
  }
  return false;
}
