// The dialogs of the group list: create a group, join by code or link,
// preview a public group, and the name-typed confirmations of the context
// menu (delete, transfer) and the staff's official game group.
import { useEffect, useState, type FormEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { errorText } from '../../shell/bridge';
import { Button, Dialog, Input, TextArea, CharacterCounter, UserText } from '../../shell/kit';
import { useAuthStore } from '../../shell/stores/auth';
import { notifySystemInvitation } from '../../shell/notify';
import { showToast } from '../../shell/toasts';
import { trackActivity, useProfilesStore } from '../../social';
import { groupsApi, type GroupCard, type GroupPreview, type PickedIcon } from '../api';
import { inviteCodeOf, iconLetters, joinScriptToken, pendingStatusOf, rowToGroup } from '../logic';
import { useGroupsStore, type GroupSummary } from '../stores/groups';
import { useGroupMetaStore, type GroupMeta } from '../stores/lists';
import { OpenOffers } from '../recruiting/RecruitmentTab';
import { formatDate } from '../../shell/i18n/time';
import { tr } from '../../shell/i18n/tr';
import { countryName } from '../../shell/i18n/countries';

const env = (import.meta.env ?? {}) as Record<string, string | undefined>;
/** The short invite address of this build ("" when none). */
export const shortInviteBase = (env.VITE_QZN_INVITE_BASE || '').trim().replace(/\/+$/, '');

/** Adds a group to the store when absent and makes it active. */
export function addAndSelect(group: GroupSummary) {
  const st = useGroupsStore.getState();
  if (!st.groups.some((g) => g.id === group.id)) st.actions.setGroups([...st.groups, group]);
  st.actions.setActiveGroup(group.id);
}

const cardToGroup = (r: GroupCard): GroupSummary => ({ ...rowToGroup({ ...r, role: 'member' }) });
const cut = (text: string, max: number) => Array.from(text).slice(0, max).join('');

// ---- create -------------------------------------------------------------

export const GROUP_TYPES = [
  ['standard', 'Standard'],
  ['gaming-crew', 'Gaming Crew'],
  ['association', 'Association'],
  ['sports-club', 'Sports Club'],
  ['streaming-team', 'Streaming Team'],
] as const;
export const COUNTRIES = [
  ['FR', 'France'], ['BE', 'Belgique'], ['CH', 'Suisse'], ['LU', 'Luxembourg'], ['MC', 'Monaco'], ['CA', 'Canada'], ['GB', 'Royaume-Uni'],
  ['US', 'États-Unis'], ['DE', 'Allemagne'], ['ES', 'Espagne'], ['IT', 'Italie'], ['PT', 'Portugal'], ['NL', 'Pays-Bas'], ['JP', 'Japon'],
] as const;
const ASSO_TYPES = [
  ['sportive', 'Sportive'], ['culturelle', 'Culturelle'], ['professionnelle', 'Professionnelle'], ['caritative', 'Caritative / humanitaire'], ['educative', 'Éducative'],
  ['loisirs', 'Loisirs'], ['cultuelle', 'Cultuelle'], ['entraide', 'Entraide'], ['environnementale', 'Environnementale'], ['autre', 'Autre'],
] as const;
type GroupType = (typeof GROUP_TYPES)[number][0];
export const isAssociationLike = (t: string) => t === 'association' || t === 'sports-club';

export interface CreateForm { type: GroupType; name: string; description: string; city: string; country: string; purpose: string; presidentEmail: string }
/** The first reason a creation form cannot be sent, or null. */
export function createFormError(f: CreateForm, signedIn: boolean): string | null {
  if (!f.name.trim()) return tr('groupDialogs.create.nameRequired', 'Le nom du groupe est obligatoire');
  if (isAssociationLike(f.type)) {
    if (!f.purpose.trim()) return tr('groupDialogs.create.purposeRequired', 'L’objet de l’association est obligatoire');
    if (!f.city.trim() || !f.country.trim()) return tr('groupDialogs.create.placeRequired', 'Ville et pays sont obligatoires pour une association');
    if (!f.presidentEmail.trim() || !f.presidentEmail.includes('@')) return tr('groupDialogs.create.presidentEmailInvalid', 'Email du président invalide');
  }
  if (!signedIn) return tr('groupDialogs.notSignedIn', 'Tu n’es pas connecté');
  return null;
}

export function CreateGroupDialog({ open, onClose }: { open: boolean; onClose: () => void }) {
  const { t } = useTranslation();
  const blank: CreateForm = { type: 'standard', name: '', description: '', city: '', country: 'FR', purpose: '', presidentEmail: '' };
  const [form, setForm] = useState<CreateForm>(blank);
  const [extra, setExtra] = useState<{ subType: string; rna: string; website: string; board: { role: string; email: string }[] }>({ subType: 'sportive', rna: '', website: '', board: [] });
  const [icon, setIcon] = useState<PickedIcon | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  useEffect(() => {
    if (!open) return;
    setForm(blank);
    setIcon(null);
    setError(null);
  }, [open]);
  const set = (k: keyof CreateForm, max: number) => (e: { target: { value: string } }) => setForm((f) => ({ ...f, [k]: cut(e.target.value, max) }));
  const asso = isAssociationLike(form.type);

  const pick = async () => {
    try {
      const picked = await groupsApi.pickIcon();
      if (picked && picked.base64) setIcon(picked);
    } catch {
      setError(t('groupDialogs.create.iconFailed', 'Impossible de charger l’icône'));
    }
  };
  const submit = async (e: FormEvent) => {
    e.preventDefault();
    const problem = createFormError(form, !!useAuthStore.getState().token);
    if (problem) return setError(problem);
    setBusy(true);
    setError(null);
    try {
      const country = COUNTRIES.some(([code]) => code === form.country) ? form.country : null;
      const card = await groupsApi.create({ name: form.name.trim(), description: form.description.trim() || null, icon, country, city: form.city.trim() || null });
      trackActivity('group_create');
      const group = { ...cardToGroup(card), ownerId: card.owner_id || null };
      if (asso) {
        const meta: GroupMeta = { subType: extra.subType, rna: extra.rna.trim() || undefined, purpose: form.purpose.trim(), presidentEmail: form.presidentEmail.trim(), website: extra.website.trim() || undefined, board: extra.board.filter((b) => b.role.trim() && b.email.trim()) };
        useGroupMetaStore.getState().setGroupMeta(group.id, meta);
      }
      addAndSelect(group);
      useGroupsStore.getState().actions.bumpRevision();
      // Quests that ask for a group in a place complete on this event.
      const profile = useProfilesStore.getState().profilesById[useAuthStore.getState().user?.id ?? ''];
      const countryLabel = COUNTRIES.find(([code]) => code === country)?.[1] ?? null;
      window.dispatchEvent(new CustomEvent('qu3nzo:quest-event', { detail: { event: 'group:created', city: form.city.trim() || profile?.city || null, country: countryLabel ?? (profile?.country || null) } }));
      showToast({ variant: 'success', title: t('groupDialogs.create.created', 'Groupe créé'), description: asso ? t('groupDialogs.create.readyAsso', '« {{name}} » est prêt — annuaire & stats Asso activés.', { name: group.name }) : t('groupDialogs.create.ready', '« {{name}} » est prêt à accueillir ta crew.', { name: group.name }) });
      onClose();
    } catch (err) {
      setError(errorText(err) || t('groupDialogs.create.failed', 'Échec de la création'));
    } finally {
      setBusy(false);
    }
  };
  const preview = icon ? `data:${icon.mime};base64,${icon.base64}` : null;
  return (
    <Dialog open={open} onClose={() => !busy && onClose()} closeOnBackdrop={!busy} title={t('groupes.createTitle', 'Créer un groupe')} description={t('groupes.createHint', 'Choisis un type pour adapter les fonctionnalités à ta communauté.')} size="lg">
      <form className="qzn-groups-form" onSubmit={submit} data-testid="group-create-form">
        <div className="qzn-groups-types" role="radiogroup" aria-label={t('groupDialogs.create.typeLabel', 'Type de groupe')}>
          {GROUP_TYPES.map(([value, label]) => (
            <button key={value} type="button" role="radio" aria-checked={form.type === value} className={form.type === value ? 'on' : ''} onClick={() => setForm((f) => ({ ...f, type: value }))}>{t(`groupDialogs.groupTypes.${value}`, label)}</button>
          ))}
        </div>
        <div className="qzn-groups-icon-row">
          <span className="qzn-group-icon qzn-group-icon-lg">{preview ? <img src={preview} alt="" /> : form.name.trim() ? iconLetters(form.name) : 'QZ'}</span>
          <div>
            <Button variant="secondary" size="sm" onClick={pick}>{t('groupDialogs.create.pickIcon', 'Choisir une icône')}</Button>
            <small>{t('groupDialogs.create.iconHint', 'PNG, JPG, WEBP ou GIF — 2 Mo max. Carré recommandé (512×512).')}</small>
          </div>
        </div>
        <Input id="group-create-name" label={t('groupDialogs.create.name', 'Nom du groupe')} value={form.name} onChange={set('name', 60)} maxLength={60} />
        <TextArea id="group-create-description" label={t('groupDialogs.create.description', 'Description')} value={form.description} onChange={set('description', 200)} maxLength={200} minRows={2} />
        <div className="qzn-groups-two">
          <Input id="group-create-city" label={t('groupDialogs.create.city', 'Ville')} value={form.city} onChange={set('city', 120)} maxLength={120} />
          <label className="qzn-field">
            <span>{t('groupDialogs.create.country', 'Pays')}</span>
            <select id="group-create-country" value={form.country} onChange={(e) => setForm((f) => ({ ...f, country: e.target.value }))}>
              {COUNTRIES.map(([code]) => <option key={code} value={code}>{countryName(code)}</option>)}
            </select>
          </label>
        </div>
        {asso && (
          <fieldset className="qzn-groups-asso">
            <legend>{t('groupDialogs.create.association', 'Association')}</legend>
            <label className="qzn-field">
              <span>{t('groupDialogs.create.assoType', 'Type d’association')}</span>
              <select value={extra.subType} onChange={(e) => setExtra((x) => ({ ...x, subType: e.target.value }))}>
                {ASSO_TYPES.map(([v, l]) => <option key={v} value={v}>{t(`groupDialogs.assoTypes.${v}`, l)}</option>)}
              </select>
            </label>
            <Input label={t('groupDialogs.create.rna', 'RNA / SIRET')} value={extra.rna} onChange={(e) => setExtra((x) => ({ ...x, rna: cut(e.target.value, 40) }))} />
            <TextArea id="group-create-purpose" label={t('groupDialogs.create.purpose', 'Objet')} value={form.purpose} onChange={set('purpose', 280)} minRows={2} />
            <CharacterCounter value={form.purpose} max={280} />
            <Input id="group-create-president" label={t('groupDialogs.create.presidentEmail', 'Email du président')} value={form.presidentEmail} onChange={set('presidentEmail', 120)} />
            <Input label={t('groupDialogs.create.website', 'Site web')} value={extra.website} onChange={(e) => setExtra((x) => ({ ...x, website: cut(e.target.value, 200) }))} />
            {extra.board.map((b, i) => (
              <div className="qzn-groups-two" key={i}>
                <Input label={t('groupDialogs.create.boardRole', 'Rôle')} value={b.role} onChange={(e) => setExtra((x) => ({ ...x, board: x.board.map((y, j) => (j === i ? { ...y, role: cut(e.target.value, 60) } : y)) }))} />
                <Input label={t('groupDialogs.create.boardEmail', 'Email')} value={b.email} onChange={(e) => setExtra((x) => ({ ...x, board: x.board.map((y, j) => (j === i ? { ...y, email: cut(e.target.value, 120) } : y)) }))} />
                <Button variant="ghost" size="sm" onClick={() => setExtra((x) => ({ ...x, board: x.board.filter((_, j) => j !== i) }))}>{t('groupDialogs.create.boardRemove', 'Retirer')}</Button>
              </div>
            ))}
            <Button variant="ghost" size="sm" onClick={() => setExtra((x) => ({ ...x, board: [...x.board, { role: '', email: '' }] }))}>{t('groupDialogs.create.boardAdd', 'Ajouter un membre du bureau')}</Button>
          </fieldset>
        )}
        {error && <p className="qzn-groups-error" role="alert">{error}</p>}
        <footer className="qzn-groups-actions">
          <Button variant="ghost" onClick={onClose} disabled={busy}>{t('common.cancel', 'Annuler')}</Button>
          <Button type="submit" loading={busy} data-testid="group-create-submit">{t('groupDialogs.create.submit', 'Créer le groupe')}</Button>
        </footer>
      </form>
    </Dialog>
  );
}

// ---- join by code ---------------------------------------------------------

export function JoinGroupDialog({ open, onClose }: { open: boolean; onClose: () => void }) {
  const { t } = useTranslation();
  const [text, setText] = useState('');
  const [website, setWebsite] = useState('');
  const [error, setError] = useState<string | null>(null);
  const [status, setStatus] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  useEffect(() => {
    if (!open) return;
    setText('');
    setWebsite('');
    setError(null);
    setStatus(null);
  }, [open]);
  const code = inviteCodeOf(text);
  const submit = async (e: FormEvent) => {
    e.preventDefault();
    setError(null);
    setStatus(null);
    if (!code) return setError(t('groupDialogs.join.pasteCode', 'Colle un code ou un lien d’invitation'));
    if (!useAuthStore.getState().token) return setError(t('groupDialogs.notSignedIn', 'Tu n’es pas connecté'));
    setBusy(true);
    try {
      const card = await groupsApi.join(code, website, joinScriptToken(code));
      trackActivity('group_join');
      const group = cardToGroup(card);
      addAndSelect(group);
      useGroupsStore.getState().actions.bumpRevision();
      showToast({ variant: 'success', title: t('groupDialogs.join.joined', 'Groupe rejoint'), description: t('groupDialogs.join.welcome', 'Bienvenue dans « {{name}} ».', { name: group.name }) });
      void notifySystemInvitation(group.name);
      onClose();
    } catch (err) {
      const message = errorText(err);
      const pending = pendingStatusOf(message);
      if (pending !== null) setStatus(pending);
      else setError(message || t('groupDialogs.join.failed', 'Échec de l’opération'));
    } finally {
      setBusy(false);
    }
  };
  return (
    <Dialog open={open} onClose={() => !busy && onClose()} closeOnBackdrop={!busy} title={t('groupes.joinTitle', 'Rejoindre un groupe')}>
      <form className="qzn-groups-form" onSubmit={submit} data-testid="group-join-form">
        <Input id="group-join-code" label={t('groupDialogs.join.codeLabel', 'Code ou lien d’invitation')} value={text} maxLength={256} onChange={(e) => setText(cut(e.target.value, 256))} autoComplete="off" />
        {code && code !== text.trim() && <small data-testid="group-join-detected">{t('groupDialogs.join.detected', 'Code détecté : {{code}}', { code })}</small>}
        <small className="qzn-groups-help">
          {t('groupDialogs.join.formats', 'Formats acceptés : un code (ABC123XY){{short}} ou tout lien finissant par /i/ABC123XY.', { short: shortInviteBase ? `, ${shortInviteBase}/i/ABC123XY` : '', interpolation: { escapeValue: false } })}
        </small>
        <label className="qzn-groups-honeypot" aria-hidden="true">
          {t('groupDialogs.join.honeypot', 'Website (laisser vide)')}
          <input name="website" tabIndex={-1} autoComplete="off" value={website} onChange={(e) => setWebsite(e.target.value)} />
        </label>
        {status && <p className="qzn-groups-status" role="status" data-testid="group-join-pending">{status}</p>}
        {error && <p className="qzn-groups-error" role="alert">{error}</p>}
        <footer className="qzn-groups-actions">
          <Button variant="ghost" onClick={onClose} disabled={busy}>{t('common.close', 'Fermer')}</Button>
          <Button type="submit" loading={busy} data-testid="group-join-submit">{t('groupDialogs.join.submit', 'Rejoindre')}</Button>
        </footer>
      </form>
    </Dialog>
  );
}

// ---- public preview -------------------------------------------------------

const TYPE_LABELS: Record<string, string> = { gaming: 'Gaming', community: 'Communauté', association: 'Association', sport: 'Sport', league: 'Ligue' };
export const groupTypeLabel = (t: string | null | undefined) => (t ? (Object.hasOwn(TYPE_LABELS, t) ? tr(`groupDialogs.types.${t}`, TYPE_LABELS[t]) : t) : tr('groupDialogs.types.community', 'Communauté'));
export const longDate = (text: string | null | undefined) => {
  return formatDate(text, { day: 'numeric', month: 'long', year: 'numeric' }) || '—';
};

export function PreviewDialog({ groupId, onClose }: { groupId: string | null; onClose: () => void }) {
  const { t } = useTranslation();
  const [data, setData] = useState<GroupPreview | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  useEffect(() => {
    setData(null);
    setError(null);
    if (!groupId) return;
    let live = true;
    groupsApi.preview(groupId).then((r) => live && setData(r), (e) => live && setError(errorText(e)));
    return () => {
      live = false;
    };
  }, [groupId]);
  const join = async () => {
    if (!groupId || !data) return;
    setBusy(true);
    try {
      await groupsApi.joinById(groupId);
      trackActivity('group_join');
      addAndSelect({ ...rowToGroup({ ...data, role: 'member' }), ownerId: null, bannerUrl: null, isOfficial: false });
      useGroupsStore.getState().actions.bumpRevision();
      showToast({ variant: 'success', title: t('groupDialogs.join.joined', 'Groupe rejoint') });
      onClose();
    } catch (e) {
      showToast({ variant: 'danger', title: t('groupDialogs.preview.joinFailed', 'Impossible de rejoindre'), description: errorText(e), userError: true });
    } finally {
      setBusy(false);
    }
  };
  const games = data?.games ?? [];
  return (
    <Dialog open={!!groupId} onClose={onClose} title={data ? data.name : t('groupDialogs.preview.title', 'Aperçu du groupe')}>
      <div className="qzn-groups-preview" data-testid="group-preview">
        {!data && !error && <p>{t('groupDialogs.preview.loading', 'Chargement…')}</p>}
        {error && <p className="qzn-groups-error">{error}</p>}
        {data && (
          <>
            <p className="qzn-groups-meta">
              {groupTypeLabel(data.group_type)}
              {data.kind === 'game' && <span className="qzn-groups-badge">{t('groupDialogs.preview.auto', 'Auto')}</span>}
              {' · '}{t('groupDialogs.preview.createdOn', 'Créé le {{date}}', { date: longDate(data.created_at) })}
            </p>
            {data.description ? <UserText as="p">{data.description}</UserText> : <p>{t('groupDialogs.preview.noDescription', 'Aucune description.')}</p>}
            <dl className="qzn-groups-counts">
              <div><dt>{t('groupDialogs.preview.members', 'Membres')}</dt><dd>{data.member_count}</dd></div>
              <div><dt>{t('groupDialogs.preview.channels', 'Channels')}</dt><dd>{data.channels_count}</dd></div>
              <div><dt>{t('groupDialogs.preview.active7d', 'Actifs 7j')}</dt><dd>{data.recent_members_7d}</dd></div>
            </dl>
            {games.length > 0 && <p className="qzn-groups-tags">{games.map((g) => <span key={g.game} className="qzn-groups-badge">{g.display_name || g.game}</span>)}</p>}
            {!data.is_member && groupId && <OpenOffers groupId={groupId} />}
            <p className="qzn-groups-note">{t('groupDialogs.preview.privateNote', 'Les channels, les messages et la liste des membres restent privés jusqu’à ce que tu rejoignes le groupe.')}</p>
            <footer className="qzn-groups-actions">
              {data.is_member ? <span data-testid="group-preview-member">{t('groupDialogs.preview.alreadyMember', 'Déjà membre ✓')}</span> : <Button onClick={join} loading={busy} data-testid="group-preview-join">{t('groupDialogs.join.submit', 'Rejoindre')}</Button>}
            </footer>
          </>
        )}
      </div>
    </Dialog>
  );
}

// ---- typed confirmations -------------------------------------------------------

/** A dialog asking for one text, with a confirmation step when given. */
export function AskTextDialog({ open, title, label, initial = '', okLabel, onSubmit, onClose, maxLength = 120 }: {
  open: boolean; title: string; label: string; initial?: string; okLabel: string; maxLength?: number;
  onSubmit: (value: string) => Promise<void> | void; onClose: () => void;
}) {
  const { t } = useTranslation();
  const [value, setValue] = useState(initial);
  const [busy, setBusy] = useState(false);
  useEffect(() => {
    if (open) setValue(initial);
  }, [open, initial]);
  const submit = async (e: FormEvent) => {
    e.preventDefault();
    setBusy(true);
    try {
      await onSubmit(value);
    } finally {
      setBusy(false);
    }
  };
  return (
    <Dialog open={open} onClose={() => !busy && onClose()} closeOnBackdrop={!busy} title={title} size="sm">
      <form className="qzn-groups-form" onSubmit={submit} data-testid="group-ask-form">
        <Input id="group-ask-input" label={label} value={value} maxLength={maxLength} onChange={(e) => setValue(e.target.value)} autoComplete="off" />
        <footer className="qzn-groups-actions">
          <Button variant="ghost" onClick={onClose} disabled={busy}>{t('common.cancel', 'Annuler')}</Button>
          <Button type="submit" variant="danger" loading={busy} data-testid="group-ask-submit">{okLabel}</Button>
        </footer>
      </form>
    </Dialog>
  );
}

/** The games an official game group can be made for (slug, display name). */
export const OFFICIAL_GAMES: [string, string][] = [
  ['cs2', 'Counter-Strike 2'], ['csgo', 'Counter-Strike: GO'], ['valorant', 'Valorant'], ['lol', 'League of Legends'], ['dota2', 'Dota 2'], ['fortnite', 'Fortnite'],
  ['apex', 'Apex Legends'], ['overwatch2', 'Overwatch 2'], ['rocket-league', 'Rocket League'], ['minecraft', 'Minecraft'], ['rust', 'Rust'], ['gta5', 'GTA V'],
  ['rdr2', 'Red Dead Redemption 2'], ['pubg', 'PUBG: Battlegrounds'], ['r6', 'Rainbow Six Siege'], ['cod', 'Call of Duty'], ['warzone', 'Call of Duty: Warzone'],
  ['battlefield', 'Battlefield'], ['palworld', 'Palworld'], ['ark', 'ARK: Survival Evolved'], ['dayz', 'DayZ'], ['tarkov', 'Escape from Tarkov'],
  ['wow', 'World of Warcraft'], ['ffxiv', 'Final Fantasy XIV'], ['destiny2', 'Destiny 2'], ['hearthstone', 'Hearthstone'], ['tft', 'Teamfight Tactics'],
  ['among-us', 'Among Us'], ['fall-guys', 'Fall Guys'], ['fifa', 'EA Sports FC'], ['nba2k', 'NBA 2K'], ['terraria', 'Terraria'], ['valheim', 'Valheim'],
  ['satisfactory', 'Satisfactory'], ['factorio', 'Factorio'], ['sea-of-thieves', 'Sea of Thieves'], ['dbd', 'Dead by Daylight'], ['phasmophobia', 'Phasmophobia'],
  ['lethal-company', 'Lethal Company'], ['helldivers2', 'Helldivers 2'], ['the-finals', 'The Finals'], ['smite', 'Smite'], ['hunt', 'Hunt: Showdown'], ['squad', 'Squad'],
];

export function OfficialGameDialog({ open, onClose, onCreated }: { open: boolean; onClose: () => void; onCreated: (groupId: string) => void }) {
  const { t } = useTranslation();
  const [choice, setChoice] = useState('');
  const [slug, setSlug] = useState('');
  const [display, setDisplay] = useState('');
  const [busy, setBusy] = useState(false);
  const custom = choice === '__custom';
  const submit = async (e: FormEvent) => {
    e.preventDefault();
    const known = OFFICIAL_GAMES.find(([g]) => g === choice);
    const gameSlug = custom ? slug.trim() : known?.[0] ?? '';
    const gameName = custom ? display.trim() : known?.[1] ?? '';
    if (!gameSlug || !gameName) return showToast({ variant: 'danger', title: t('groupDialogs.official.gameRequired', 'Jeu requis'), userError: true });
    setBusy(true);
    try {
      const groupId = await groupsApi.createOfficialGame(gameSlug, gameName);
      showToast({ variant: 'success', title: t('groupDialogs.official.created', 'Groupe officiel créé'), description: t('groupDialogs.official.createdText', '🎮 {{game}} appartient désormais à Qu3nzo.', { game: gameName }) });
      onCreated(groupId);
      onClose();
    } catch (err) {
      showToast({ variant: 'danger', title: t('groupDialogs.official.refused', 'Action refusée'), description: errorText(err), durationMs: 3200, userError: true });
    } finally {
      setBusy(false);
    }
  };
  return (
    <Dialog open={open} onClose={() => !busy && onClose()} title={t('groupDialogs.official.title', 'Créer un groupe officiel de jeu')} size="sm">
      <form className="qzn-groups-form" onSubmit={submit}>
        <label className="qzn-field">
          <span>{t('groupDialogs.official.game', 'Jeu')}</span>
          <select value={choice} onChange={(e) => setChoice(e.target.value)}>
            <option value="">—</option>
            {OFFICIAL_GAMES.map(([g, n]) => <option key={g} value={g}>{n}</option>)}
            <option value="__custom">{t('groupDialogs.official.custom', '+ Autre jeu (custom)…')}</option>
          </select>
        </label>
        {custom && (
          <>
            <Input label={t('groupDialogs.official.slug', 'Slug')} value={slug} maxLength={64} onChange={(e) => setSlug(e.target.value)} />
            <Input label={t('groupDialogs.official.displayName', 'Nom affiché')} value={display} maxLength={60} onChange={(e) => setDisplay(e.target.value)} />
          </>
        )}
        <footer className="qzn-groups-actions">
          <Button variant="ghost" onClick={onClose} disabled={busy}>{t('common.cancel', 'Annuler')}</Button>
          <Button type="submit" loading={busy}>{t('groupDialogs.official.create', 'Créer')}</Button>
        </footer>
      </form>
    </Dialog>
  );
}
