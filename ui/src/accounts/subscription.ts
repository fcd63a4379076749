// The platform subscription (the paid plans) for the settings section and
// the tier hydration. The market area's payments client serves it and
// registers it from its index.ts, so the accounts area never imports it.
export interface SubscriptionStatus {
  active: boolean;
  tier: string | null;
  status: string | null;
  startedAt: string | null;
  currentPeriodEnd: string | null;
  cancelAtPeriodEnd: boolean;
}

export interface PlatformSubscription {
  status(token: string | null): Promise<SubscriptionStatus>;
  /** Opens the payment page of plan `tier`. */
  subscribe(token: string | null, tier: string): Promise<void>;
  /** Stops the renewal; answers the end of the paid period, when known. */
  cancel(token: string | null): Promise<string | null>;
}

const unserved = () => Promise.reject(new Error('No area serves the subscription'));
let served: PlatformSubscription = { status: unserved, subscribe: unserved, cancel: unserved };

/** Serves the platform subscription with `subscription`. */
export function registerPlatformSubscription(subscription: PlatformSubscription) {
  served = subscription;
}

/** The platform subscription; its calls fail while no area serves it. */
export const platformSubscription = () => served;
