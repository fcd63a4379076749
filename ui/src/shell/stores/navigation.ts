import { create } from 'zustand';
import { onAccountSwitch } from './accountScope';

export type Scope = string;
export type NavTab = 'globe' | 'home' | 'riror' | 'groupes' | 'amis' | 'notifs' | 'profile' | 'create' | 'settings';

interface NavigationState {
  scope: Scope;
  navTab: NavTab;
  settingsOpen: boolean;
  /** The settings section asked for when settings were opened (null: the first). */
  settingsSection: string | null;
  appsModalOpen: boolean;
  weatherModalOpen: boolean;
  mainView: string | null;
  searchQuery: string;
  pendingGeoSelect: { kind: 'city' | 'country'; name: string; stamp: number } | null;
  pendingFeedTab: { tab: string; stamp: number } | null;
  pendingPartyOpen: { partyId: string; stamp: number } | null;
  /** A request to open the post composer (the composer itself lives with the social screens). */
  composerRequest: { type?: string; stamp: number } | null;
  actions: {
    setScope(s: Scope): void;
    setNavTab(t: NavTab): void;
    openSettings(section?: string): void;
    closeSettings(): void;
    openAppsModal(): void;
    closeAppsModal(): void;
    openWeatherModal(): void;
    closeWeatherModal(): void;
    setMainView(v: string): void;
    closeMainView(): void;
    setSearchQuery(q: string): void;
    selectCity(name: string): void;
    selectCountry(name: string): void;
    requestFeedTab(tab: string): void;
    consumeFeedTab(): void;
    requestOpenParty(partyId: string): void;
    consumePartyOpen(): void;
    requestComposer(type?: string): void;
    reset(): void;
  };
}

const defaults = () => ({
  scope: 'globe', navTab: 'globe' as NavTab, settingsOpen: false, settingsSection: null as string | null, appsModalOpen: false, weatherModalOpen: false,
  mainView: null, searchQuery: '', pendingGeoSelect: null, pendingFeedTab: null, pendingPartyOpen: null, composerRequest: null,
});

// Stamps only grow, so a repeated request is still seen as new after the
// previous one was consumed.
let stamp = 0;
const nextStamp = () => ++stamp;

export const useNavigationStore = create<NavigationState>()((set) => ({
  ...defaults(),
  actions: {
    // The globe scope is the Globe tab's content: choosing it lights the tab.
    setScope: (scope) => set({ scope, navTab: scope === 'globe' ? 'globe' : 'home', mainView: null }),
    // A tab leaves the application that was open (its content replaces it).
    setNavTab: (navTab) => set({ navTab, mainView: null }),
    openSettings: (section) => set({ settingsOpen: true, settingsSection: section ?? null }),
    closeSettings: () => set({ settingsOpen: false }),
    openAppsModal: () => set({ appsModalOpen: true }),
    closeAppsModal: () => set({ appsModalOpen: false }),
    openWeatherModal: () => set({ weatherModalOpen: true, appsModalOpen: false }),
    closeWeatherModal: () => set({ weatherModalOpen: false }),
    setMainView: (mainView) => set({ mainView, navTab: 'home', appsModalOpen: false, settingsOpen: false }),
    closeMainView: () => set({ mainView: null }),
    setSearchQuery: (searchQuery) => set({ searchQuery }),
    selectCity: (name) =>
      set({ scope: 'globe', navTab: 'globe', searchQuery: '', pendingGeoSelect: { kind: 'city', name, stamp: nextStamp() } }),
    selectCountry: (name) =>
      set({ scope: 'globe', navTab: 'globe', searchQuery: '', pendingGeoSelect: { kind: 'country', name, stamp: nextStamp() } }),
    requestFeedTab: (tab) => set({ pendingFeedTab: { tab, stamp: nextStamp() } }),
    consumeFeedTab: () => set({ pendingFeedTab: null }),
    requestOpenParty: (partyId) =>
      set({
        mainView: 'parties', navTab: 'home', appsModalOpen: false, settingsOpen: false,
        pendingPartyOpen: { partyId, stamp: nextStamp() },
      }),
    consumePartyOpen: () => set({ pendingPartyOpen: null }),
    requestComposer: (type) => set({ composerRequest: { type, stamp: nextStamp() } }),
    reset: () => set(defaults()),
  },
}));

// Every session starts at the globe, whoever had the window before.
onAccountSwitch(() => useNavigationStore.getState().actions.reset());
