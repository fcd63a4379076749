// The alert editor: per kind, the title and subtitle templates, the accent,
// the icon (an emoji or one of the user's emoticon pictures) and a short
// sound. The first change to a kind not yet customised costs gems from the
// wallet; later changes, and going back to the defaults, are free.
import { useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Music, Play, RotateCcw, X } from 'lucide-react';
import { soundDataUrl } from '../../accounts/settings/DeviceSections';
import { shellApi } from '../../shell/api';
import { errorText } from '../../shell/bridge';
import { pickFileToOpen } from '../../shell/fileDialogs';
import { sessionToken } from '../../shell/bridge/calls';
import { tr } from '../../shell/i18n/tr';
import { Button, Dialog, Input, Tabs } from '../../shell/kit';
import { showToast } from '../../shell/toasts';
import { useEmoticonsStore } from '../../social';
import { useGemsWalletStore, walletActions } from '../../market';
import { AlertCard, playAlertSound } from './AlertStageOverlay';
import { ALERT_KINDS, alertLabel, defaultTitleTemplate, KIND_DEFAULTS, KIND_TOKENS, renderAlert, type AlertKind, type AlertOverride } from './render';
import { useStreamAlertsStore, type OverridePatch } from './store';
import './alerts.css';

export const CUSTOMISE_COST = 250;
export const EMOJI_MAX = 8;
export const SOUND_LIMIT_SEC = 5.5;
export const SOUND_EXTENSIONS = ['mp3', 'wav', 'ogg', 'm4a', 'aac', 'flac'];

/** The sample payload the preview shows for a kind. */
const SAMPLE: Record<AlertKind, { user: string; amount?: number; message?: string }> = {
  follow: { user: 'kaibo' },
  sub: { user: 'kaibo', amount: 3 },
  raid: { user: 'kaibo', amount: 42 },
  tip: { user: 'kaibo', amount: 25, message: 'GG la stream !' },
};

/** A sound of this many seconds is refused. */
export const soundTooLong = (seconds: number) => !Number.isFinite(seconds) || seconds > SOUND_LIMIT_SEC;

/** An emoji field keeps its first eight characters. */
export const clampEmoji = (text: string) => Array.from(text).slice(0, EMOJI_MAX).join('');

const patchIsEmpty = (patch: OverridePatch) => Object.values(patch).every((v) => v === null || v === undefined || v === '');

/** Applies a change to a kind's customisation, paying for the first one.
 *  `paid` holds the kinds already paid for while the editor is open: a field
 *  emptied and typed again is not charged twice. Answers whether the change
 *  was made. */
export function applyAlertChange(kind: AlertKind, patch: OverridePatch, paid: Set<AlertKind> = new Set()): boolean {
  const store = useStreamAlertsStore.getState();
  if (!store.overrides[kind] && !paid.has(kind) && !patchIsEmpty(patch)) {
    const tx = walletActions().spend(CUSTOMISE_COST, `alert:${kind}`);
    if (!tx) {
      const balance = useGemsWalletStore.getState().balance;
      showToast({ variant: 'danger', title: tr('streaming.alerts.editor.shortTitle', 'Solde insuffisant'), description: shortText(balance), userError: true });
      return false;
    }
    paid.add(kind);
  }
  store.actions.setOverride(kind, patch);
  return true;
}

const shortText = (balance: number) =>
  tr('streaming.alerts.editor.short', 'Solde insuffisant : personnaliser cette alerte coûte {{cost}} gems (tu as {{balance}}).', { cost: CUSTOMISE_COST, balance });

/** How long a sound lasts, read from the file itself. */
function soundSeconds(src: string): Promise<number> {
  return new Promise((resolve, reject) => {
    const audio = new Audio();
    audio.preload = 'metadata';
    audio.onloadedmetadata = () => resolve(audio.duration);
    audio.onerror = () => reject(new Error(tr('streaming.alerts.editor.unreadable', 'Fichier audio illisible.')));
    audio.src = src;
  });
}

