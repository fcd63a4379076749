// The banner tab against the bridge double: a picked file of another kind is
// refused before the crop dialog, "Retirer" clears the store's banner, and
// the accent is sent on a swatch, on blur of a changed colour and as null.
import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { installBridgeDouble, type BridgeDouble } from '../../shell/bridge/double';
import { initI18n } from '../../shell/i18n';
import { useAuthStore } from '../../shell/stores/auth';
import { useToastStore } from '../../shell/stores/toast';
import { useGroupsStore, type GroupSummary } from '../stores/groups';
import { BannerTab } from './BannerTab';

let b: BridgeDouble;
const group: GroupSummary = { id: 'g1', name: 'Crew', iconUrl: null, ownerId: '7', bannerUrl: 'https://media.test/b.jpg', themeAccent: null, isOfficial: false, themeConfig: null, homeConfig: null, kind: 'community' };
const stored = () => useGroupsStore.getState().groups[0];
const toasts = () => useToastStore.getState().toasts.map((t) => t.title);

beforeEach(() => {
  initI18n();
  b = installBridgeDouble();
  useAuthStore.setState({ token: 'tok', user: { id: '7', displayName: 'kai', nickname: 'Kai' }, status: 'connected', hydrated: true });
  useGroupsStore.getState().actions.setGroups([group]);
  useToastStore.setState({ toasts: [] });
});
afterEach(cleanup);

describe('banner tab', () => {
  it('refuses a picked file that is not an image', async () => {
    b.handle('plugin:dialog|open', () => '/home/kai/scan.tiff');
    render(<BannerTab group={group} />);
    fireEvent.click(screen.getByTestId('group-banner-pick'));
    await waitFor(() => expect(toasts()).toContain('Format non supporté'));
    expect(screen.queryByTestId('crop-stage')).toBeNull();
    expect(b.callsOf('upload_group_banner_cropped')).toHaveLength(0);
  });

  it('clears the banner and sends the accent choices', async () => {
    b.handle('group_banner_clear', () => null);
    b.handle('group_set_accent', (args) => (args?.accent ? String(args.accent).toUpperCase() : null));
    const { rerender } = render(<BannerTab group={group} />);
    fireEvent.click(screen.getByText('Retirer'));
    await waitFor(() => expect(stored().bannerUrl).toBeNull());
    expect(b.callsOf('group_banner_clear')).toEqual([{ token: 'tok', groupId: 'g1' }]);

    fireEvent.click(screen.getByLabelText('Cobalt'));
    await waitFor(() => expect(stored().themeAccent).toBe('#4285F4'));
    rerender(<BannerTab group={stored()} />);
    const colour = screen.getByLabelText('Couleur personnalisée');
    // The same colour again is not sent.
    fireEvent.blur(colour);
    fireEvent.change(colour, { target: { value: '#112233' } });
    fireEvent.blur(colour);
    await waitFor(() => expect(stored().themeAccent).toBe('#112233'));
    fireEvent.click(screen.getByText('Réinitialiser'));
    await waitFor(() => expect(stored().themeAccent).toBeNull());
    expect(b.callsOf('group_set_accent').map((a) => a?.accent)).toEqual(['#4285F4', '#112233', null]);
  });
});
