// The games of a group in its About section: each listed game, removable by
// the group's managers, who add games from the catalogue of official game
// groups (a community group any number, a game group only its first).
import { useEffect, useMemo, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Plus, X } from 'lucide-react';
import { errorText } from '../../shell/bridge';
import { askConfirmation } from '../../shell/confirm';
import { Button, Dialog } from '../../shell/kit';
import { showToast } from '../../shell/toasts';
import { useReloadStamp } from '../../shell/usePolling';
import { usePermissionsStore } from '../../accounts';
import { groupPageApi } from '../api';
import type { GroupSummary } from '../stores/groups';
import type { GroupGame, OfficialGame } from '../../generated/groups.records';

export interface CatalogueGame { slug: string; name: string; taken: boolean }

/** At most this many catalogue games are offered at once. */
export const CATALOGUE_SHOWN = 80;

/** The catalogue games matching a search, those the group lists already marked taken. */
export function catalogueChoices(catalogue: readonly Pick<OfficialGame, 'slug' | 'display_name'>[], listed: readonly { game: string }[], query: string): CatalogueGame[] {
  const taken = new Set(listed.map((g) => g.game.toLowerCase()));
  const q = query.trim().toLowerCase();
  return catalogue
    .map((c) => ({ slug: c.slug, name: c.display_name || c.slug }))
    .filter((c) => c.slug && (!q || c.name.toLowerCase().includes(q) || c.slug.includes(q)))
    .slice(0, CATALOGUE_SHOWN)
    .map((c) => ({ ...c, taken: taken.has(c.slug) }));
}

/** Whether the user may change the group's games: its owner or an admin, or a platform admin. */
export function managesGames(role: unknown, staffRole: string | null, tier: string): boolean {
  return role === 'owner' || role === 'admin' || tier === 'owner' || staffRole === 'admin' || staffRole === 'super_admin' || staffRole === 'owner';
}

function GamePicker({ open, listed, onClose, onPick }: { open: boolean; listed: GroupGame[]; onClose: () => void; onPick: (g: CatalogueGame) => Promise<void> }) {
  const { t } = useTranslation();
  const [catalogue, setCatalogue] = useState<OfficialGame[] | null>(null);
  const [query, setQuery] = useState('');
  const [busy, setBusy] = useState(false);
  // Why the catalogue could not be read: never "no official game", and it is
  // read again once calls answer again.
  const [failure, setFailure] = useState<string | null>(null);
  const again = useReloadStamp(open && failure !== null);
  useEffect(() => {
    if (open) setQuery('');
  }, [open]);
  useEffect(() => {
    if (!open) return;
    let live = true;
    groupPageApi.officialGames().then(
      (rows) => {
        if (!live) return;
        setCatalogue(rows);
        setFailure(null);
      },
      (e: unknown) => live && setFailure(errorText(e)),
    );
    return () => {
      live = false;
    };
  }, [open, again]);
  const choices = useMemo(() => catalogueChoices(catalogue ?? [], listed, query), [catalogue, listed, query]);
  const pick = async (g: CatalogueGame) => {
    setBusy(true);
    try {
      await onPick(g);
    } finally {
      setBusy(false);
    }
  };
  return (
    <Dialog open={open} onClose={() => !busy && onClose()} title={t('aboutGames.pickerTitle', 'Ajouter un jeu')} size="sm">
      <div className="qzn-groups-form" data-testid="gp-game-picker">
        <input type="search" autoFocus placeholder={t('aboutGames.search', 'Rechercher un jeu')} aria-label={t('aboutGames.search', 'Rechercher un jeu')} value={query} onChange={(e) => setQuery(e.target.value)} />
        {failure !== null && <p className="qzn-gp-empty" role="alert" data-testid="gp-game-picker-failure">{t('kit.readFailed', 'Lecture impossible')} · {failure}</p>}
        {catalogue === null ? (
          failure === null && <p className="qzn-gp-empty">{t('aboutGames.loading', 'Chargement…')}</p>
        ) : choices.length === 0 ? (
          <p className="qzn-gp-empty">{t('aboutGames.none', 'Aucun jeu officiel')}</p>
        ) : (
          <ul className="qzn-gp-game-choices">
            {choices.map((g) => (
              <li key={g.slug}>
                <button type="button" disabled={g.taken || busy} onClick={() => pick(g)}>
                  {g.name}
                  {g.taken && <small> {t('aboutGames.taken', '· déjà ajouté')}</small>}
                </button>
              </li>
            ))}
          </ul>
        )}
      </div>
    </Dialog>
  );
}

/** `failure`: why the games could not be read; the games shown stay, and
 *  none is claimed (nor a first one offered to a game group) meanwhile. */
export function AboutGames({ group, games, gameGroup, failure = null }: { group: GroupSummary; games: GroupGame[]; gameGroup: boolean; failure?: string | null }) {
  const { t } = useTranslation();
  const staffRole = usePermissionsStore((st) => st.staffRole);
  const tier = usePermissionsStore((st) => st.tier);
  const [listed, setListed] = useState<GroupGame[]>(games);
  const [picking, setPicking] = useState(false);
  useEffect(() => setListed(games), [games]);
  const manager = managesGames(group.role, staffRole, tier);
  const reload = () => groupPageApi.gamesRead(group.id).then(setListed, () => undefined);
  const remove = async (g: GroupGame) => {
    const name = g.display_name || g.game;
    if (!(await askConfirmation(t('aboutGames.removeAsk', 'Retirer « {{name}} » du groupe ?', { name }), { title: t('aboutGames.removeTitle', 'Retirer le jeu'), kind: 'warning' }))) return;
    try {
      await groupPageApi.removeGame(group.id, Number(g.id));
      showToast({ variant: 'success', title: t('aboutGames.removed', 'Jeu retiré') });
      await reload();
    } catch (e) {
      showToast({ variant: 'danger', title: t('aboutGames.removeRefused', 'Suppression refusée'), description: errorText(e), userError: true });
    }
  };
  const add = async (g: CatalogueGame) => {
    try {
      await groupPageApi.addGame(group.id, g.slug, g.name);
      showToast({ variant: 'success', title: t('aboutGames.added', 'Jeu ajouté au groupe') });
      setPicking(false);
      await reload();
    } catch (e) {
      showToast({ variant: 'danger', title: t('aboutGames.addRefused', 'Ajout refusé'), description: errorText(e), userError: true });
    }
  };
  const canAdd = manager && (!gameGroup || (listed.length === 0 && failure === null));
  return (
    <div className="qzn-gp-games" data-testid="gp-about-games">
      {failure !== null && <span role="alert" data-testid="gp-about-games-failure">{t('kit.readFailed', 'Lecture impossible')} · {failure}</span>}
      {listed.length === 0 && failure === null && <span>—</span>}
      {listed.map((g) => (
        <span key={g.id} className="qzn-groups-badge">
          {g.display_name || g.game}
          {manager && (
            <button type="button" className="qzn-gp-game-remove" aria-label={t('aboutGames.removeLabel', 'Retirer {{name}}', { name: g.display_name || g.game })} onClick={() => remove(g)}>
              <X size={12} />
            </button>
          )}
        </span>
      ))}
      {canAdd && (
        <Button size="sm" variant="ghost" leftIcon={<Plus size={14} />} onClick={() => setPicking(true)} data-testid="gp-game-add">
          {t('aboutGames.add', 'Ajouter un jeu')}
        </Button>
      )}
      <GamePicker open={picking} listed={listed} onClose={() => setPicking(false)} onPick={add} />
    </div>
  );
}
