// The broadcasts recorded in this session (in memory, newest first, at most
// 50) and their upload to the user's private library on the media server.
import { create } from 'zustand';
import { mediaServerBase } from '../../shell/kit/config';
import { realtimeUnreachableText } from '../../shell/liveServices';
import { localId } from '../studio/scene';

export type RecordingStatus = 'local' | 'uploading' | 'uploaded' | 'failed';

export interface Recording {
  id: string;
  url: string;
  blob: Blob | null;
  sizeBytes: number;
  durationMs: number;
  mimeType: string;
  game: string;
  title: string;
  description: string;
  streamerName: string;
  startedAt: number;
  status: RecordingStatus;
  remotePath: string | null;
  uploadedPct: number;
  errorReason: string | null;
}

export const MAX_RECORDINGS = 50;

interface RecordingsState {
  recordings: Recording[];
  actions: {
    add(input: Omit<Recording, 'id' | 'url' | 'sizeBytes' | 'status' | 'remotePath' | 'uploadedPct' | 'errorReason'> & { blob: Blob }): Recording;
    update(id: string, patch: Partial<Recording>): void;
    remove(id: string): void;
    reset(): void;
  };
}

const revoke = (r: Recording) => {
  try {
    URL.revokeObjectURL(r.url);
  } catch {
    /* not an object address */
  }
};

export const useRecordingsStore = create<RecordingsState>()((set, get) => ({
  recordings: [],
  actions: {
    add: (input) => {
      const rec: Recording = { ...input, id: localId('rec'), url: URL.createObjectURL(input.blob), sizeBytes: input.blob.size, status: 'local', remotePath: null, uploadedPct: 0, errorReason: null };
      const all = [rec, ...get().recordings];
      for (const dropped of all.slice(MAX_RECORDINGS)) revoke(dropped);
      set({ recordings: all.slice(0, MAX_RECORDINGS) });
      return rec;
    },
    update: (id, patch) => set({ recordings: get().recordings.map((r) => (r.id === id ? { ...r, ...patch } : r)) }),
    remove: (id) => {
      const gone = get().recordings.find((r) => r.id === id);
      if (gone) revoke(gone);
      set({ recordings: get().recordings.filter((r) => r.id !== id) });
    },
    reset: () => {
      get().recordings.forEach(revoke);
      set({ recordings: [] });
    },
  },
}));

/** The upload address of a recording. */
export function recordingUploadUrl(base: string, rec: Recording, userId: string, pseudo: string): string {
  const q = new URLSearchParams({
    userId,
    pseudo,
    mime: rec.mimeType,
    title: rec.title,
    description: rec.description,
    game: rec.game,
    durationMs: String(Math.round(rec.durationMs)),
  });
  return `${base}/api/recordings/upload?${q}`;
}

/** Sends a recording to the media server, following its progress in the
 *  list; the blob is dropped once the server has it. */
export function uploadRecording(id: string, userId: string, pseudo: string, base = mediaServerBase()): Promise<void> {
  const store = useRecordingsStore.getState().actions;
  const rec = useRecordingsStore.getState().recordings.find((r) => r.id === id);
  if (!rec?.blob) return Promise.resolve();
  store.update(id, { status: 'uploading', uploadedPct: 0, errorReason: null });
  return new Promise((resolve) => {
    const xhr = new XMLHttpRequest();
    xhr.open('POST', recordingUploadUrl(base, rec, userId, pseudo));
    xhr.setRequestHeader('Content-Type', 'application/octet-stream');
    xhr.upload.onprogress = (e) => {
      if (e.lengthComputable && e.total > 0) store.update(id, { uploadedPct: Math.floor((e.loaded / e.total) * 100) });
    };
    const failed = (reason: string) => {
      store.update(id, { status: 'failed', errorReason: reason });
      resolve();
    };
    xhr.onload = () => {
      if (xhr.status < 200 || xhr.status >= 300) return failed(`Upload échoué (HTTP ${xhr.status})`);
      let body: unknown;
      try {
        body = JSON.parse(xhr.responseText);
      } catch {
        return failed('Réponse serveur invalide');
      }
      const remotePath = body && typeof body === 'object' && typeof (body as { remotePath?: unknown }).remotePath === 'string' ? (body as { remotePath: string }).remotePath : null;
      store.update(id, { status: 'uploaded', uploadedPct: 100, remotePath, blob: null });
      resolve();
    };
    xhr.onerror = () => failed(realtimeUnreachableText());
    xhr.send(rec.blob);
  });
}
