import { useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { ChevronDown } from 'lucide-react';
import { useNavigationStore } from '../../shell/stores/navigation';
import { useIsStaff } from '../../accounts';
import { useDismiss } from '../../shell/kit';
import { MAIN_VIEWS } from '../areas';
import { SCOPES, scopeLabel, tabLabel } from './navModel';

/** What the trigger names: the place the content shows (settings, an open
 *  application, a tab of its own), else the scope. */
function useShownPlace(): string {
  const { t } = useTranslation();
  const { scope, navTab, mainView, settingsOpen } = useNavigationStore();
  if (settingsOpen) return t('layout.contentSettings', 'Paramètres');
  if (mainView) return t(`mainViews.${mainView}`, MAIN_VIEWS[mainView]?.title ?? mainView);
  return tabLabel(t, navTab) ?? scopeLabel(t, scope);
}

export function ScopeSelector() {
  const { t } = useTranslation();
  const scope = useNavigationStore((s) => s.scope);
  const setScope = useNavigationStore((s) => s.actions.setScope);
  const isStaff = useIsStaff();
  const list = SCOPES.filter((s) => !s.staffOnly || isStaff);
  const [open, setOpen] = useState(false);
  const [active, setActive] = useState(0);
  const trigger = useRef<HTMLButtonElement>(null);
  const root = useRef<HTMLDivElement>(null);
  useDismiss(open, root, () => setOpen(false));
  const shown = useShownPlace();

  useEffect(() => {
    if (open) setActive(Math.max(0, list.findIndex((s) => s.id === scope)));
    // Only opening moves the highlight; a scope change while open does not.
  }, [open]);

  const choose = (id: string) => {
    setScope(id);
    setOpen(false);
    trigger.current?.focus();
  };

  const onKey = (e: React.KeyboardEvent) => {
    if (!open) {
      if (['ArrowDown', 'Enter', ' '].includes(e.key)) {
        e.preventDefault();
        setOpen(true);
      }
      return;
    }
    if (e.key === 'ArrowDown') setActive((i) => (i + 1) % list.length);
    else if (e.key === 'ArrowUp') setActive((i) => (i - 1 + list.length) % list.length);
    else if (e.key === 'Home') setActive(0);
    else if (e.key === 'End') setActive(list.length - 1);
    else if (e.key === 'Enter' || e.key === ' ') choose(list[active].id);
    else if (e.key === 'Escape') {
      setOpen(false);
      trigger.current?.focus();
    } else if (e.key === 'Tab') setOpen(false);
    else if (/^[0-9]$/.test(e.key)) {
      const hit = list.find((s) => s.key === e.key);
      if (hit) choose(hit.id);
    } else return;
    e.preventDefault();
  };

  return (
    <div className="qzn-scope" ref={root} onKeyDown={onKey}>
      <button ref={trigger} type="button" className="qzn-scope-trigger" aria-haspopup="listbox" aria-expanded={open} data-testid="scope-trigger" onClick={() => setOpen(!open)}>
        {shown}
        <ChevronDown size={14} />
      </button>
      {open && (
        <div className="qzn-scope-menu">
          <ul role="listbox" aria-label={t('scope.label', 'Scope')} tabIndex={-1} ref={(el) => el?.focus()}>
            {list.map((s, i) => (
              <li key={s.id} role="option" aria-selected={s.id === scope} data-scope={s.id} className={i === active ? 'active' : ''} onMouseEnter={() => setActive(i)} onClick={() => choose(s.id)}>
                <span>{t(`scope.${s.id}`, s.label)}</span>
                <small>{t(`scope.${s.id}_hint`, s.hint)}</small>
                <kbd>{s.key}</kbd>
              </li>
            ))}
          </ul>
          <footer>
            <span>{t('scope.navigate', '↑↓ naviguer')}</span>
            <span>{t('scope.choose', '↵ choisir')}</span>
            <span>{t('scope.shortcut', '0-9 raccourci')}</span>
          </footer>
        </div>
      )}
    </div>
  );
}
