// Content reports: the trigger (button, icon, menu item or a custom element)
// and the dialog that sends the report to the moderators.
import { useState, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { Flag } from 'lucide-react';
import { errorText } from '../shell/bridge';
import { tr } from '../shell/i18n/tr';
import { reports } from './api';
import { useAuthStore } from '../shell/stores/auth';
import { showToast } from '../shell/toasts';
import { cutDetails, normaliseReport, REPORT_CATEGORIES, REPORT_DETAILS_MAX, type ContentReport, type ReportCategory } from '../shell/kit/display';
import { Button, CharacterCounter, Dialog, IconButton } from '../shell/kit';
import { voiceEvidence, type VoiceContext } from './evidence/reportEvidence';

export interface ReportTarget {
  contentKind: string;
  contentId: string | number;
  targetUserId?: string | number | null;
  /** A transcript the parent gathered (voice reports); sent as evidence. */
  evidenceTranscript?: string | null;
  /** A peer whose voice subtitles before `at` (the moment the user chose to
   *  report) the dialog gathers as the transcript, for a parent that does not
   *  read them itself. */
  voiceEvidenceOf?: { peerId: string; context: VoiceContext; at: number };
}

/** The target user id as the back end takes it: a whole number, or null. */
export function reportTargetId(v: string | number | null | undefined): number | null {
  if (v === null || v === undefined || v === '') return null;
  const n = Number(v);
  return Number.isSafeInteger(n) ? n : null;
}

export async function sendReport(token: string | null, target: ReportTarget, category: ReportCategory, details: string): Promise<ContentReport> {
  if (!token) throw new Error(tr('common.sessionExpired', 'Session expirée, reconnecte-toi.'));
  const created = await reports.create({
    contentKind: target.contentKind,
    contentId: String(target.contentId),
    targetUserId: reportTargetId(target.targetUserId),
    category,
    reason: details.trim(),
    evidenceTranscript: target.evidenceTranscript ?? null,
  });
  return normaliseReport(created);
}

export interface ReportDialogProps {
  open: boolean; onClose: () => void; target: ReportTarget; title?: string; defaultCategory?: ReportCategory; onReported?: (r: ContentReport) => void;
}

declare module '../shell/slots' {
  interface SlotProps {
    /** The dialog that reports a piece of content to the moderators. */
    reportDialog: ReportDialogProps;
  }
}

export function ReportDialog({ open, onClose, target: given, title, defaultCategory = 'policy_other', onReported }: ReportDialogProps) {
  const { t } = useTranslation();
  // The transcript of `voiceEvidenceOf` is read once, as the dialog opens.
  const [heard] = useState(() => (given.voiceEvidenceOf ? voiceEvidence(given.voiceEvidenceOf.peerId, given.voiceEvidenceOf.context, given.voiceEvidenceOf.at) : undefined));
  const target = heard !== undefined && given.evidenceTranscript === undefined ? { ...given, evidenceTranscript: heard } : given;
  const token = useAuthStore((s) => s.token);
  const [category, setCategory] = useState<ReportCategory>(defaultCategory);
  const [details, setDetails] = useState('');
  const [sending, setSending] = useState(false);

  const reset = () => {
    setCategory(defaultCategory);
    setDetails('');
  };
  const submit = async () => {
    if (sending) return;
    setSending(true);
    try {
      const report = await sendReport(token, target, category, details);
      showToast({ variant: 'success', title: t('kit.report.sentTitle', 'Signalement envoyé'), description: t('kit.report.sentBody', 'Merci. Un modérateur va examiner ce contenu.') });
      reset();
      onClose();
      onReported?.(report);
    } catch (e) {
      showToast({ variant: 'danger', title: t('kit.report.refused', 'Signalement refusé'), description: errorText(e), userError: true });
    } finally {
      setSending(false);
    }
  };

  return (
    <Dialog open={open} onClose={onClose} size="sm" title={title ?? t('kit.report.title', 'Signaler ce contenu')}
      description={t('kit.report.description', 'L’équipe de modération examinera ton signalement.')}
      footer={
        <>
          <Button variant="ghost" onClick={onClose} disabled={sending}>{t('kit.report.cancel', 'Annuler')}</Button>
          <Button variant="danger" onClick={submit} loading={sending} data-testid="report-send">
            {sending ? t('kit.report.sending', 'Envoi…') : t('kit.report.send', 'Envoyer le signalement')}
          </Button>
        </>
      }>
      <div className="qzn-field">
        <label className="qzn-field-label" htmlFor="report-category">{t('kit.report.reason', 'Motif')}</label>
        <select id="report-category" className="qzn-input" value={category} onChange={(e) => setCategory(e.target.value as ReportCategory)}>
          {REPORT_CATEGORIES.map((c) => (
            <option key={c.value} value={c.value}>{t(`kit.report.categories.${c.value}`, c.label)}</option>
          ))}
        </select>
      </div>
      <div className="qzn-field">
        <div className="qzn-field-label">
          <label htmlFor="report-details">{t('kit.report.details', 'Détails')} <small>{t('kit.report.detailsHint', '(facultatif, 1000 caractères max)')}</small></label>
          <CharacterCounter value={details} max={REPORT_DETAILS_MAX} />
        </div>
        <textarea id="report-details" className="qzn-input qzn-textarea" rows={4} value={details}
          placeholder={t('kit.report.placeholder', 'Décris brièvement ce qui pose problème…')}
          onChange={(e) => setDetails(cutDetails(e.target.value))} />
      </div>
    </Dialog>
  );
}

export type ReportTriggerVariant = 'inline' | 'icon' | 'menu' | 'custom';

/** Trigger and dialog together; hidden when signed out or when the content is the user's own. */
export function ReportButton({ variant = 'inline', trigger, open: controlledOpen, onOpenChange, title, defaultCategory, onReported, ...target }: ReportTarget & {
  variant?: ReportTriggerVariant; trigger?: (open: () => void) => ReactNode; open?: boolean; onOpenChange?: (open: boolean) => void;
  title?: string; defaultCategory?: ReportCategory; onReported?: (r: ContentReport) => void;
}) {
  const { t } = useTranslation();
  const token = useAuthStore((s) => s.token);
  const selfId = useAuthStore((s) => s.user?.id ?? null);
  const [ownOpen, setOwnOpen] = useState(false);
  const open = controlledOpen ?? ownOpen;
  const setOpen = (v: boolean) => {
    setOwnOpen(v);
    onOpenChange?.(v);
  };
  if (!token) return null;
  if (target.targetUserId !== null && target.targetUserId !== undefined && selfId !== null && String(target.targetUserId) === String(selfId)) return null;

  const label = t('kit.report.trigger', 'Signaler');
  let node: ReactNode = null;
  if (variant === 'custom') node = trigger?.(() => setOpen(true)) ?? null;
  else if (variant === 'icon') {
    node = (
      <IconButton variant="ghost" label={t('kit.report.iconLabel', 'Signaler ce contenu')} onClick={() => setOpen(true)} data-testid="report-trigger">
        <Flag size={15} />
      </IconButton>
    );
  } else if (variant === 'menu') {
    node = (
      <button type="button" role="menuitem" className="danger" onClick={() => setOpen(true)} data-testid="report-trigger">
        <Flag size={14} /> {label}
      </button>
    );
  } else {
    node = (
      <Button variant="ghost" size="sm" leftIcon={<Flag size={14} />} onClick={() => setOpen(true)} data-testid="report-trigger">{label}</Button>
    );
  }
  return (
    <>
      {node}
      {open && <ReportDialog open onClose={() => setOpen(false)} target={target} title={title} defaultCategory={defaultCategory} onReported={onReported} />}
    </>
  );
}
