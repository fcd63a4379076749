// The streamer's subscriber badges: one rule per months threshold.
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Trash2, X } from 'lucide-react';
import { showToast } from '../../shell/toasts';
import { isBadgeImage, parseMonths, useSubBadgesStore } from './badges';
import { usePanelsUiStore } from './ui';

export function BadgePanel() {
  const { t } = useTranslation();
  const rules = useSubBadgesStore((s) => s.rules);
  const a = useSubBadgesStore((s) => s.actions);
  const close = usePanelsUiStore((s) => s.actions.closeSide);
  const [months, setMonths] = useState('');
  const [emoji, setEmoji] = useState('');
  const [label, setLabel] = useState('');
  const add = () => {
    const n = parseMonths(months);
    if (n === null) {
      showToast({ variant: 'warning', title: t('streamPanels.badges.badMonths', 'Mois invalides'), description: t('streamPanels.badges.badMonthsBody', 'Entre un nombre entier de mois (0 ou plus).') });
      return;
    }
    a.addRule(n, emoji, label);
    setMonths('');
    setEmoji('');
    setLabel('');
  };
  return (
    <aside className="qzn-studio-panel qzn-side" data-testid="studio-badges-panel">
      <header className="qzn-studio-panel-head">
        <h3>{t('streamPanels.badges.title', 'Badges abonnés')}</h3>
        <button type="button" className="qzn-studio-add" onClick={() => a.restoreDefaults()} data-testid="studio-badges-default">{t('streamPanels.badges.defaults', 'Défaut')}</button>
        <button type="button" className="qzn-studio-icon" title={t('streamPanels.close', 'Fermer')} onClick={close}><X size={14} /></button>
      </header>
      <ul className="qzn-side-list" data-testid="studio-badges-list">
        {rules.map((r) => (
          <li key={r.id} data-testid="studio-badge-rule">
            <span className="qzn-badge-emoji">{isBadgeImage(r.emoji) ? <img src={r.emoji} alt="" /> : r.emoji}</span>
            <span>{t('streamPanels.badges.from', 'dès {{n}} mois', { n: r.minMonths })}</span>
            <span className="qzn-muted">{r.label}</span>
            <button type="button" className="qzn-studio-icon" title={t('streamPanels.badges.delete', 'Supprimer')} onClick={() => a.removeRule(r.id)}><Trash2 size={12} /></button>
          </li>
        ))}
      </ul>
      <form
        className="qzn-side-form"
        onSubmit={(e) => {
          e.preventDefault();
          add();
        }}
      >
        <input value={months} onChange={(e) => setMonths(e.target.value)} inputMode="numeric" placeholder={t('streamPanels.badges.months', 'Mois')} aria-label={t('streamPanels.badges.months', 'Mois')} data-testid="studio-badge-months" />
        <input value={emoji} onChange={(e) => setEmoji(e.target.value)} placeholder="⭐" aria-label={t('streamPanels.badges.emoji', 'Emoji ou image')} />
        <input value={label} onChange={(e) => setLabel(e.target.value)} placeholder={t('streamPanels.badges.labelPlaceholder', '{{n}} mois', { n: parseMonths(months) ?? 'n' })} aria-label={t('streamPanels.badges.label', 'Libellé')} />
        <button type="submit" className="qzn-studio-add" data-testid="studio-badge-add">{t('streamPanels.badges.add', 'Ajouter')}</button>
      </form>
    </aside>
  );
}
