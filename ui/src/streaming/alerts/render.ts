// What a stream alert looks like: the fixed table of the four kinds and the
// renderer that applies a streamer's customisation over it.
import { tr } from '../../shell/i18n/tr';

export const ALERT_KINDS = ['follow', 'sub', 'raid', 'tip'] as const;
export type AlertKind = (typeof ALERT_KINDS)[number];
export const isAlertKind = (v: unknown): v is AlertKind => typeof v === 'string' && (ALERT_KINDS as readonly string[]).includes(v);

export interface AlertPayload {
  user: string;
  amount?: number | null;
  message?: string | null;
}

/** A streamer's customisation of one kind; every field is optional. */
export interface AlertOverride {
  title?: string;
  subtitle?: string;
  accent?: string;
  emoji?: string;
  emojiSrc?: string;
  soundSrc?: string;
  soundName?: string;
}
export const OVERRIDE_FIELDS = ['title', 'subtitle', 'accent', 'emoji', 'emojiSrc', 'soundSrc', 'soundName'] as const;

export interface RenderedAlert {
  label: string;
  emoji: string;
  emojiSrc: string | null;
  accent: string;
  title: string;
  subtitle: string | null;
  soundSrc: string | null;
}

export const KIND_DEFAULTS: Record<AlertKind, { emoji: string; accent: string; ttlMs: number }> = {
  follow: { emoji: '🤝', accent: '#00ff9d', ttlMs: 4500 },
  sub: { emoji: '⭐', accent: '#a855f7', ttlMs: 6000 },
  raid: { emoji: '🚀', accent: '#f97316', ttlMs: 7000 },
  tip: { emoji: '💎', accent: '#facc15', ttlMs: 6000 },
};

/** The tokens a template of each kind may hold. */
export const KIND_TOKENS: Record<AlertKind, readonly string[]> = {
  follow: ['{user}'],
  sub: ['{user}', '{amount}'],
  raid: ['{user}', '{amount}'],
  tip: ['{user}', '{amount}', '{message}'],
};

const hasAmount = (p: AlertPayload) => typeof p.amount === 'number' && Number.isFinite(p.amount);
const cleanMessage = (p: AlertPayload) => (typeof p.message === 'string' ? p.message.trim() : '');

export function alertLabel(kind: AlertKind): string {
  switch (kind) {
    case 'follow':
      return tr('streaming.alerts.kinds.follow', 'Nouveau follow');
    case 'sub':
      return tr('streaming.alerts.kinds.sub', 'Abonnement');
    case 'raid':
      return tr('streaming.alerts.kinds.raid', 'Raid');
    case 'tip':
      return tr('streaming.alerts.kinds.tip', 'Tip communautaire');
  }
}

function titleOf(kind: AlertKind, user: string, amount: string | number): string {
  switch (kind) {
    case 'follow':
      return tr('streaming.alerts.titles.follow', '{{user}} follow !', { user });
    case 'sub':
      return tr('streaming.alerts.titles.sub', "{{user}} s'abonne !", { user });
    case 'raid':
      return tr('streaming.alerts.titles.raid', 'Raid de {{user}} !', { user });
    case 'tip':
      return tr('streaming.alerts.titles.tip', '{{user}} envoie {{amount}} gems', { user, amount });
  }
}

const defaultTitle = (kind: AlertKind, p: AlertPayload) => titleOf(kind, p.user, hasAmount(p) ? p.amount! : 0);

/** A kind's default title written with the editor's tokens. */
export const defaultTitleTemplate = (kind: AlertKind) => titleOf(kind, '{user}', '{amount}');

function defaultSubtitle(kind: AlertKind, p: AlertPayload): string {
  switch (kind) {
    case 'follow':
      return tr('streaming.alerts.subtitles.follow', 'Bienvenue dans la quènzo.');
    case 'sub':
      return hasAmount(p) && p.amount! > 1
        ? tr('streaming.alerts.subtitles.subMonths', '{{amount}} mois cumulés', { amount: p.amount! })
        : tr('streaming.alerts.subtitles.subFirst', 'Premier mois — Merci !');
    case 'raid':
      return hasAmount(p)
        ? tr('streaming.alerts.subtitles.raid', '{{amount}} viewers déboulent', { amount: p.amount! })
        : tr('streaming.alerts.subtitles.raidNone', 'Bienvenue à tous !');
    case 'tip':
      return cleanMessage(p) || tr('streaming.alerts.subtitles.tip', 'Merci pour le boost !');
  }
}

/** A streamer's template with the payload put in: an absent amount leaves
 *  its place empty. */
export function fillTemplate(template: string, p: AlertPayload): string {
  return template
    .replace(/\{user\}/g, () => p.user)
    .replace(/\{amount\}/g, () => (hasAmount(p) ? String(p.amount) : ''))
    .replace(/\{message\}/g, () => cleanMessage(p));
}

const nonBlank = (v: string | undefined): v is string => typeof v === 'string' && v.trim() !== '';

export function renderAlert(kind: AlertKind, payload: AlertPayload, override?: AlertOverride | null): RenderedAlert {
  const o = override ?? {};
  const d = KIND_DEFAULTS[kind];
  let subtitle: string | null;
  if (o.subtitle !== undefined) subtitle = o.subtitle.trim() === '' ? null : fillTemplate(o.subtitle, payload);
  else subtitle = defaultSubtitle(kind, payload);
  return {
    label: alertLabel(kind),
    emoji: nonBlank(o.emoji) ? o.emoji : d.emoji,
    emojiSrc: nonBlank(o.emojiSrc) ? o.emojiSrc : null,
    accent: nonBlank(o.accent) ? o.accent : d.accent,
    title: nonBlank(o.title) ? fillTemplate(o.title, payload) : defaultTitle(kind, payload),
    subtitle,
    soundSrc: nonBlank(o.soundSrc) ? o.soundSrc : null,
  };
}

/** An override with a patch merged in: fields that become null or empty go,
 *  and an override left with nothing is none. */
export function mergeOverride(current: AlertOverride | undefined, patch: Partial<Record<keyof AlertOverride, string | null | undefined>>): AlertOverride | null {
  const out: Record<string, string> = { ...(current ?? {}) };
  for (const field of OVERRIDE_FIELDS) {
    if (!(field in patch)) continue;
    const v = patch[field];
    if (v === null || v === undefined || v === '') delete out[field];
    else out[field] = v;
  }
  return Object.keys(out).length ? (out as AlertOverride) : null;
}
