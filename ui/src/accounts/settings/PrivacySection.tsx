// Settings › Confidentialité: family mode and its PIN-locked options, the
// profanity filter, the account's privacy choices, the blocked users and the
// muted keywords.
import { useEffect, useRef, useState, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { errorText } from '../../shell/bridge';
import { Button, Chip, Dialog } from '../../shell/kit';
import { askConfirmation } from '../../shell/confirm';
import { useAuthStore } from '../../shell/stores/auth';
import { FAMILY_TOGGLES, MAX_FAILURES, pinInput, useFamilySafeStore } from '../../shell/stores/familySafe';
import { PREVIEW_SOURCE, useProfanityStore, type FilterMode } from '../../shell/stores/profanity';
import { useSettingsStore, type PrivacyFields } from '../../shell/stores/settings';
import { showToast } from '../../shell/toasts';
import { usePermissionsStore } from '../stores/permissions';

const danger = (title: string, description?: string) => showToast({ variant: 'danger', title, description, userError: true });
const success = (title: string, description?: string) => showToast({ variant: 'success', title, description });

/** A one-second clock while `until` lies ahead. */
function useNow(until: number) {
  const [now, setNow] = useState(Date.now());
  useEffect(() => {
    if (until <= now) return;
    const timer = setInterval(() => setNow(Date.now()), 1000);
    return () => clearInterval(timer);
  }, [until, now]);
  return now;
}

function Switch({ label, hint, checked, onChange, testId, disabled }: { label: string; hint?: string; checked: boolean; onChange: (v: boolean) => void; testId?: string; disabled?: boolean }) {
  return (
    <label className="qzn-check" title={hint}>
      <input type="checkbox" role="switch" checked={checked} disabled={disabled} onChange={(e) => onChange(e.target.checked)} data-testid={testId} />
      <span>
        {label}
        {hint && <small className="qzn-profile-muted"> — {hint}</small>}
      </span>
    </label>
  );
}

function PinField({ label, value, onChange, testId }: { label: string; value: string; onChange: (v: string) => void; testId?: string }) {
  const { t } = useTranslation();
  const [shown, setShown] = useState(false);
  return (
    <label className="qzn-settings-row">
      <span>{label}</span>
      <input className="qzn-input qzn-pin" inputMode="numeric" type={shown ? 'text' : 'password'} value={value} onChange={(e) => onChange(pinInput(e.target.value))} aria-label={label} data-testid={testId} />
      <button type="button" className="qzn-link" onClick={() => setShown(!shown)}>{shown ? t('privacySettings.hide', 'Masquer') : t('privacySettings.show', 'Afficher')}</button>
    </label>
  );
}

// ---- family mode ---------------------------------------------------------

function UnlockDialog({ open, onClose }: { open: boolean; onClose: () => void }) {
  const { t } = useTranslation();
  const [pin, setPin] = useState('');
  const unlock = () => {
    const answer = useFamilySafeStore.getState().actions.unlock(pin);
    setPin('');
    if (answer === 'ok') {
      success(t('privacySettings.pinValidated', 'PIN validé — modifications déverrouillées 5 min'));
      onClose();
    } else if (answer === 'locked') danger(t('privacySettings.lockedTemp', "Verrouillé temporairement (trop d'erreurs)"));
    else danger(t('privacySettings.pinWrong', 'PIN incorrect'));
  };
  return (
    <Dialog open={open} onClose={onClose} title={t('privacySettings.pinParent', 'PIN parent')} description={t('privacySettings.unlockDesc', 'Saisis le PIN parent pour modifier les options du Mode famille.')}>
      <PinField label={t('privacySettings.pin', 'PIN')} value={pin} onChange={setPin} testId="family-unlock-pin" />
      <Button onClick={unlock} disabled={pin.length !== 4} data-testid="family-unlock">{t('privacySettings.unlock', 'Déverrouiller')}</Button>
    </Dialog>
  );
}

function PinSettings() {
  const { t } = useTranslation();
  const hasPin = useFamilySafeStore((s) => !!s.pinHash);
  const a = useFamilySafeStore((s) => s.actions);
  const [current, setCurrent] = useState('');
  const [pin, setPin] = useState('');
  const [confirm, setConfirm] = useState('');
  const clear = () => {
    setCurrent('');
    setPin('');
    setConfirm('');
  };
  const answer = (refusal: string | null, done: string) => {
    if (refusal) danger(refusal);
    else {
      success(done);
      clear();
    }
  };
  return (
    <div className="qzn-settings-card" data-testid="family-pin">
      <h4>{t('privacySettings.pinParent', 'PIN parent')}</h4>
      {hasPin && <PinField label={t('privacySettings.pinCurrent', 'PIN actuel')} value={current} onChange={setCurrent} testId="family-pin-current" />}
      <PinField label={hasPin ? t('privacySettings.pinNew', 'Nouveau PIN') : t('privacySettings.pin4', 'PIN (4 chiffres)')} value={pin} onChange={setPin} testId="family-pin-new" />
      <PinField label={t('privacySettings.pinConfirm', 'Confirmer le PIN')} value={confirm} onChange={setConfirm} testId="family-pin-confirm" />
      <div className="qzn-settings-row">
        {hasPin ? (
          <>
            <Button size="sm" onClick={() => answer(a.changePin(current, pin, confirm), t('privacySettings.pinChanged', 'PIN modifié'))}>{t('privacySettings.changePin', 'Changer le PIN')}</Button>
            <Button size="sm" variant="ghost" onClick={() => answer(a.removePin(current), t('privacySettings.pinRemoved', 'PIN retiré'))} data-testid="family-pin-remove">{t('privacySettings.removePin', 'Retirer le PIN')}</Button>
          </>
        ) : (
          <Button size="sm" onClick={() => answer(a.setPin(pin, confirm), t('privacySettings.pinSet', 'PIN parent configuré'))} data-testid="family-pin-set">{t('privacySettings.setPin', 'Définir le PIN')}</Button>
        )}
      </div>
    </div>
  );
}

function FamilyMode({ privacyChange }: { privacyChange: (patch: Partial<PrivacyFields>) => void }) {
  const { t } = useTranslation();
  const on = useSettingsStore((s) => s.familySafeMode);
  const fam = useFamilySafeStore();
  const now = useNow(Math.max(fam.unlockedUntil, fam.lockedUntil));
  const [unlocking, setUnlocking] = useState(false);
  const editable = !fam.pinHash || fam.unlockedUntil > now;
  const locked = fam.lockedUntil > now;
  const edit = (fn: () => void) => (editable ? fn() : setUnlocking(true));
  const toggleMode = (value: boolean) => {
    if (!value && fam.pinHash) {
      danger(t('privacySettings.pinActive', 'PIN parent actif'), t('privacySettings.pinActiveDesc', "Retire d'abord le PIN dans les options du Mode famille pour le désactiver."));
      return;
    }
    privacyChange({ familySafeMode: value });
  };
  return (
    <section className="qzn-settings-card" data-testid="family-mode">
      <Switch label={t('privacySettings.familyMode', 'Mode famille')} hint={t('privacySettings.familyHint', 'Masque les contenus sensibles, force le filtre injures par astérisques.')} checked={on} onChange={toggleMode} testId="family-switch" />
      {(on || !!fam.pinHash) && (
        <div className="qzn-settings-section" data-testid="family-options" data-editable={editable}>
          {fam.pinHash && now < fam.unlockedUntil && <small className="qzn-accent" data-testid="family-unlocked">{t('privacySettings.unlockedFor', 'Déverrouillé · {{s}}s', { s: Math.ceil((fam.unlockedUntil - now) / 1000) })}</small>}
          {locked && fam.failedAttempts >= MAX_FAILURES && <small className="qzn-danger" data-testid="family-locked">{t('privacySettings.tooManyErrors', "Trop d'erreurs ({{n}}). Verrou actif {{s}}s.", { n: fam.failedAttempts, s: Math.ceil((fam.lockedUntil - now) / 1000) })}</small>}
          {FAMILY_TOGGLES.map((t) => (
            <label key={t.key} className="qzn-check" onClick={(e) => { if (!editable) { e.preventDefault(); setUnlocking(true); } }}>
              <input type="checkbox" role="switch" checked={fam.toggles[t.key]} readOnly={!editable} onChange={(e) => edit(() => fam.actions.setToggle(t.key, e.target.checked))} data-toggle={t.key} />
              {t.label}
            </label>
          ))}
          <div className="qzn-settings-row">
            <Button size="sm" variant="secondary" onClick={() => edit(() => fam.actions.setAll(true))}>{t('privacySettings.enableAll', 'Tout activer')}</Button>
            <Button size="sm" variant="ghost" onClick={() => edit(() => fam.actions.setAll(false))}>{t('privacySettings.disableAll', 'Tout désactiver')}</Button>
          </div>
          <PinSettings />
        </div>
      )}
      <UnlockDialog open={unlocking} onClose={() => setUnlocking(false)} />
    </section>
  );
}

// ---- profanity filter ------------------------------------------------------

const MODES: [FilterMode, string][] = [['mask', 'Masquer (astérisques)'], ['block', 'Bloquer le message'], ['off', 'Désactivé']];
const DECISION_LABEL = { allowed: 'AUTORISÉ', masked: 'MASQUÉ', blocked: 'BLOQUÉ' } as const;

function WordList({ title, words, onAdd, onRemove, testId }: { title: string; words: string[]; onAdd: (w: string) => string | null; onRemove: (w: string) => void; testId: string }) {
  const { t } = useTranslation();
  const [typed, setTyped] = useState('');
  const add = () => {
    const refused = onAdd(typed);
    if (refused) danger(refused);
    else setTyped('');
  };
  return (
    <div data-testid={testId}>
      <h4>{title}</h4>
      <div className="qzn-settings-row">
        <input className="qzn-input" value={typed} maxLength={40} onChange={(e) => setTyped(e.target.value)} onKeyDown={(e) => e.key === 'Enter' && add()} aria-label={title} />
        <Button size="sm" variant="secondary" onClick={add} disabled={!typed.trim()}>{t('privacySettings.add', 'Ajouter')}</Button>
      </div>
      <div className="qzn-chips">{words.map((w) => <Chip key={w} onRemove={() => onRemove(w)} removeLabel={t('privacySettings.removeWord', 'Retirer {{word}}', { word: w })}>{w}</Chip>)}</div>
    </div>
  );
}

function ProfanityFilter() {
  const { t } = useTranslation();
  const p = useProfanityStore();
  const staff = usePermissionsStore((s) => s.staffRole !== null);
  const [preview, setPreview] = useState('');
  const [result, setResult] = useState<ReturnType<typeof p.actions.filter> | null>(null);
  useEffect(() => {
    if (!preview.trim()) {
      setResult(null);
      return;
    }
    const timer = setTimeout(() => setResult(useProfanityStore.getState().actions.filter(preview, { sourceKey: PREVIEW_SOURCE })), 250);
    return () => clearTimeout(timer);
  }, [preview]);
  const setMode = (mode: FilterMode) => {
    const refused = p.actions.setMode(mode);
    if (refused) danger(refused);
  };
  const restore = async () => {
    if (await askConfirmation(t('privacySettings.restoreAsk', 'Restaurer tous les réglages du filtre ?'), { title: t('privacySettings.restore', 'Restaurer'), kind: 'warning' })) p.actions.restoreDefaults();
  };
  const words = result?.hits ?? [];
  return (
    <section className="qzn-settings-card" data-testid="profanity-filter">
      <h3>{t('privacySettings.filterTitle', 'Filtre injures')}</h3>
      <Switch label={t('privacySettings.filterOn', 'Filtre actif')} checked={p.enabled} onChange={p.actions.setEnabled} testId="profanity-enabled" />
      <div className="qzn-chips" role="radiogroup" aria-label={t('privacySettings.filterMode', 'Mode du filtre')}>
        {MODES.map(([mode, label]) => <button key={mode} type="button" role="radio" aria-checked={p.mode === mode} onClick={() => setMode(mode)} data-mode={mode}>{t(`privacySettings.mode.${mode}`, label)}</button>)}
      </div>
      {staff && <Switch label={t('privacySettings.allowOff', 'Autoriser la désactivation (admin)')} checked={p.allowOff} onChange={p.actions.setAllowOff} />}
      <WordList title={t('privacySettings.customWords', 'Mots filtrés personnalisés')} words={p.customWords} onAdd={p.actions.addCustomWord} onRemove={p.actions.removeCustomWord} testId="profanity-custom" />
      <WordList title={t('privacySettings.whitelist', 'Mots autorisés (liste blanche)')} words={p.whitelist} onAdd={p.actions.addWhitelistWord} onRemove={p.actions.removeWhitelistWord} testId="profanity-whitelist" />
      <h4>{t('privacySettings.livePreview', 'Aperçu en direct')}</h4>
      <input className="qzn-input" value={preview} onChange={(e) => setPreview(e.target.value)} placeholder={t('privacySettings.previewPlaceholder', 'Tape un message pour tester le filtre')} aria-label={t('privacySettings.previewLabel', 'Aperçu du filtre')} data-testid="profanity-preview" />
      {result && (
        <div className="qzn-filter-preview" data-testid="profanity-result" data-decision={result.decision}>
          <strong>{t(`privacySettings.decision.${result.decision}`, DECISION_LABEL[result.decision])}</strong> · {t('privacySettings.detections', '{{n}} détection(s)', { n: result.hits.length })}
          {result.decision === 'masked' && <p>{result.output}</p>}
          {result.decision === 'blocked' && <p>{t('privacySettings.blockedMsg', 'Message bloqué — suggestion : {{suggestion}}', { suggestion: result.suggestion })}</p>}
          {words.length > 0 && (
            <small>
              {words.slice(0, 6).map((h) => `${h.word} (${h.language})`).join(', ')}
              {words.length > 6 ? ` +${words.length - 6}` : ''}
            </small>
          )}
        </div>
      )}
      <dl className="qzn-filter-stats" data-testid="profanity-stats">
        <div><dt>{t('privacySettings.scanned', 'Analysés')}</dt><dd>{p.sessionStats.scanned}</dd></div>
        <div><dt>{t('privacySettings.masked', 'Masqués')}</dt><dd>{p.sessionStats.masked}</dd></div>
        <div><dt>{t('privacySettings.blockedCount', 'Bloqués')}</dt><dd>{p.sessionStats.blocked}</dd></div>
        <div><dt>{t('privacySettings.autoReports', 'Auto-reports')}</dt><dd>{p.sessionStats.autoReports}</dd></div>
      </dl>
      <div className="qzn-settings-row">
        <Button size="sm" variant="ghost" onClick={p.actions.resetSessionStats}>{t('privacySettings.resetStats', 'Réinitialiser le cumul session')}</Button>
        <Button size="sm" variant="ghost" onClick={restore}>{t('privacySettings.restore', 'Restaurer')}</Button>
      </div>
    </section>
  );
}

// ---- privacy choices, blocks and muted words -----------------------------------

function Choice<T extends string>({ label, value, options, onChange, testId }: { label: string; value: T; options: [T, string][]; onChange: (v: T) => void; testId: string }) {
  return (
    <label className="qzn-settings-row">
      <span>{label}</span>
      <select className="qzn-input" value={value} onChange={(e) => onChange(e.target.value as T)} data-testid={testId}>
        {options.map(([v, l]) => <option key={v} value={v}>{l}</option>)}
      </select>
    </label>
  );
}

function PrivacyChoices({ privacyChange }: { privacyChange: (patch: Partial<PrivacyFields>) => void }) {
  const { t } = useTranslation();
  const s = useSettingsStore();
  return (
    <section className="qzn-settings-card" data-testid="privacy-choices">
      <h3>{t('privacySettings.accountPrivacy', 'Confidentialité du compte')}</h3>
      <Choice label={t('privacySettings.profileVisibility', 'Visibilité du profil')} value={s.profileVisibility} options={[['public', t('privacySettings.public', 'Public')], ['friends', t('privacySettings.friends', 'Amis')], ['private', t('privacySettings.private', 'Privé')]]} onChange={(v) => privacyChange({ profileVisibility: v })} testId="privacy-profile-visibility" />
      <Switch label={t('privacySettings.onlineStatus', 'Afficher mon statut en ligne')} checked={s.showOnlineStatus} onChange={(v) => privacyChange({ showOnlineStatus: v })} testId="privacy-online-status" />
      <Choice label={t('privacySettings.friendRequests', "Demandes d'ami")} value={s.friendRequestPolicy} options={[['everyone', t('privacySettings.everyone', 'Tout le monde')], ['friends-of-friends', t('privacySettings.friendsOfFriends', "Amis d'amis")], ['nobody', t('privacySettings.nobody', 'Personne')]]} onChange={(v) => privacyChange({ friendRequestPolicy: v })} testId="privacy-friend-requests" />
      <Choice label={t('privacySettings.dms', 'Messages privés')} value={s.dmPolicy} options={[['everyone', t('privacySettings.everyone', 'Tout le monde')], ['friends', t('privacySettings.friends', 'Amis')], ['nobody', t('privacySettings.nobody', 'Personne')]]} onChange={(v) => privacyChange({ dmPolicy: v })} testId="privacy-dm" />
      <Switch label={t('privacySettings.discover', 'Visible dans Discover')} checked={s.searchableInDiscover} onChange={(v) => privacyChange({ searchableInDiscover: v })} testId="privacy-discover" />
      <Switch label={t('privacySettings.readReceipts', 'Accusés de lecture')} checked={s.readReceipts} onChange={(v) => privacyChange({ readReceipts: v })} testId="privacy-read-receipts" />
      <Choice label={t('privacySettings.postDefault', 'Visibilité par défaut des posts')} value={s.postDefaultVisibility} options={[['public', t('privacySettings.everyone', 'Tout le monde')], ['friends', t('privacySettings.friends', 'Amis')], ['followers', t('privacySettings.followers', 'Abonnés')]]} onChange={(v) => privacyChange({ postDefaultVisibility: v })} testId="privacy-post-default" />
    </section>
  );
}

function LocalLists() {
  const { t } = useTranslation();
  const blocked = useSettingsStore((s) => s.blockedUserIds);
  const muted = useSettingsStore((s) => s.mutedKeywords);
  const a = useSettingsStore((s) => s.actions);
  const [typed, setTyped] = useState('');
  const add = () => {
    a.addMutedKeyword(typed);
    setTyped('');
  };
  return (
    <>
      <section className="qzn-settings-card" data-testid="privacy-blocked">
        <h3>{t('privacySettings.blockedUsers', 'Utilisateurs bloqués')}</h3>
        {blocked.length === 0 ? <p className="qzn-profile-muted">{t('privacySettings.noBlocked', 'Aucun utilisateur bloqué.')}</p> : (
          <ul className="qzn-plain-list">
            {blocked.map((id) => (
              <li key={id} className="qzn-settings-row"><bdi>@{id}</bdi> <Button size="sm" variant="ghost" onClick={() => a.unblockUser(id)}>{t('privacySettings.unblock', 'Débloquer')}</Button></li>
            ))}
          </ul>
        )}
      </section>
      <section className="qzn-settings-card" data-testid="privacy-muted">
        <h3>{t('privacySettings.mutedTitle', 'Mots-clés masqués')}</h3>
        <p className="qzn-profile-muted">{t('privacySettings.mutedHint', 'Les posts et messages qui les contiennent sont masqués, quelle que soit la casse.')}</p>
        <div className="qzn-settings-row">
          <input className="qzn-input" value={typed} onChange={(e) => setTyped(e.target.value)} onKeyDown={(e) => e.key === 'Enter' && add()} aria-label={t('privacySettings.mutedInput', 'Mot-clé à masquer')} data-testid="muted-input" />
          <Button size="sm" variant="secondary" onClick={add} disabled={!typed.trim()}>{t('privacySettings.add', 'Ajouter')}</Button>
        </div>
        <div className="qzn-chips">{muted.map((k) => <Chip key={k} onRemove={() => a.removeMutedKeyword(k)} removeLabel={t('privacySettings.removeWord', 'Retirer {{word}}', { word: k })}>{k}</Chip>)}</div>
      </section>
    </>
  );
}

export function PrivacySection({ children }: { children?: ReactNode }) {
  const { t } = useTranslation();
  const token = useAuthStore((s) => s.token);
  const loaded = useRef(false);
  useEffect(() => {
    if (!token || loaded.current) return;
    loaded.current = true;
    void useSettingsStore.getState().actions.hydratePrivacy();
  }, [token]);
  // Every change shows at once; a refusal puts the previous choices back.
  const privacyChange = (patch: Partial<PrivacyFields>) => {
    const run = token ? useSettingsStore.getState().actions.updatePrivacy(patch) : Promise.resolve(useSettingsStore.setState(patch));
    run.catch((e) => danger(t('privacySettings.privacyFailed', 'Confidentialité non enregistrée'), errorText(e)));
  };
  return (
    <div className="qzn-settings-section" data-testid="settings-privacy">
      <FamilyMode privacyChange={privacyChange} />
      <ProfanityFilter />
      <PrivacyChoices privacyChange={privacyChange} />
      <LocalLists />
      {children}
    </div>
  );
}
