// The streamer's tab of the viewer shell: who is watching, with local marks.
export interface ModTabViewer {
  /** The viewer's socket on the signalling server, when known. */
  socketId?: string;
  userId: number | string | null;
  name: string;
  role?: string;
}

export interface ModTabProps {
  viewers: ModTabViewer[];
  streamerUserId: number | string;
  streamId: string;
  /** Asks the signalling server for the viewer list again. */
  onRefresh?: () => void;
}

export function ModTab({ viewers }: ModTabProps) {
  return <section className="qzn-modtab" data-testid="mod-tab" data-count={viewers.length} />;
}
