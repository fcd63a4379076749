import { beforeEach, describe, expect, it, vi } from 'vitest';

beforeEach(() => {
  localStorage.clear();
  vi.resetModules();
});

describe('tier hydration', () => {
  it('stores a valid tier and the trust score, and only the four staff roles', async () => {
    const { installBridgeDouble } = await import('../shell/bridge/double');
    const b = installBridgeDouble();
    b.handle('me_tier', () => ['official', 72]).handle('me_staff_role', () => 'super_admin');
    const { hydrateTiers } = await import('./tierHooks');
    const { usePermissionsStore } = await import('./stores/permissions');
    await hydrateTiers('tok');
    expect(usePermissionsStore.getState()).toMatchObject({ tier: 'official', trustScore: 72, staffRole: 'super_admin', subscriptionActive: false });
    b.handle('me_tier', () => ['emperor', 10]).handle('me_staff_role', () => 'janitor');
    await hydrateTiers('tok');
    expect(usePermissionsStore.getState()).toMatchObject({ tier: 'official', trustScore: 10, staffRole: null });
  });

  it('demotes an unsubscribed contributor without activity after the grace week', async () => {
    const { runPromotion } = await import('./tierHooks');
    const { usePermissionsStore } = await import('./stores/permissions');
    usePermissionsStore.setState({ tier: 'contributor', trustScore: 60, subscriptionActive: false, lastPromotionAt: Date.now() - 8 * 24 * 3600_000 });
    runPromotion('1');
    expect(usePermissionsStore.getState().tier).toBe('normal');
  });
});
