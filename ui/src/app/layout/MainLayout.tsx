import { lazy, Suspense, useEffect, useRef, useState, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { Bell, Bot, Check, Globe2, Home, Plus, Power, Search, Settings as SettingsIcon, User, Users, Zap } from 'lucide-react';
import { LogOut } from '../../shell/kit/dirIcons';
import { errorText, listen } from '../../shell/bridge';
import { shellApi } from '../../shell/api';
import { ErrorBoundary } from '../../shell/ErrorBoundary';
import { ScreenShown } from '../../shell/screenShown';
import { Avatar, CountBadge, readingKey, resolveAvatarUrl, Spinner, StyledUserName, useDismiss } from '../../shell/kit';
import { useProfilesStore, STATUS_INFO, usePresenceStore, type OwnStatus, createTracker, useQrScannerStore, selectUnreadCount, useNotificationsStore, useOwnPresenceDisplay, useChannelMessagesStore, useMessagesPoll, loadQrScanner } from '../../social';
import { useAuthStore } from '../../shell/stores/auth';
import { useConnectivityStore } from '../../shell/stores/connectivity';
import { useNavigationStore, type NavTab } from '../../shell/stores/navigation';
import { useSettingsStore } from '../../shell/stores/settings';
import { useMockStore } from '../../shell/mock';
import { useEnvStore } from '../../shell/stores/env';
import { geoscopeLabel, useGeoscopeStore } from '../../shell/geoscope';
import { showToast } from '../../shell/toasts';
import { MAIN_VIEWS, screenComponent, type ScreenName } from '../areas';
import { BOTTOM_NAV, breakpointOf, EXTRA_SCOPE_SCREENS, onNavigate, SCOPES, scopeLabel, tabLabel, TAB_SCREENS } from './navModel';
import { ScopeSelector } from './ScopeSelector';
import { SearchField, SearchPalette } from './Search';

import { Placeholder } from '../../shell/layout/Placeholder';
import { ReviewBanner } from '../../staff/ReviewBanner';
import { CarMode } from '../../shell/layout/CarMode';
import { windowDragHandlers } from '../../shell/layout/platform';
import { useCompanionStore } from '../../ai';
import { useMediaSectionStore } from '../../streaming';
import { useThemeStore } from '../../shell/stores/theme';
import { useMenusStore } from '../../shell/stores/menus';
import { ExpiringMediaBanner } from '../../social/ExpiringMediaBanner';
import { useTrustLevelToast } from '../../accounts';
import { VoiceBar } from '../../shell/voice/VoiceBar';
import { WalletButton } from '../../market/wallet/WalletDialog';

// The scanner loads its decoder the first time it is opened.
const QrScanner = lazy(loadQrScanner);

const WELCOME_CHANNEL = 'demo-channel-bienvenue';

const Fallback = () => (
  <div className="qzn-center-fill">
    <Spinner size={28} />
  </div>
);

function Screen({ name }: { name: ScreenName }) {
  const C = screenComponent(name);
  return <C />;
}

/** The own status as the menus name it, in the interface's language. */
export function useStatusLabel() {
  const { t } = useTranslation();
  return (s: OwnStatus) => t(`status.${s}`, STATUS_INFO[s].label);
}

function UserMenu() {
  const { t } = useTranslation();
  const user = useAuthStore((s) => s.user);
  const status = usePresenceStore((s) => s.status);
  const setStatus = usePresenceStore((s) => s.actions.setStatus);
  const nav = useNavigationStore((s) => s.actions);
  const open = useMenusStore((s) => s.userMenuOpen);
  const setOpen = useMenusStore((s) => s.setUserMenuOpen);
  const root = useRef<HTMLDivElement>(null);
  const loggingOut = useRef(false);
  const display = useOwnPresenceDisplay();
  const statusLabel = useStatusLabel();
  const name = user?.nickname || user?.displayName || '?';
  const profile = useProfilesStore((s) => (user ? s.profilesById[user.id] : undefined));
  useDismiss(open, root, () => setOpen(false));
  // The menu never outlives the layout (a sign-out closes it for the next session).
  useEffect(() => () => setOpen(false), [setOpen]);

  const logout = async () => {
    if (loggingOut.current) return;
    loggingOut.current = true;
    try {
      const forgotten = await useAuthStore.getState().actions.signOut();
      showToast({
        variant: 'success',
        title: t('signOut.doneTitle', 'Déconnexion réussie'),
        description: forgotten ? t('signOut.doneDesc', 'Ta session n’est plus enregistrée sur cet ordinateur.') : t('signOut.localDesc', 'Session fermée sur cet appareil.'),
      });
    } catch (e) {
      showToast({ variant: 'danger', title: t('signOut.failedTitle', 'Échec déconnexion'), description: errorText(e) });
    } finally {
      loggingOut.current = false;
    }
  };

  return (
    <div className="qzn-usermenu" ref={root}>
      <button type="button" className="qzn-avatar-btn" aria-haspopup="menu" aria-expanded={open} onClick={() => setOpen(!open)} style={{ boxShadow: `0 0 0 2px ${display.color}` }} title={display.label} data-testid="user-menu" data-user-id={user?.id ?? ''}>
        <Avatar src={resolveAvatarUrl(profile?.avatarUrl)} name={name} size={34} />
      </button>
      {open && (
        <div role="menu" className="qzn-menu" onClick={() => setOpen(false)} data-testid="user-menu-list">
          <div className="qzn-menu-head">
            <strong data-testid="user-name"><StyledUserName nickname={user?.nickname} username={user?.displayName} style={typeof profile?.usernameStyle === 'string' ? profile.usernameStyle : null} /></strong>
            <small><bdi>@{(user?.displayName ?? '').toLowerCase().replace(/\s+/g, '')}</bdi></small>
          </div>
          <button role="menuitem" type="button" onClick={() => nav.setNavTab('profile')}><User size={14} /> {t('topbar.profile', 'Profil')}</button>
          <button role="menuitem" type="button" onClick={() => nav.openSettings()}><SettingsIcon size={14} /> {t('topbar.settings', 'Paramètres')} <kbd>Ctrl ,</kbd></button>
          <hr />
          <div role="group" aria-label={t('status.menuLabel', 'Statut')} data-testid="status-menu">
            {(['online', 'away', 'busy', 'invisible'] as OwnStatus[]).map((s) => (
              <button key={s} role="menuitemradio" aria-checked={status === s} data-status={s} className={status === s ? 'current' : ''} type="button" onClick={() => setStatus(s)}>
                <i className="qzn-dot" style={{ background: STATUS_INFO[s].color }} /> {statusLabel(s)}
                {status === s && <Check size={14} className="qzn-menu-check" aria-hidden />}
              </button>
            ))}
          </div>
          <hr />
          <button role="menuitem" type="button" className="danger" onClick={logout} data-testid="logout"><LogOut size={14} /> {t('topbar.logout', 'Déconnexion')}</button>
          <button role="menuitem" type="button" className="danger" onClick={() => shellApi.quit().catch(() => undefined)}><Power size={14} /> {t('topbar.quit', 'Fermer')}</button>
        </div>
      )}
    </div>
  );
}

function BottomNav() {
  const { t } = useTranslation();
  const tab = useNavigationStore((s) => s.navTab);
  const scope = useNavigationStore((s) => s.scope);
  const mainView = useNavigationStore((s) => s.mainView);
  const nav = useNavigationStore((s) => s.actions);
  // The lit tab is the one whose content shows: none over an open application,
  // Globe whenever the globe scope's content shows.
  const lit = (id: string) => !mainView && (id === 'globe' ? (tab === 'globe' || tab === 'home') && scope === 'globe' : tab === id);
  const icons: Record<string, ReactNode> = { globe: <Globe2 size={18} />, riror: <Zap size={18} />, create: <Plus size={20} />, groupes: <Users size={18} />, amis: <Home size={18} /> };
  const refs = useRef<(HTMLButtonElement | null)[]>([]);
  const onKey = (e: React.KeyboardEvent, i: number) => {
    const n = BOTTOM_NAV.length;
    // Right to left, the next tab is on the left.
    const key = readingKey(e.key);
    const to = key === 'ArrowRight' ? (i + 1) % n : key === 'ArrowLeft' ? (i - 1 + n) % n : key === 'Home' ? 0 : key === 'End' ? n - 1 : -1;
    if (to >= 0) {
      e.preventDefault();
      refs.current[to]?.focus();
    }
  };
  return (
    <nav className="qzn-bottomnav" aria-label={t('bottomNav.ariaLabel', 'Navigation principale')}>
      {BOTTOM_NAV.map((item, i) => (
        <button
          key={item.id}
          ref={(el) => { refs.current[i] = el; }}
          type="button"
          data-tab={item.id}
          aria-current={lit(item.id) ? 'page' : undefined}
          className={`${item.id === 'create' ? 'primary' : ''} ${lit(item.id) ? 'active' : ''}`}
          onKeyDown={(e) => onKey(e, i)}
          onClick={() => {
            nav.closeSettings();
            if (item.id === 'create') nav.requestComposer();
            // The Globe tab is the globe, whatever scope was chosen before.
            else if (item.id === 'globe') nav.setScope('globe');
            else nav.setNavTab(item.id as NavTab);
          }}
        >
          {icons[item.id]}
          <span>{t(`bottomNav.${item.id}`, item.label)}</span>
        </button>
      ))}
    </nav>
  );
}

function Banners() {
  const { t } = useTranslation();
  const mock = useMockStore((s) => s.enabled);
  const env = useEnvStore((s) => s.env);
  const geo = useGeoscopeStore();
  const nav = useNavigationStore((s) => s.actions);
  const place = geo.kind === 'world' ? t('layout.world', 'Monde entier') : geoscopeLabel(geo);
  return (
    <>
      {mock && env === 'preprod' && <span className="qzn-chip" data-testid="mock-badge" role="status" aria-label={t('layout.mockBadge', 'Mock Mode actif — données factices')} title={t('layout.mockHint', 'Les commandes répondent avec des données de démonstration — interrupteur dans les outils développeur des paramètres.')}>Mock</span>}
      {geo.kind !== 'world' && (
        <span key={geo.resonanceStamp} role="status" className="qzn-chip qzn-geo" style={{ ['--geo-accent' as string]: geo.accent ?? 'var(--color-accent)' }} title={t('layout.geoChipHint', 'Scope actif : {{place}} — clic pour changer sur le Globe', { place })}>
          <button type="button" onClick={() => nav.setScope('globe')}>{t('layout.geoChip', 'Scope géographique : {{place}}', { place })}</button>
          <button type="button" aria-label={t('layout.geoClear', 'Désactiver le scope géographique')} onClick={() => geo.clearToWorld()}>✕</button>
          <i className="qzn-geo-tint" aria-hidden />
        </span>
      )}
    </>
  );
}

export function MainLayout() {
  const { t } = useTranslation();
  const token = useAuthStore((s) => s.token);
  const { scope, navTab, settingsOpen, mainView } = useNavigationStore();
  const nav = useNavigationStore((s) => s.actions);
  const wsConnected = useConnectivityStore((s) => s.wsConnected);
  const clientReachable = useConnectivityStore((s) => s.clientReachable);
  const [paletteOpen, setPaletteOpen] = useState(false);
  const scannerOpen = useQrScannerStore((s) => s.open);
  const companionOpen = useCompanionStore((s) => s.open);
  const headerWallpaper = useThemeStore((s) => s.headerWallpaper);
  const unreadNotifications = useNotificationsStore(selectUnreadCount);
  const [bp, setBp] = useState(() => breakpointOf(window.innerWidth));
  const [partiesMounted, setPartiesMounted] = useState(false);
  const [groupsMounted, setGroupsMounted] = useState(false);
  useTrustLevelToast();
  useMessagesPoll();

  const showParties = mainView === 'parties' || (!mainView && !settingsOpen && (navTab === 'globe' || navTab === 'home') && scope === 'servers');
  const showGroups = !mainView && !settingsOpen && navTab === 'groupes';
  useEffect(() => { if (showParties) setPartiesMounted(true); }, [showParties]);
  useEffect(() => { if (showGroups) setGroupsMounted(true); }, [showGroups]);

  useEffect(() => {
    let frame = 0;
    const on = () => {
      cancelAnimationFrame(frame);
      frame = requestAnimationFrame(() => setBp(breakpointOf(window.innerWidth)));
    };
    window.addEventListener('resize', on);
    window.addEventListener('orientationchange', on);
    return () => {
      window.removeEventListener('resize', on);
      window.removeEventListener('orientationchange', on);
    };
  }, []);

  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if ((e.ctrlKey || e.metaKey) && e.key.toLowerCase() === 'k') {
        e.preventDefault();
        setPaletteOpen((o) => !o);
      }
      if ((e.ctrlKey || e.metaKey) && e.key === ',') {
        e.preventDefault();
        nav.openSettings();
      }
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [nav]);

  useEffect(
    () =>
      onNavigate((d) => {
        if (d.kind === 'open-profile') nav.setNavTab('profile');
        else if (d.kind === 'open-stream') nav.setScope('media');
        else if (d.kind === 'open-media') {
          nav.setScope('media');
          useMediaSectionStore.getState().openSection(d.section ?? 'discover');
        }
        else nav.setNavTab('globe');
      }),
    [nav],
  );
  // The tray brings the window back where it was: an open application stays.
  useEffect(() => listen('tray://open', () => { if (!useNavigationStore.getState().mainView) nav.setNavTab('home'); }), [nav]);
  useEffect(() => {
    void useChannelMessagesStore.getState().actions.hydrateFromCache(WELCOME_CHANNEL);
  }, []);

  // Scope analytics: one event per page and feature per 5 s.
  const tracker = useRef(createTracker());
  useEffect(() => {
    tracker.current(mainView ? `app:${mainView}` : `scope:${scope}`, mainView ?? scope);
  }, [scope, mainView]);

  useEffect(() => {
    if (token) void useSettingsStore.getState().actions.hydratePrivacy();
  }, [token]);
  useEffect(() => {
    if (token) void useNotificationsStore.getState().actions.hydrateFromBackend();
  }, [token]);

  const scopeDef = SCOPES.find((s) => s.id === scope);
  let content: ReactNode = null;
  let label = '';
  if (settingsOpen) {
    label = t('layout.contentSettings', 'Paramètres');
    content = (
      <>
        <div className="qzn-backbar"><button type="button" onClick={() => nav.closeSettings()}>{t('common.back', 'Retour')}</button></div>
        <Screen name="Settings" />
      </>
    );
  } else if (mainView && mainView !== 'parties') {
    const view = MAIN_VIEWS[mainView];
    label = t(`mainViews.${mainView}`, view?.title ?? mainView);
    content = (
      <>
        <div className="qzn-backbar"><button type="button" onClick={() => nav.closeMainView()}>{t('common.back', 'Retour')}</button><span>{label}</span></div>
        {view ? <Screen name={view.screen} /> : <Placeholder title={mainView} />}
      </>
    );
  } else if (!showParties && !showGroups) {
    if (navTab === 'globe' || navTab === 'home' || navTab === 'create' || navTab === 'settings') {
      label = t('layout.contentScope', 'scope {{scope}}', { scope: scopeLabel(t, scope) });
      const name = scopeDef && scopeDef.screen !== 'parties-pane' ? scopeDef.screen : EXTRA_SCOPE_SCREENS[scope];
      content = name ? <Screen name={name} /> : <Placeholder title={scope} />;
    } else {
      label = tabLabel(t, navTab) ?? navTab;
      const target = TAB_SCREENS[navTab];
      content = target && target !== 'groups-pane' ? <Screen name={target} /> : null;
    }
  }

  return (
    <div className="qzn-layout" data-bp={bp} data-testid="main-layout" data-scope={scope} data-tab={navTab}>
      <ReviewBanner />
      <ExpiringMediaBanner />
      <div className="qzn-banners"><Banners /></div>
      <header className={`qzn-header${headerWallpaper ? ' qzn-header-wallpaper' : ''}`} data-drag-region {...windowDragHandlers}>
        <div className="qzn-brand"><img src="/qu3nzo-mark.png" alt="" width={24} height={24} /> Qu3nzo</div>
        <ScopeSelector />
        <SearchField />
        <div className="qzn-header-actions">
          {/* A client that does not answer says so in words: every action would fail. */}
          {!clientReachable && <span className="qzn-link-down" role="alert" data-testid="client-unreachable">{t('errors.clientUnreachable', 'Client Qu3nzo injoignable.')}</span>}
          <span className={`qzn-link-state ${!clientReachable ? 'down' : wsConnected ? 'on' : 'off'}`} data-testid="ws-state" title={!clientReachable ? t('errors.clientUnreachable', 'Client Qu3nzo injoignable.') : wsConnected ? t('layout.linkOn', 'Temps réel connecté') : t('layout.linkOff', 'Temps réel hors ligne')} />
          <button type="button" className="qzn-icon-btn" aria-label={t('topbar.search', 'Rechercher')} onClick={() => setPaletteOpen(true)}><Search size={16} /></button>
          <button type="button" className="qzn-icon-btn" aria-pressed={companionOpen} aria-label={companionOpen ? t('topbar.companionClose', 'Fermer le Companion IA') : t('topbar.companionOpen', 'Ouvrir le Companion IA')} onClick={() => useCompanionStore.getState().toggle()}><Bot size={16} /></button>
          <WalletButton />
          <button type="button" className="qzn-icon-btn" aria-label={t('topbar.notifications', 'Notifications')} onClick={() => nav.setNavTab('notifs')}><Bell size={16} /><CountBadge count={unreadNotifications} /></button>
          <UserMenu />
        </div>
      </header>
      <main className="qzn-content" data-view={settingsOpen ? 'settings' : undefined} aria-label={t('layout.content', 'Contenu : {{label}}', { label })}>
        <ErrorBoundary>
          <Suspense fallback={<Fallback />}>{content}</Suspense>
        </ErrorBoundary>
        {partiesMounted && (
          <div className="qzn-pane" hidden={!showParties} data-testid="parties-pane">
            <div className="qzn-backbar">
              {mainView === 'parties' && <button type="button" onClick={() => nav.closeMainView()}>{t('common.back', 'Retour')}</button>}
              <span>{t('layout.partiesPane', 'Parties · Tous les types')}</span>
            </div>
            <ScreenShown shown={showParties}><ErrorBoundary><Suspense fallback={<Fallback />}><Screen name="Parties" /></Suspense></ErrorBoundary></ScreenShown>
          </div>
        )}
        {groupsMounted && (
          <div className="qzn-pane qzn-pane-fill" hidden={!showGroups} data-testid="groups-pane">
            <ScreenShown shown={showGroups}><ErrorBoundary><Suspense fallback={<Fallback />}><Screen name="Groupes" /></Suspense></ErrorBoundary></ScreenShown>
          </div>
        )}
      </main>
      {/* The voice bar sits in the flow above the navigation, covering nothing. */}
      <VoiceBar />
      {!settingsOpen && <BottomNav />}
      <SearchPalette open={paletteOpen} onClose={() => setPaletteOpen(false)} onScanQr={() => useQrScannerStore.getState().setOpen(true)} />
      {scannerOpen && <Suspense fallback={null}><QrScanner /></Suspense>}
      {/* Overlays of later screens mount here, in this order: post composer,
          weather dialog, companion panel, stream viewer, feed media player,
          wallet dialog, the globe-only overlay, call overlay, voice bar. */}
      <Suspense fallback={null}><Screen name="PostComposer" /></Suspense>
      <Suspense fallback={null}><Screen name="WeatherModal" /></Suspense>
      <Suspense fallback={null}><Screen name="AICompanion" /></Suspense>
      <Suspense fallback={null}><Screen name="FeedMediaPlayer" /></Suspense>
      <Suspense fallback={null}><Screen name="CallOverlay" /></Suspense>
      {token && <Suspense fallback={null}><Screen name="PartyInviteWatcher" /></Suspense>}
      <CarMode />
    </div>
  );
}
