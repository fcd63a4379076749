// "Joueurs en ligne": who is on the server now, with the platform members
// among them, a filter, and kick/ban/mute for the party's admins.
import { Fragment, useEffect, useMemo, useState, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import type { SteamUserMatch } from '../../generated/social.records';
import { errorText } from '../../shell/bridge';
import { Avatar, resolveAvatarUrl, StyledUserName } from '../../shell/kit';
import { tr } from '../../shell/i18n/tr';
import { showToast } from '../../shell/toasts';
import { useProfilesStore } from '../../social';
import { serverToolsApi } from '../tools/api';
import type { ServerCtx } from '../tools/types';
import { ACTION_LABEL, actionFeedback, banMinutes, buildActionCommand, MUTE_DEFAULT_SECONDS, unsupportedText, type ActionInput, type PlayerAction } from './actions';
import { filterPlaceholder, filterPlayers, freshnessText, isSourceGame, sessionText, steamIdsToResolve, type PlayerGame, type PlayerRow } from './parse';
import type { PlayerList } from './usePlayerList';

export interface MemberCard { steamId: string; userId: string; username: string; nickname: string | null; avatarUrl: string | null; usernameStyle: string | null }

const cardOf = (r: SteamUserMatch): MemberCard | null =>
  r.steam_id ? { steamId: r.steam_id, userId: r.user_id, username: r.username, nickname: r.nickname, avatarUrl: r.avatar_url, usernameStyle: r.username_style } : null;

/** The platform members behind the listed SteamIDs, asked again only when the set changes. */
function useMemberCards(rows: readonly PlayerRow[]): Map<string, MemberCard> {
  const key = steamIdsToResolve(rows).join(',');
  const [cards, setCards] = useState<Map<string, MemberCard>>(new Map());
  useEffect(() => {
    if (!key) return;
    let live = true;
    serverToolsApi.findUsersBySteamIds(key.split(',')).then(
      (found) => {
        if (!live) return;
        const next = new Map<string, MemberCard>();
        for (const row of found) {
          const card = cardOf(row);
          if (card) next.set(card.steamId, card);
        }
        setCards(next);
      },
      () => {},
    );
    return () => { live = false; };
  }, [key]);
  return cards;
}

/** Re-renders every second so the "màj" age stays true. */
function useNow(): number {
  const [now, setNow] = useState(Date.now());
  useEffect(() => {
    const t = window.setInterval(() => setNow(Date.now()), 1000);
    return () => window.clearInterval(t);
  }, []);
  return now;
}

function askActionInput(action: PlayerAction, game: PlayerGame, name: string): ActionInput | null {
  if (action === 'mute') {
    if (!isSourceGame(game)) return {};
    const seconds = window.prompt(tr('srvPlayers.prompt.mute', 'Mute {{name}} — durée en secondes (vide = 5 min) :', { name }), '');
    return seconds === null ? null : { muteSeconds: seconds || String(MUTE_DEFAULT_SECONDS) };
  }
  const reason = window.prompt(tr('srvPlayers.prompt.reason', '{{action}} {{name}} — motif (optionnel) :', { action: ACTION_LABEL[action], name }), '');
  if (reason === null) return null;
  if (action === 'kick') return { reason };
  const answer = window.prompt(tr('srvPlayers.prompt.banMinutes', 'Durée du ban en minutes (0 = permanent, vide = permanent) :'), '');
  if (answer === null) return null;
  const minutes = banMinutes(answer);
  if (minutes === null) {
    showToast({ variant: 'warning', title: tr('srvPlayers.online.badDuration', 'Durée invalide'), description: tr('srvPlayers.online.badDurationText', 'Un nombre entier de minutes, ou vide pour un ban permanent.'), userError: true });
    return null;
  }
  return { reason, minutes };
}

export function OnlinePlayers({ ctx, game, list, details }: {
  ctx: ServerCtx;
  game: PlayerGame;
  list: PlayerList;
  /** What opens under a player's row (Minecraft and Palworld details). */
  details?: (player: PlayerRow) => ReactNode;
}) {
  const { t } = useTranslation();
  const [query, setQuery] = useState('');
  const [open, setOpen] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const now = useNow();
  const cards = useMemberCards(list.rows);
  const shown = useMemo(() => filterPlayers(list.rows, query), [list.rows, query]);

  const act = async (action: PlayerAction, player: PlayerRow) => {
    const label = ACTION_LABEL[action];
    // Ask nothing when the game has no native command for it.
    if (buildActionCommand(game, action, player, {}) === null) {
      showToast({ variant: 'warning', title: t('srvPlayers.online.unsupported', 'Action non supportée'), description: unsupportedText(action, game), userError: true });
      return;
    }
    const input = askActionInput(action, game, player.name);
    if (!input) return;
    const command = buildActionCommand(game, action, player, input)!;
    setBusy(true);
    try {
      const reply = await list.send(command);
      showToast({ variant: 'success', title: t('srvPlayers.online.sent', '{{action}} envoyé', { action: label }), description: actionFeedback(reply, command) });
      list.refresh();
    } catch (e) {
      showToast({ variant: 'danger', title: t('srvPlayers.online.failed', '{{action}} échoué', { action: label }), description: errorText(e) });
    } finally {
      setBusy(false);
    }
  };

  const idText = (p: PlayerRow) => (isSourceGame(game) ? `#${p.identifier}` : p.identifier);

  return (
    <div className="qzn-srv-panel qzn-players" data-testid="players-panel">
      <header className="qzn-players-head">
        <h5>{t('srvPlayers.online.title', 'Joueurs en ligne')}</h5>
        <span className="qzn-players-count" data-testid="players-count">{list.rows.length}</span>
        <small className="qzn-srv-muted">{t('srvPlayers.online.updated', 'màj {{age}}', { age: list.updatedAt === null ? '—' : freshnessText(now - list.updatedAt) })}</small>
        <input className="qzn-players-filter" value={query} onChange={(e) => setQuery(e.target.value)} placeholder={filterPlaceholder(game)} aria-label={t('srvPlayers.online.filterLabel', 'Filtrer les joueurs')} />
      </header>
      {list.error && <p className="qzn-players-error" role="alert" data-testid="players-error">{list.error}</p>}
      {shown.length === 0 ? (
        <p className="qzn-srv-muted" data-testid="players-empty">{list.rows.length > 0 ? t('srvPlayers.online.noMatch', 'Aucun joueur ne matche ce filtre.') : t('srvPlayers.online.none', 'Aucun joueur connecté.')}</p>
      ) : (
        <div className="qzn-players-scroll">
        <table className="qzn-players-table">
          <thead>
            <tr><th>{t('srvPlayers.online.colPlayer', 'Joueur')}</th><th>{t('srvPlayers.online.colId', 'ID')}</th><th>{t('srvPlayers.online.colSteamId', 'SteamID')}</th><th>{t('srvPlayers.online.colPing', 'Ping')}</th><th>{t('srvPlayers.online.colTime', 'Temps')}</th><th>{t('srvPlayers.online.colAddress', 'Adresse')}</th>{ctx.isAdmin && <th>{t('srvPlayers.online.colActions', 'Actions')}</th>}</tr>
          </thead>
          <tbody>
            {shown.map((p) => {
              const card = p.steamId ? cards.get(p.steamId) : undefined;
              const rowKey = `${p.identifier}|${p.name}`;
              const expanded = open === rowKey;
              return (
                <Fragment key={rowKey}>
                  <tr data-testid="player-row" data-player={p.name}>
                    <td>
                      {details && (
                        <button type="button" className="qzn-players-expand" aria-expanded={expanded} aria-label={t('srvPlayers.online.details', 'Détails de {{name}}', { name: p.name })} onClick={() => setOpen(expanded ? null : rowKey)}>
                          {expanded ? '▾' : '▸'}
                        </button>
                      )}
                      {card ? (
                        <button type="button" className="qzn-players-member" title={t('srvPlayers.online.profile', 'Voir le profil Qu3nzo : {{username}}', { username: card.username })} data-testid="player-member"
                          onClick={() => useProfilesStore.getState().actions.openModal(card.userId)}>
                          <Avatar src={resolveAvatarUrl(card.avatarUrl)} name={card.username} size="xs" />
                          <StyledUserName nickname={card.nickname} username={card.username} style={card.usernameStyle} />
                          <small className="qzn-srv-muted"><bdi>@{p.name}</bdi></small>
                        </button>
                      ) : (
                        <span className="qzn-players-name">{p.name}</span>
                      )}
                      {p.team && <small className="qzn-srv-muted"> {p.team}</small>}
                    </td>
                    <td>{idText(p)}</td>
                    <td className="qzn-players-mono">{p.steamId ?? (p.playerUid ? `UID ${p.playerUid}` : '—')}</td>
                    <td>{p.ping ?? '—'}</td>
                    <td>{sessionText(p.sessionSeconds)}</td>
                    <td className="qzn-players-mono">{p.address ?? '—'}</td>
                    {ctx.isAdmin && (
                      <td className="qzn-players-actions">
                        {(['kick', 'ban', 'mute'] as const).map((a) => (
                          <button key={a} type="button" disabled={busy} onClick={() => void act(a, p)} data-action={a}>{ACTION_LABEL[a]}</button>
                        ))}
                      </td>
                    )}
                  </tr>
                  {expanded && details && (
                    <tr className="qzn-players-details"><td colSpan={ctx.isAdmin ? 7 : 6}>{details(p)}</td></tr>
                  )}
                </Fragment>
              );
            })}
          </tbody>
        </table>
        </div>
      )}
      <footer className="qzn-srv-muted qzn-players-foot">{t('srvPlayers.online.footer', 'Party #{{id}} · {{game}} · auto-refresh 5s', { id: ctx.party.id, game })}</footer>
    </div>
  );
}
