// The game being played: read every 5 s, published as presence when it
// changes, and the official group of a game just started offered once. For
// CS2 and Rocket League, holding Tab at the end of a match captures the
// screen and reads the scoreboard through the OCR helper (Windows only).
import { useEffect } from 'react';
import { GROUPS_REPLY_DECODERS, type GroupsCommandTypes } from '../generated/groups.records';
import { SERVERS_REPLY_DECODERS, type ServersCommandTypes } from '../generated/servers.records';
import { gameName, usePresenceStore } from '../social';
import { isLive } from '../streaming/broadcast/live';
import { shellApi } from '../shell/api';
import { errorText, framework } from '../shell/bridge';
import { typedCommandsOf } from '../shell/bridge/calls';
import { sendFrame } from '../shell/realtime';
import { cs2Rows, rlRows, textRows, type OcrResult } from '../shell/scoreboard';
import { useAuthStore } from '../shell/stores/auth';
import { useGameActivityStore } from '../shell/stores/gameActivity';
import { showToast } from '../shell/toasts';

const servers = typedCommandsOf<ServersCommandTypes>(SERVERS_REPLY_DECODERS);
const groups = typedCommandsOf<GroupsCommandTypes>(GROUPS_REPLY_DECODERS);

export const DETECTION_PERIOD_MS = 5000;
export const TAB_HOLD_MS = 350;
export const CAPTURE_GAP_MS = 3000;

const publish = (presence: string, game: string | null) => void Promise.resolve(sendFrame({ type: 'presence.update', presence, game })).catch(() => undefined);

/** What follows a change of the detected game: the store, the presence and,
 *  for a game started from none, its group offered. */
export async function onGameChanged(before: string | null, slug: string | null) {
  useGameActivityStore.getState().actions.setActiveGame(slug);
  if (isLive()) publish('streaming', slug);
  else if (slug) publish('in-game', slug);
  else if (before) publish(usePresenceStore.getState().status, null);
  if (slug && !before && useAuthStore.getState().token) await offerGroup(slug).catch(() => undefined);
}

async function offerGroup(slug: string) {
  const name = gameName(slug);
  const r = await groups.withToken('group_for_game_find_or_create', { gameSlug: slug, gameDisplayName: name });
  const groupId = r.group_id;
  if (groupId === '' || r.is_member) return;
  const created = r.was_created;
  showToast({
    title: created ? `Nouveau groupe : 🎮 ${name}` : `Groupe ${name} disponible`,
    description: created ? `Groupe officiel ${name} créé sur Qu3nzo. Rejoins-le pour retrouver les autres joueurs.` : `D'autres joueurs de ${name} se retrouvent ici. Rejoins-les ?`,
    durationMs: 15000,
    action: {
      label: 'Rejoindre',
      onClick: () =>
        void groups.withToken('group_join_by_id', { groupId }).then(
          () => showToast({ variant: 'success', title: `Rejoint : 🎮 ${name}`, description: 'Bon jeu !' }),
          (e) => showToast({ variant: 'danger', title: 'Impossible de rejoindre', description: errorText(e), userError: true }),
        ),
    },
  });
}

/** The 5 s loop of the shell; a failed read keeps the previous game. */
export function useGameDetection() {
  useEffect(() => {
    let previous: string | null = null;
    let stopped = false;
    const tick = async () => {
      let slug: string | null;
      try {
        slug = (await servers.call('detect_running_game')) || null;
      } catch {
        return;
      }
      if (stopped || slug === previous) return;
      const before = previous;
      previous = slug;
      await onGameChanged(before, slug);
    };
    void tick();
    const id = setInterval(() => void tick(), DETECTION_PERIOD_MS);
    return () => {
      stopped = true;
      clearInterval(id);
    };
  }, []);
}

type OcrRunner = (imagePath: string) => Promise<OcrResult>;
let windowsRunner: OcrRunner | null = null;
/** The desktop build hands in the helper's runner (a shell sidecar). */
export const setOcrRunner = (run: OcrRunner | null) => {
  windowsRunner = run;
};

async function runOcr(imagePath: string): Promise<OcrResult> {
  try {
    if ((await framework.osPlatform()) !== 'windows') return { success: false, error: 'ocr_not_available', detail: "L'OCR scoreboard nécessite Windows (sidecar PaddleOCR)." };
    if (!windowsRunner) return { success: false, error: 'exception', detail: 'scoreboard_ocr_paddle' };
    return await windowsRunner(imagePath);
  } catch (e) {
    return { success: false, error: 'exception', detail: errorText(e) };
  }
}

let running = false;
let lastStart = -Infinity;
/** Forgets the last capture (tests start each case afresh). */
export const resetScoreboardCapture = () => {
  running = false;
  lastStart = -Infinity;
};

export async function captureScoreboard(game: 'cs2' | 'rocket-league') {
  const now = Date.now();
  if (running || now - lastStart < CAPTURE_GAP_MS) return;
  running = true;
  lastStart = now;
  const cs = game === 'cs2';
  const status = (s: 'capturing' | 'processing' | 'error') => useGameActivityStore.setState(cs ? { scoreboardCaptureStatus: s } : { rlScoreboardStatus: s });
  status('capturing');
  try {
    const imagePath = await shellApi.captureScreenshot();
    status('processing');
    const ocr = await runOcr(imagePath);
    const lines = ocr.success ? textRows(ocr.words) : [];
    const rawText = ocr.success ? ocr.debug?.textPreview ?? '' : '';
    const acts = useGameActivityStore.getState().actions;
    const rows = cs ? cs2Rows(lines) : rlRows(lines);
    if (rows.length > 0) {
      if (cs) acts.setScoreboard({ capturedAt: Date.now(), imagePath, rows: rows as ReturnType<typeof cs2Rows>, rawText });
      else acts.setRlScoreboard({ capturedAt: Date.now(), imagePath, rows: rows as ReturnType<typeof rlRows>, rawText });
      showToast({ variant: 'success', durationMs: 3000, title: cs ? 'Scoreboard CS2 capturé' : 'Scoreboard RL capturé', description: cs ? `${rows.length} ligne(s) détectée(s)` : `${rows.length} joueur(s) détecté(s)` });
    } else {
      status('error');
      showToast({ variant: 'warning', title: cs ? 'Scoreboard CS2 non détecté' : 'Scoreboard RL non détecté', description: cs ? 'Vérifie que le tableau des scores est bien visible.' : 'Maintiens Tab en fin de partie pour capturer.' });
    }
  } catch {
    status('error');
  } finally {
    running = false;
  }
}

/** Tab held 350 ms captures, a shorter tap does nothing; only while CS2 or
 *  Rocket League is running. */
export function useScoreboardCapture() {
  const game = useGameActivityStore((s) => s.activeGame);
  useEffect(() => {
    if (game !== 'cs2' && game !== 'rocket-league') return;
    let timer: ReturnType<typeof setTimeout> | null = null;
    const cancel = () => {
      if (timer) clearTimeout(timer);
      timer = null;
    };
    const down = (e: KeyboardEvent) => {
      if (e.key !== 'Tab' || e.repeat) return;
      e.preventDefault();
      cancel();
      timer = setTimeout(() => {
        timer = null;
        void captureScoreboard(game);
      }, TAB_HOLD_MS);
    };
    const up = (e: KeyboardEvent) => e.key === 'Tab' && cancel();
    window.addEventListener('keydown', down);
    window.addEventListener('keyup', up);
    return () => {
      cancel();
      window.removeEventListener('keydown', down);
      window.removeEventListener('keyup', up);
    };
  }, [game]);
}