export function AlertEditor({ onClose, initialKind = 'follow' }: { onClose: () => void; initialKind?: AlertKind }) {
  const { t } = useTranslation();
  const [kind, setKind] = useState<AlertKind>(initialKind);
  const override: AlertOverride = useStreamAlertsStore((s) => s.overrides[kind]) ?? {};
  const balance = useGemsWalletStore((s) => s.balance);
  const emoticons = useEmoticonsStore((s) => s.emoticons);
  const pictures = emoticons.filter((e) => e.kind === 'image');
  const titleRef = useRef<HTMLInputElement>(null);
  const subtitleRef = useRef<HTMLInputElement>(null);
  const [focused, setFocused] = useState<'title' | 'subtitle'>('title');
  const paid = useRef(new Set<AlertKind>()).current;
  const locked = !useStreamAlertsStore.getState().overrides[kind] && !paid.has(kind) && balance < CUSTOMISE_COST;
  const preview = renderAlert(kind, SAMPLE[kind], override);
  // The cost is checked against the server's balance.
  useEffect(() => void walletActions().hydrateFromBackend(sessionToken()), []);

  const change = (patch: OverridePatch) => applyAlertChange(kind, patch, paid);
  const insertToken = (token: string) => {
    const field = focused;
    const el = (field === 'title' ? titleRef : subtitleRef).current;
    const value = override[field] ?? '';
    const at = el && el.selectionStart !== null ? el.selectionStart : value.length;
    change({ [field]: value.slice(0, at) + token + value.slice(at) });
  };
  const pickSound = async () => {
    const path = await pickFileToOpen(t('streaming.alerts.editor.soundDialog', "Choisir un son d'alerte (≤ 5 s)"), 'Audio', SOUND_EXTENSIONS);
    if (!path) return;
    try {
      const list = await shellApi.audioReadFile(path);
      const src = soundDataUrl(path, list);
      const seconds = await soundSeconds(src);
      if (soundTooLong(seconds)) {
        showToast({ variant: 'danger', title: t('streaming.alerts.editor.tooLong', 'Son trop long'), description: t('streaming.alerts.editor.tooLongBody', '{{d}} s — la limite est de 5 s.', { d: seconds.toFixed(1) }), userError: true });
        return;
      }
      change({ soundSrc: src, soundName: path.split(/[\\/]/).pop() ?? path });
    } catch (e) {
      showToast({ variant: 'danger', title: t('streaming.alerts.editor.soundFailed', 'Son illisible'), description: errorText(e), userError: true });
    }
  };

  return (
    <Dialog open onClose={onClose} size="lg" title={t('streaming.alerts.editor.title', 'Éditer les alertes')}>
      <div className="qzn-alert-editor" data-testid="alert-editor" data-kind={kind}>
        <Tabs items={ALERT_KINDS.map((k) => ({ value: k, label: alertLabel(k) }))} value={kind} onChange={(v) => setKind(v as AlertKind)} size="sm" ariaLabel={t('streaming.alerts.editor.kinds', "Types d'alerte")} />
        <div className="qzn-alert-preview" data-testid="alert-editor-preview">
          <AlertCard alert={preview} />
        </div>
        <p className={`qzn-alert-cost${locked ? ' short' : ''}`} data-testid="alert-editor-cost">
          {locked
            ? shortText(balance)
            : Object.keys(override).length || paid.has(kind)
              ? t('streaming.alerts.editor.free', 'Type personnalisé : les changements sont gratuits.')
              : t('streaming.alerts.editor.cost', 'Le premier changement de ce type coûte {{cost}} gems.', { cost: CUSTOMISE_COST })}
        </p>
        <fieldset disabled={locked}>
          <Input ref={titleRef} label={t('streaming.alerts.editor.titleField', 'Titre')} value={override.title ?? ''} placeholder={defaultTitleTemplate(kind)} onFocus={() => setFocused('title')} onChange={(e) => change({ title: e.target.value })} data-testid="alert-editor-title" />
          <Input ref={subtitleRef} label={t('streaming.alerts.editor.subtitleField', 'Sous-titre')} value={override.subtitle ?? ''} onFocus={() => setFocused('subtitle')} onChange={(e) => change({ subtitle: e.target.value })} data-testid="alert-editor-subtitle" />
          <div className="qzn-alert-tokens">
            <span>{t('streaming.alerts.editor.tokens', 'Insérer :')}</span>
            {KIND_TOKENS[kind].map((token) => (
              <button key={token} type="button" onMouseDown={(e) => e.preventDefault()} onClick={() => insertToken(token)} data-testid={`alert-token-${token.slice(1, -1)}`}>
                {token}
              </button>
            ))}
          </div>
          <div className="qzn-alert-editor-row">
            <label>
              {t('streaming.alerts.editor.accent', 'Couleur')}
              <input type="color" value={override.accent ?? KIND_DEFAULTS[kind].accent} onChange={(e) => change({ accent: e.target.value })} data-testid="alert-editor-accent" />
            </label>
            <Input label={t('streaming.alerts.editor.emoji', 'Emoji')} value={override.emoji ?? ''} placeholder={KIND_DEFAULTS[kind].emoji} onChange={(e) => change({ emoji: clampEmoji(e.target.value) })} fullWidth={false} data-testid="alert-editor-emoji" />
          </div>
          {pictures.length > 0 && (
            <div className="qzn-alert-emoticons" role="group" aria-label={t('streaming.alerts.editor.emoticon', 'Emoticône')}>
              {pictures.map((e) => (
                <button key={e.id} type="button" title={`:${e.shortcode}:`} className={override.emojiSrc === e.value ? 'active' : ''} aria-pressed={override.emojiSrc === e.value} onClick={() => change({ emojiSrc: override.emojiSrc === e.value ? null : e.value })}>
                  <img src={e.value} alt={e.shortcode} />
                </button>
              ))}
            </div>
          )}
          <div className="qzn-alert-editor-row">
            <Button size="sm" variant="secondary" leftIcon={<Music size={14} />} onClick={() => void pickSound()} data-testid="alert-editor-sound">
              {override.soundName ?? t('streaming.alerts.editor.sound', 'Choisir un son')}
            </Button>
            {override.soundSrc && (
              <>
                <Button size="sm" variant="ghost" leftIcon={<Play size={14} />} onClick={() => playAlertSound(override.soundSrc ?? null)}>{t('streaming.alerts.editor.play', 'Écouter')}</Button>
                <Button size="sm" variant="ghost" leftIcon={<X size={14} />} onClick={() => change({ soundSrc: null, soundName: null })}>{t('streaming.alerts.editor.noSound', 'Sans son')}</Button>
              </>
            )}
          </div>
        </fieldset>
        <div className="qzn-alert-editor-row">
          <Button size="sm" variant="ghost" leftIcon={<RotateCcw size={14} />} disabled={!Object.keys(override).length} onClick={() => { paid.delete(kind); useStreamAlertsStore.getState().actions.resetOverride(kind); }} data-testid="alert-editor-reset">
            {t('streaming.alerts.editor.reset', 'Réinitialiser ce type')}
          </Button>
        </div>
      </div>
    </Dialog>
  );
}
