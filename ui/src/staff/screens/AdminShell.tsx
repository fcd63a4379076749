// The staff console: the gate, the page header with the environment switch
// and the local action log, the section menu and the chosen section's panel.
import { useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Lock, ScrollText } from 'lucide-react';
import { accountsApi } from '../../accounts/api';
import { normaliseStaffRole, usePermissionsStore, hasStaffRole, useStaffRole } from '../../accounts';
import { errorText } from '../../shell/bridge';
import { askConfirmation } from '../../shell/confirm';
import { Button } from '../../shell/kit';
import { usePlatformCaps } from '../../shell/layout/platform';
import { useAuthStore } from '../../shell/stores/auth';
import { useEnvStore } from '../../shell/stores/env';
import { showToast } from '../../shell/toasts';
import { consoleApi } from '../api';
import { ActionLogPanel } from '../console/ActionLogPanel';
import { PANELS } from '../console/panels';
import { SECTIONS, sectionOrFirst } from '../console/sectionMap';
import { useConsoleStore } from '../console/stores';
import '../console/console.css';

function Header({ mobile, right }: { mobile: boolean; right?: React.ReactNode }) {
  const { t } = useTranslation();
  return (
    <header className="qzn-admin-header">
      <div>
        <h1>{t('adminShell.title')}</h1>
        <p className="qzn-muted">{right ? t(mobile ? 'adminShell.subtitleMobile' : 'adminShell.subtitle') : t('adminShell.restricted')}</p>
      </div>
      {right && <div className="qzn-admin-header-actions">{right}</div>}
    </header>
  );
}

export function AdminDenied() {
  const { t } = useTranslation();
  return (
    <div className="qzn-admin" data-testid="admin-denied">
      <Header mobile={false} />
      <div className="qzn-admin-denied">
        <Lock size={32} />
        <h2>{t('adminShell.deniedTitle')}</h2>
        <p>{t('adminShell.deniedBody')}</p>
      </div>
    </div>
  );
}

function EnvSwitch() {
  const { t } = useTranslation();
  const env = useEnvStore((s) => s.env);
  const token = useAuthStore((s) => s.token);
  const running = useRef(false);
  const [busy, setBusy] = useState(false);
  const target = env === 'prod' ? 'preprod' : 'prod';
  const launch = async () => {
    if (!token || running.current) return;
    running.current = true;
    setBusy(true);
    try {
      const ok = await askConfirmation(t(target === 'preprod' ? 'adminShell.env.confirmPreprod' : 'adminShell.env.confirmProd'));
      if (!ok) return;
      const launched = target === 'preprod' ? (await consoleApi.launchPreprod()).launched_path : (await consoleApi.launchProd(), null);
      showToast({ variant: 'success', title: t('adminShell.env.launched', { env: target }), description: launched, durationMs: 4000 });
    } catch (e) {
      showToast({ variant: 'danger', title: t('adminShell.env.failed', { env: target }), description: errorText(e), durationMs: 6000 });
    } finally {
      running.current = false;
      setBusy(false);
    }
  };
  return (
    <Button variant="secondary" size="sm" data-testid="admin-env" data-env={env} disabled={busy} onClick={() => void launch()}>
      {t(env === 'prod' ? 'adminShell.env.toPreprod' : 'adminShell.env.toProd')}
    </Button>
  );
}

export function AdminShell() {
  const { t } = useTranslation();
  const role = useStaffRole();
  const mobile = usePlatformCaps().kind === 'mobile';
  const stored = useConsoleStore((s) => s.activeSection);
  const choose = useConsoleStore((s) => s.actions.setActiveSection);
  const hydrateEnv = useEnvStore((s) => s.hydrate);
  const [logOpen, setLogOpen] = useState(false);
  const token = useAuthStore((s) => s.token);
  useEffect(() => {
    void hydrateEnv();
  }, [hydrateEnv]);
  // The role is read again on opening, so a role taken away since the
  // session started closes the console; a failed read keeps the known role
  // (the back end refuses every command anyway).
  useEffect(() => {
    if (!token) return;
    let live = true;
    accountsApi.staffRole().then(
      (r) => live && usePermissionsStore.getState().actions.setStaffRole(normaliseStaffRole(r)),
      () => undefined,
    );
    return () => {
      live = false;
    };
  }, [token]);

  // The gate only hides the screen: every command checks the role again.
  if (!hasStaffRole(role, 'moderation')) return <AdminDenied />;

  const active = sectionOrFirst(stored);
  const section = SECTIONS.find((s) => s.id === active) ?? SECTIONS[0];
  const Panel = PANELS[section.id];
  return (
    <div className={`qzn-admin${mobile ? ' qzn-admin-mobile' : ''}`}>
      <Header
        mobile={mobile}
        right={
          <>
            <EnvSwitch />
            <Button variant="secondary" size="sm" leftIcon={<ScrollText size={14} />} data-testid="admin-log-open" onClick={() => setLogOpen((v) => !v)}>
              {t('adminShell.log.button')}
            </Button>
          </>
        }
      />
      <div className="qzn-admin-body">
        <nav className="qzn-admin-nav" aria-label={t('adminShell.menuLabel')}>
          <ul>
            {SECTIONS.map((s) => (
              <li key={s.id}>
                <button
                  type="button"
                  data-testid={`admin-nav-${s.id}`}
                  aria-current={s.id === section.id ? 'page' : undefined}
                  className={s.id === section.id ? 'is-active' : ''}
                  onClick={() => choose(s.id)}
                >
                  {t(`adminShell.sec.${s.id}.${mobile ? 'short' : 'label'}`)}
                </button>
              </li>
            ))}
          </ul>
          {!mobile && <p className="qzn-admin-nav-footer qzn-muted">{t('adminShell.menuFooter', { count: SECTIONS.length })}</p>}
        </nav>
        <main className="qzn-admin-content" data-testid={`admin-section-${section.id}`}>
          <Panel key={section.id} section={section} />
        </main>
        {logOpen && <ActionLogPanel onClose={() => setLogOpen(false)} />}
      </div>
    </div>
  );
}
