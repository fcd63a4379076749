import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

afterEach(() => cleanup());
beforeEach(() => {
  localStorage.clear();
  vi.resetModules();
});

async function setUp(tier: string, trust: Record<string, unknown> = {}) {
  const { initI18n } = await import('../../shell/i18n');
  initI18n();
  const { usePermissionsStore } = await import('../stores/permissions');
  usePermissionsStore.setState({ tier: tier as never, trustScore: 64 });
  const { useTrustStore } = await import('../stores/trust');
  useTrustStore.setState(trust);
  const { useToastStore } = await import('../../shell/stores/toast');
  const { TierHub } = await import('./TierHub');
  return { TierHub, usePermissionsStore, useTrustStore, toasts: () => useToastStore.getState().toasts.map((x) => x.title) };
}

describe('TierHub screen', () => {
  it.each([
    { tier: 'official', demote: true, verify: false },
    { tier: 'contributor', demote: true, verify: true },
    { tier: 'normal', demote: false, verify: true },
    { tier: 'owner', demote: false, verify: true },
  ])('offers demotion $demote and verification $verify to $tier', async ({ tier, demote, verify }) => {
    const { TierHub } = await setUp(tier);
    render(<TierHub />);
    expect(!!screen.queryByTestId('tierhub-demote')).toBe(demote);
    expect(!!screen.queryByTestId('tierhub-verify')).toBe(verify);
    expect(screen.getByTestId('tierhub-row-current').dataset.tier).toBe(tier);
  });

  it('demotes an official one step with a toast, shows the trust, the features and a ban that can be lifted', async () => {
    const now = Date.now();
    const { TierHub, usePermissionsStore, useTrustStore, toasts } = await setUp('official', {
      bannedUntil: now + 2 * 86_400_000 + 3 * 3_600_000 + 30 * 60_000,
      impactLog: [{ delta: -15, reason: 'validated_report', detail: '#12', ts: now }],
    });
    render(<TierHub />);
    expect(screen.getByTestId('tierhub-row-trust').textContent).toBe('Trust 64/100 · Confirmé');
    expect(screen.getByTestId('tierhub-row-ban').textContent).toContain('2j 3h restantes');
    expect(screen.getByTestId('tierhub-row-impact-0').textContent).toContain('Signalement validé');
    const monetise = screen.getByTestId('tierhub-row-canMonetizeStream');
    expect(Array.from(monetise.querySelectorAll('td')).map((td) => td.textContent)).toEqual(['Nécessite Contributeur', '✓', '✓']);
    fireEvent.click(screen.getByTestId('tierhub-demote'));
    expect(usePermissionsStore.getState().tier).toBe('contributor');
    expect(toasts()).toContain('Rétrogradé en Contributeur');
    fireEvent.click(screen.getByTestId('tierhub-lift-ban'));
    expect(useTrustStore.getState().bannedUntil).toBeNull();
    expect(screen.queryByTestId('tierhub-row-ban')).toBeNull();
    expect(screen.getByTestId('tierhub-journal').textContent).toBe('Aucune décision pour l’instant');
  });
});
