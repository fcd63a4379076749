// The two-step creation dialog: host group, kind, game, title and
// description first; visibility, capacity and server address second.
import { useEffect, useMemo, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { errorText } from '../shell/bridge';
import { tr } from '../shell/i18n/tr';
import { Button, CharacterCounter, Dialog } from '../shell/kit';
import { useAuthStore } from '../shell/stores/auth';
import { showToast } from '../shell/toasts';
import { useReloadStamp } from '../shell/usePolling';
import { trackActivity } from '../social';
import { hasGroupPermission, rolesOf, useIsPlatformAdmin, useGroupsStore } from '../groups';
import { useNavigationStore } from '../shell/stores/navigation';
import type { GroupGame } from '../generated/groups.records';
import { partiesApi, partiesReads } from './api';
import { gamePortOf } from './gamePort';
import { useSoloQueueStore } from './soloQueue';
import {
  canGoNext, capacityLimit, checkCapacity, flagsFromRow, gameOptions, isOfficialHost, kindOf, loadEstimate, OFFICIAL_HOST_ID, OFFICIAL_HOST_NAME,
  PARTY_KINDS, partyFromRow, publicAllowed, queuesOnly, settleType, TYPE_BLOCK_TEXT, typeBlock,
  type OfficialGame, type Party, type PartyFlags, type PartyType,
} from './logic';

type Row = Record<string, unknown>;

/** Enters the solo queue; the party browser then shows the wait (it is
 *  brought forward when the dialog was opened from a group) and opens the
 *  match's party once the pairing has made it. */
async function joinQueue(groupId: string, game: string, fromGroup: boolean) {
  const entry = await partiesApi.queueJoin(groupId, game);
  trackActivity('matchmaking_queue_join');
  useSoloQueueStore.getState().actions.joined(entry);
  showToast({ variant: 'success', title: tr('parties.queue.waiting', "Dans la file d'attente"), description: tr('parties.queue.hint', "La partie sera créée automatiquement à l'appariement."), durationMs: 3200 });
  if (fromGroup) useNavigationStore.getState().actions.setMainView('parties');
}

/** The host groups offered: the official one first, then the user's groups;
 *  `known` once the user's groups are read. */
function useHostGroups(open: boolean): { groups: [string, string][]; known: boolean } {
  const stored = useGroupsStore((st) => st.groups);
  const [loaded, setLoaded] = useState<[string, string][] | null>(null);
  useEffect(() => {
    if (!open || stored.length) return;
    let live = true;
    partiesApi.myGroups().then((rows) => live && setLoaded(rows.map((r): [string, string] => [r.id, r.name]).filter(([id]) => !!id)));
    return () => {
      live = false;
    };
  }, [open, stored.length]);
  const own = stored.length ? stored.map((g): [string, string] => [g.id, g.name]) : loaded ?? [];
  return { groups: [[OFFICIAL_HOST_ID, OFFICIAL_HOST_NAME], ...own.filter(([id]) => !isOfficialHost(id))], known: stored.length > 0 || loaded !== null };
}

/** The caller's `manage_guild` in a group, by cached permissions and roles, no permissive fallback. */
function useManageGuild(groupId: string, given: boolean | undefined): boolean {
  const userId = useAuthStore((st) => st.user?.id ?? null);
  const cached = useGroupsStore((st) => (groupId ? st.permissionsByGroup[groupId] : undefined));
  const members = useGroupsStore((st) => (groupId ? st.membersByGroup[groupId] : undefined));
  const staff = useIsPlatformAdmin();
  useEffect(() => {
    if (!groupId || given !== undefined || isOfficialHost(groupId) || cached !== undefined) return;
    partiesApi.groupPermissions(groupId).then((keys) => useGroupsStore.getState().actions.setPermissions(groupId, keys), () => undefined);
  }, [groupId, given, cached]);
  if (given !== undefined) return given;
  if (staff) return true;
  if (isOfficialHost(groupId)) return false;
  return hasGroupPermission(groupId, userId, cached, userId ? rolesOf(members, userId) : [], 'manage_guild', false);
}

export function CreatePartyDialog({ open, onClose, onCreated, groupId: fixedGroup, manageGuild }: {
  open: boolean; onClose: () => void; onCreated: (p: Party) => void; groupId?: string; manageGuild?: boolean;
}) {
  if (!open) return null;
  return <CreateForm onClose={onClose} onCreated={onCreated} fixedGroup={fixedGroup} manageGuild={manageGuild} />;
}

function CreateForm({ onClose, onCreated, fixedGroup, manageGuild }: { onClose: () => void; onCreated: (p: Party) => void; fixedGroup?: string; manageGuild?: boolean }) {
  const { groups: hostGroups, known } = useHostGroups(!fixedGroup);
  const [groupId, setGroupId] = useState(fixedGroup ?? '');
  // The default host is the first group that is not the official one.
  const firstOwn = hostGroups.find(([id]) => !isOfficialHost(id))?.[0];
  useEffect(() => {
    if (!groupId && !fixedGroup && known) setGroupId(firstOwn ?? OFFICIAL_HOST_ID);
  }, [groupId, fixedGroup, known, firstOwn]);
  const isAdmin = useManageGuild(groupId, fixedGroup ? manageGuild ?? false : undefined);
  const [flags, setFlags] = useState<PartyFlags | null>(null);
  const [official, setOfficial] = useState<OfficialGame[]>([]);
  const [groupGames, setGroupGames] = useState<GroupGame[]>([]);
  const [step, setStep] = useState<1 | 2>(1);
  const { t } = useTranslation();
  const [type, setType] = useState<PartyType>('community');
  const [game, setGame] = useState('');
  const [title, setTitle] = useState('');
  const [description, setDescription] = useState('');
  const [visibility, setVisibility] = useState<'group' | 'public'>('group');
  const [capacity, setCapacity] = useState('');
  const [address, setAddress] = useState('');
  const [busy, setBusy] = useState(false);

  // Why the official games or the host group's games could not be read: the
  // games offered stay, and both are read again once calls answer again.
  const [officialFailure, setOfficialFailure] = useState<string | null>(null);
  const [groupGamesFailure, setGroupGamesFailure] = useState<string | null>(null);
  const again = useReloadStamp(officialFailure !== null || groupGamesFailure !== null);
  const gamesGroup = useRef<string | null>(null);
  useEffect(() => {
    let live = true;
    partiesReads.officialGames().then(
      (rows) => {
        if (!live) return;
        setOfficial(rows.map((r) => ({ slug: r.slug.toLowerCase(), displayName: r.display_name || r.slug })));
        setOfficialFailure(null);
      },
      (e: unknown) => live && setOfficialFailure(errorText(e)),
    );
    return () => {
      live = false;
    };
  }, [again]);
  useEffect(() => {
    if (!groupId) return;
    let live = true;
    setFlags(null);
    partiesApi.flags(groupId).then((r) => live && setFlags(flagsFromRow(r)), () => undefined);
    return () => {
      live = false;
    };
  }, [groupId]);
  useEffect(() => {
    if (!groupId) return;
    let live = true;
    if (gamesGroup.current !== groupId) {
      setGroupGames([]);
      setGroupGamesFailure(null);
    }
    gamesGroup.current = groupId;
    if (!isOfficialHost(groupId)) {
      partiesReads.groupGames(groupId).then(
        (rows) => {
          if (!live) return;
          setGroupGames(rows);
          setGroupGamesFailure(null);
        },
        (e: unknown) => live && setGroupGamesFailure(errorText(e)),
      );
    }
    return () => {
      live = false;
    };
  }, [groupId, again]);
  const gamesFailure = officialFailure ?? (isOfficialHost(groupId) ? null : groupGamesFailure);
  // The kind follows the rights and the group's switches.
  useEffect(() => setType((t) => settleType(t, flags, isAdmin)), [flags, isAdmin]);

  const games = useMemo(() => gameOptions(groupId, official, groupGames), [groupId, official, groupGames]);
  useEffect(() => {
    const real = games.options.filter(([slug]) => slug);
    if (game && !games.options.some(([slug]) => slug === game)) setGame('');
    else if (!game && real.length === 1) setGame(real[0][0]);
  }, [games, game]);
  const canPublic = publicAllowed(groupId, game);
  useEffect(() => {
    if (!canPublic) setVisibility('group');
  }, [canPublic]);

  const kind = kindOf(type);
  const limit = capacityLimit(type, game);
  const next = canGoNext({ groupId, type, flags, isAdmin, title, description, game });

  const pickType = (k: PartyType) => setType(k === 'tournament' && !isAdmin ? 'community' : k);
  const blockText = (b: 'disabled' | 'adminOnly') => (b === 'disabled' ? t('parties.createDialog.blockDisabled', TYPE_BLOCK_TEXT[b]) : t('parties.createDialog.blockAdminOnly', TYPE_BLOCK_TEXT[b]));
  const kindHint = kind.hint ? t(`parties.kindInfo.${kind.type}.hint`, kind.hint) : kind.hint;

  const create = async () => {
    if (kind.needsAddress && !address.trim()) {
      showToast({ variant: 'danger', title: t('parties.createDialog.addressRequired', 'Adresse du serveur obligatoire'), userError: true });
      return;
    }
    const cap = checkCapacity(capacity, limit.max);
    if (!cap.ok) {
      showToast({ variant: 'danger', title: cap.error, userError: true });
      return;
    }
    setBusy(true);
    try {
      if (queuesOnly(type, game)) {
        await joinQueue(groupId, game, !!fixedGroup);
        onClose();
        return;
      }
      const row = await partiesApi.create({
        groupId, partyType: type, title: title.trim(), gameSlug: game || null, capacity: cap.value,
        connectionInfo: kind.needsAddress ? address.trim() : null, description: description.trim() || null, visibility,
      });
      showToast({ variant: 'success', title: t('parties.createDialog.created', 'Partie créée'), durationMs: 2200 });
      onCreated(partyFromRow(row));
      onClose();
    } catch (e) {
      // A refused join may mean an entry already waits: the browser shows it.
      if (queuesOnly(type, game)) useSoloQueueStore.getState().actions.refresh().catch(() => undefined);
      showToast({ variant: 'danger', title: t('parties.createDialog.refused', 'Création refusée'), description: errorText(e), durationMs: 3600, userError: true });
    } finally {
      setBusy(false);
    }
  };

  return (
    <Dialog open onClose={onClose} title={t('parties.create', 'Créer une partie')} size="lg">
      <div className="qzn-party-create" data-testid="party-create" data-step={step}>
        <ol className="qzn-party-steps">
          <li aria-current={step === 1 ? 'step' : undefined}>{t('parties.createDialog.stepOne', 'Type & identité')}</li>
          <li aria-current={step === 2 ? 'step' : undefined}>{t('parties.createDialog.stepTwo', 'Paramètres')}</li>
        </ol>
        {step === 1 ? (
          <>
            <label>
              {t('parties.createDialog.hostGroup', 'Groupe hôte')}
              {fixedGroup ? (
                <input value={hostGroups.find(([id]) => id === fixedGroup)?.[1] ?? useGroupsStore.getState().groups.find((g) => g.id === fixedGroup)?.name ?? fixedGroup} readOnly />
              ) : (
                <select value={groupId} onChange={(e) => setGroupId(e.target.value)} data-testid="party-create-group">
                  {hostGroups.map(([id, name]) => <option key={id} value={id}>{name}</option>)}
                </select>
              )}
            </label>
            <div className="qzn-party-kinds" role="radiogroup" aria-label={t('parties.createDialog.kindGroup', 'Type de partie')}>
              {PARTY_KINDS.map((k) => {
                const block = typeBlock(k.type, flags, isAdmin);
                return (
                  <button key={k.type} type="button" role="radio" aria-checked={type === k.type} disabled={!!block} data-kind={k.type}
                    title={block ? blockText(block) : t(`parties.kindInfo.${k.type}.description`, k.description)} className={`qzn-party-kind${type === k.type ? ' is-on' : ''}`} onClick={() => pickType(k.type)}>
                    <b>{k.icon} {t(`parties.kinds.${k.type}`, k.label)}</b>
                    <small>{block ? blockText(block) : t(`parties.kindInfo.${k.type}.description`, k.description)}</small>
                  </button>
                );
              })}
            </div>
            <label>
              {t('parties.createDialog.game', 'Jeu')}
              <select value={game} onChange={(e) => setGame(e.target.value)} data-testid="party-create-game">
                {games.options.map(([slug, label]) => <option key={slug || 'general'} value={slug}>{slug ? label : t('parties.createDialog.general', label)}</option>)}
              </select>
              {gamesFailure !== null ? <small role="alert" data-testid="party-create-games-failure">{t('kit.readFailed', 'Lecture impossible')} · {gamesFailure}</small> : games.hint && <small>{games.hint}</small>}
            </label>
            <label>
              {t('parties.createDialog.titleLabel', 'Titre')}
              <input value={title} maxLength={120} placeholder={t('parties.createDialog.titlePlaceholder', 'ex: Chill vendredi soir')} onChange={(e) => setTitle(e.target.value)} data-testid="party-create-title" />
            </label>
            <label>
              {t('parties.createDialog.description', 'Description')} <CharacterCounter value={description} max={500} />
              <textarea value={description} maxLength={500} placeholder={t('parties.createDialog.descriptionPlaceholder', "Précise les règles, l'ambiance, l'horaire…")} onChange={(e) => setDescription(e.target.value)} />
            </label>
            <footer>
              <Button variant="ghost" onClick={onClose}>{t('parties.createDialog.cancel', 'Annuler')}</Button>
              <Button disabled={!next} onClick={() => setStep(2)}>{t('parties.createDialog.next', 'Suivant')}</Button>
            </footer>
          </>
        ) : (
          <StepTwo
            kindLabel={`${kind.icon} ${t(`parties.kinds.${kind.type}`, kind.label)}`} title={title.trim()} game={game} gameLabel={games.options.find(([slug]) => slug === game)?.[1] ?? game} type={type} hint={limit.hint ?? kindHint} placeholder={limit.placeholder} max={limit.max}
            visibility={visibility} setVisibility={setVisibility} canPublic={canPublic} capacity={capacity} setCapacity={setCapacity} address={address} setAddress={setAddress}
            needsAddress={!!kind.needsAddress} busy={busy} onBack={() => setStep(1)} onCreate={create}
          />
        )}
      </div>
    </Dialog>
  );
}

function StepTwo(p: {
  kindLabel: string; title: string; game: string; gameLabel: string; type: PartyType; hint: string; placeholder: string; max: number;
  visibility: 'group' | 'public'; setVisibility: (v: 'group' | 'public') => void; canPublic: boolean;
  capacity: string; setCapacity: (v: string) => void; address: string; setAddress: (v: string) => void; needsAddress: boolean;
  busy: boolean; onBack: () => void; onCreate: () => void;
}) {
  const { t } = useTranslation();
  const local = p.type === 'dedicated_local';
  return (
    <>
      <p className="qzn-party-recap" data-testid="party-create-recap">{p.kindLabel} · <b>{p.title}</b>{p.game ? ` · ${p.gameLabel}` : ''}</p>
      <fieldset className="qzn-party-visibility">
        <legend>{t('parties.createDialog.visibility', 'Visibilité')}</legend>
        <label>
          <input type="radio" name="party-visibility" checked={p.visibility === 'group'} onChange={() => p.setVisibility('group')} />
          <b>{t('parties.row.groupOnly', 'Réservée au groupe')}</b> <small>{t('parties.createDialog.groupOnlyHint', 'Visible uniquement par les membres du groupe hôte.')}</small>
        </label>
        <label>
          <input type="radio" name="party-visibility" checked={p.visibility === 'public'} disabled={!p.canPublic} onChange={() => p.setVisibility('public')} data-testid="party-create-public" />
          <b>{t('parties.row.public', 'Publique')}</b> <small>{p.canPublic ? t('parties.createDialog.publicHint', 'Affichée dans Scope Parties et dans le groupe-jeu correspondant.') : t('parties.createDialog.publicNeedsGame', 'Choisis un jeu (≠ Général) pour activer le mode public.')}</small>
        </label>
      </fieldset>
      <label>
        {t('parties.createDialog.capacity', 'Capacité')}
        <input type="number" min={2} max={p.max} value={p.capacity} placeholder={p.placeholder} onChange={(e) => p.setCapacity(e.target.value)} data-testid="party-create-capacity" />
        {p.hint && <small>{p.hint}</small>}
      </label>
      {p.needsAddress && (
        <label>
          {local ? t('parties.createDialog.vpnAddress', 'Adresse VPN du serveur') : t('parties.createDialog.address', 'Adresse du serveur')}
          <input value={p.address} onChange={(e) => p.setAddress(e.target.value)} placeholder={'host:port'} data-testid="party-create-address" />
          <small>{local ? t('parties.createDialog.vpnAddressHint', 'Tes invités se connectent via ton IP WireGuard. Le tunnel doit être actif.') : t('parties.createDialog.addressHint', 'Adresse accessible publiquement (host:port ou IP).')}</small>
        </label>
      )}
      {local && <LocalServerHelp game={p.game} address={p.address} setAddress={p.setAddress} />}
      <footer>
        <Button variant="ghost" onClick={p.onBack}>{t('parties.createDialog.back', 'Retour')}</Button>
        <Button loading={p.busy} disabled={p.busy} onClick={p.onCreate} data-testid="party-create-submit">{t('parties.createDialog.create', 'Créer')}</Button>
      </footer>
    </>
  );
}

/** The WireGuard tunnel and the machine's capacity, read when a local server is
 *  chosen; the address proposed uses the game's usual server port. */
function LocalServerHelp({ game, address, setAddress }: { game: string; address: string; setAddress: (v: string) => void }) {
  const [tunnel, setTunnel] = useState<string | null>(null);
  const [load, setLoad] = useState<string | null>(null);
  useEffect(() => {
    let live = true;
    partiesApi.wgLocalStatus().then(
      (r) => {
        if (!live) return;
        const ip = r.interfaces.map((i) => i.ip).find(Boolean) ?? '';
        if (r.active && ip) {
          if (!address.trim()) setAddress(`${ip}:${gamePortOf(game)}`);
          setTunnel(null);
        } else setTunnel(!r.installed ? tr('parties.createDialog.noWireGuard', "WireGuard n'est pas installé sur ton PC") : tr('parties.createDialog.noTunnel', 'Aucun tunnel WireGuard actif détecté'));
      },
      (e) => live && setTunnel(tr('parties.createDialog.wgFailed', 'Détection WireGuard échouée : {{error}}', { error: errorText(e) })),
    );
    partiesApi.hostCapacity().then(
      (r) => {
        if (!live) return;
        const est = loadEstimate(r.physical_cores || 1, r.total_ram_mb);
        const range = est.low === est.high ? `${est.high}` : `${est.low}–${est.high}`;
        setLoad(est.low !== est.high
          ? tr('parties.createDialog.loadBound', 'Ton PC ({{cores}} cœurs, {{ram}} Go) tient environ {{range}} joueurs (limité par {{bound}}).', { cores: est.cores, ram: est.ramGb, range, bound: est.bound === 'la RAM' ? tr('parties.createDialog.boundRam', 'la RAM') : tr('parties.createDialog.boundCpu', 'le CPU') })
          : tr('parties.createDialog.load', 'Ton PC ({{cores}} cœurs, {{ram}} Go) tient environ {{range}} joueurs.', { cores: est.cores, ram: est.ramGb, range }));
      },
      (e) => live && setLoad(errorText(e)),
    );
    return () => {
      live = false;
    };
    // Read once, when the local server is chosen.
  }, []);
  return (
    <div className="qzn-party-local" data-testid="party-create-local">
      {tunnel && <p>{tunnel}</p>}
      {load && <p>{load}</p>}
    </div>
  );
}
