// The open stream's chat as the viewer shell keeps it: the stored history
// merged with the socket's lines, deletions and chat modes, and the viewer
// list with its same-server marks. It lives as long as the shell, so no
// line is missed while another tab is shown.
import { useCallback, useEffect, useRef, useState } from 'react';
import { useAuthStore } from '../../shell/stores/auth';
import type { Listener, SignalingClient } from '../../shell/voice/signalling';
import { showToast } from '../../shell/toasts';
import { tr as t } from '../../shell/i18n/tr';
import { streamChat, streamModeration } from '../community/api';
import { lineFromEvent, lineFromRow, markDeleted, mergeHistory, mergeLines, readChatMode, readViewers, type ChatLine, type ChatMode, type Me, type StreamViewer } from './chat';

export const SAME_SERVER_POLL_MS = 20000;
export const MODERATOR_CHECK_MS = 10000;

export interface StreamChat {
  lines: ChatLine[];
  mode: ChatMode;
  viewers: StreamViewer[];
  sameServer: Set<number>;
  isModerator: boolean;
  me: Me;
  addOwn(line: ChatLine): void;
  clearLocal(): void;
  /** The user id of a pseudo among the viewers and the chat's authors. */
  findUser(name: string): number | null;
  requestViewers(): void;
}

export function useStreamChat(streamId: string | null, signaling: SignalingClient | null, streamerUserId: number | null): StreamChat {
  const user = useAuthStore((s) => s.user);
  const signedIn = useAuthStore((s) => Boolean(s.token));
  const me: Me = { userId: Number(user?.id) || null, names: [user?.nickname ?? '', user?.displayName ?? ''] };
  const meRef = useRef(me);
  meRef.current = me;
  const [lines, setLines] = useState<ChatLine[]>([]);
  const [mode, setMode] = useState<ChatMode>({ slowModeSec: 0, restriction: 'all' });
  const [viewers, setViewers] = useState<StreamViewer[]>([]);
  const [sameServer, setSameServer] = useState<Set<number>>(new Set());
  const [isModerator, setIsModerator] = useState(false);
  const authors = useRef(new Map<string, number>());

  const remember = (ls: ChatLine[]) => {
    for (const l of ls) if (l.userId !== null) authors.current.set(l.username.toLowerCase(), l.userId);
  };

  // History and socket lines for this stream only.
  useEffect(() => {
    setLines([]);
    setMode({ slowModeSec: 0, restriction: 'all' });
    setViewers([]);
    authors.current.clear();
    if (!streamId) return;
    let live = true;
    streamChat.history(streamId, null, 100).then(
      (rows) => {
        if (!live || !Array.isArray(rows)) return;
        const history = rows.map((r) => lineFromRow(r, meRef.current));
        remember(history);
        setLines((heard) => mergeHistory(history, heard));
      },
      () => undefined,
    );
    return () => {
      live = false;
    };
  }, [streamId]);

  useEffect(() => {
    if (!streamId || !signaling) return;
    const onMessage = (d: unknown) => {
      const line = lineFromEvent(d, streamId, meRef.current);
      if (!line) return;
      remember([line]);
      setLines((ls) => mergeLines(ls, [line]));
    };
    const onDeleted = (d: { streamId?: string; messageId?: string | number }) => {
      if (d?.streamId && d.streamId !== streamId) return;
      if (d?.messageId !== undefined) setLines((ls) => markDeleted(ls, String(d.messageId)));
    };
    const onMode = (d: { streamId?: string }) => {
      if (d?.streamId && d.streamId !== streamId) return;
      setMode((m) => readChatMode(d, m));
    };
    const onRejected = (d: { reason?: string; message?: string }) =>
      showToast({ variant: 'danger', title: t('streaming.viewer.chat.notSent', 'Message non envoyé'), description: String(d?.reason ?? d?.message ?? ''), userError: true });
    const onViewers = (d: { streamId?: string }) => {
      if (d?.streamId && d.streamId !== streamId) return;
      setViewers(readViewers(d));
    };
    const handlers: [string, Listener][] = [
      ['chat-message', onMessage],
      ['message-deleted', onDeleted],
      ['chat-mode-updated', onMode],
      ['chat-rejected', onRejected],
      ['viewers-list', onViewers],
    ];
    for (const [e, h] of handlers) signaling.on(e, h);
    return () => {
      for (const [e, h] of handlers) signaling.off(e, h);
    };
  }, [streamId, signaling]);

  // Whether the user is one of the streamer's active moderators, asked
  // again now and then: an invitation may be accepted while watching.
  useEffect(() => {
    setIsModerator(false);
    if (!signedIn || !streamerUserId || streamerUserId === me.userId) return;
    let live = true;
    const ask = () =>
      streamModeration.list(streamerUserId).then(
        (rows) => live && setIsModerator(Array.isArray(rows) && rows.some((r) => Number(r.user_id) === me.userId && r.status === 'active')),
        () => undefined,
      );
    void ask();
    const timer = setInterval(() => void ask(), MODERATOR_CHECK_MS);
    return () => {
      live = false;
      clearInterval(timer);
    };
  }, [signedIn, streamerUserId, me.userId]);

  // Same-server marks: at each change of the viewer list and every 20 s.
  const viewerIds = viewers.map((v) => v.userId).filter((id): id is number => id !== null);
  const idsKey = [...new Set(viewerIds)].sort((a, b) => a - b).join(',');
  useEffect(() => {
    if (!signedIn || !idsKey) {
      setSameServer(new Set());
      return;
    }
    const ids = idsKey.split(',').map(Number);
    let live = true;
    let running = false;
    const ask = () => {
      if (running) return;
      running = true;
      streamChat
        .sameServerUserIds(ids)
        .then(
          (found) => live && setSameServer(new Set((Array.isArray(found) ? found : []).map(Number))),
          () => undefined,
        )
        .finally(() => {
          running = false;
        });
    };
    ask();
    const timer = setInterval(ask, SAME_SERVER_POLL_MS);
    return () => {
      live = false;
      clearInterval(timer);
    };
  }, [signedIn, idsKey]);

  const addOwn = useCallback((line: ChatLine) => {
    remember([line]);
    setLines((ls) => mergeLines(ls, [line]));
  }, []);
  const clearLocal = useCallback(() => setLines([]), []);
  const findUser = useCallback(
    (name: string) => {
      const key = name.toLowerCase();
      const v = viewers.find((x) => x.username.toLowerCase() === key && x.userId !== null);
      return v?.userId ?? authors.current.get(key) ?? null;
    },
    [viewers],
  );
  const requestViewers = useCallback(() => {
    if (!streamId || !signaling) return;
    try {
      signaling.requestViewersList(streamId);
    } catch {
      /* not connected yet */
    }
  }, [streamId, signaling]);

  return { lines, mode, viewers, sameServer, isModerator, me, addOwn, clearLocal, findUser, requestViewers };
}
