import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { groupAbout } from '../testing';

afterEach(() => cleanup());
beforeEach(() => {
  localStorage.clear();
  vi.resetModules();
});

const group = { id: 'G1', name: 'Crew Lyon', iconUrl: null, ownerId: '7', bannerUrl: null, themeAccent: null, isOfficial: false, themeConfig: null, homeConfig: null, kind: 'community' as const };

describe('the general tab of the group administration', () => {
  it('shows the description the group has, and saves only a new one', async () => {
    const { initI18n } = await import('../../shell/i18n');
    initI18n();
    const { installBridgeDouble } = await import('../../shell/bridge/double');
    const b = installBridgeDouble();
    const { useAuthStore } = await import('../../shell/stores/auth');
    useAuthStore.setState({ token: 'tok', user: { id: '7', displayName: 'kai', nickname: 'Kai' }, status: 'connected', hydrated: true });
    b.handle('group_about', () => groupAbout({ id: 'G1', name: 'Crew Lyon', description: 'On joue le soir', city: 'Lyon', country: 'FR' }))
      .handle('group_update', (a) => ({ id: 'G1', name: 'Crew Lyon', icon_url: null, description: a?.description ?? 'On joue le soir', owner_id: '7' }))
      .handle('group_invite_list', () => []);
    const { GeneralTab } = await import('./GeneralTab');
    render(<GeneralTab group={group} />);
    const field = (await screen.findByDisplayValue('On joue le soir', {}, { timeout: 20000 })) as HTMLTextAreaElement;
    expect(screen.getByText('15/240')).toBeTruthy();
    const save = () => screen.getAllByRole('button', { name: 'Enregistrer' })[0] as HTMLButtonElement;
    // Nothing changed yet; an emptied field leaves the description as it is.
    expect(save().disabled).toBe(true);
    fireEvent.change(field, { target: { value: '  ' } });
    expect(save().disabled).toBe(true);
    fireEvent.change(field, { target: { value: 'On joue le soir et le week-end' } });
    await act(async () => fireEvent.click(save()));
    await waitFor(() => expect(b.callsOf('group_update')).toEqual([{ token: 'tok', groupId: 'G1', name: null, description: 'On joue le soir et le week-end', icon: null }]));
    expect(field.value).toBe('On joue le soir et le week-end');
    expect(save().disabled).toBe(true);
  });
});
