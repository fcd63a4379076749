// The market area as the shell sees it: the advertiser space, opened as a
// main view (from a sign-in started in the space, or from the ads settings).
import { defineArea, lazyScreen } from '../shell/areas/define';
import { registerSlot } from '../shell/slots';
import { registerPlatformSubscription } from '../accounts';
import { payments } from './payments';

export const market = defineArea({
  name: 'market',
  screens: {
    AdvertiserSpace: lazyScreen(() => import('./ads/AdvertiserSpace'), 'AdvertiserSpace'),
  },
  views: {
    advertiser: { title: 'Espace annonceurs', screen: 'AdvertiserSpace' },
  },
});

// Its sections of the settings screen, by their id in the settings menu.
registerSlot('settings', { id: 'streamerads', load: () => import('./ads/StreamerAdsSettings').then((m) => m.StreamerAdsSettings) });
registerSlot('settings', { id: 'streamerrevenue', load: () => import('./ads/StreamerSections').then((m) => m.StreamerRevenueSection) });

// The paid plans of the settings and the tier hydration go through its
// payments service.
registerPlatformSubscription({ status: payments.subscriptionStatus, subscribe: payments.subscribePlatform, cancel: payments.cancelSubscription });

// What the other areas read of this one.

// Stores
export { defaultTipAmount, useGemsWalletStore, walletActions } from './wallet/store';

// Helpers
export { CHANNEL_TIERS, payments, paymentsAvailable } from './payments';
export { gemsApi } from './wallet/api';
export { onTipSent } from './wallet/tips';
