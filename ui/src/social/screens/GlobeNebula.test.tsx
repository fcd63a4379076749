import { cleanup, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

afterEach(cleanup);

beforeEach(async () => {
  localStorage.clear();
  vi.resetModules();
  (await import('../../shell/i18n')).initI18n();
});

describe('globe home screen', () => {
  it('shows neither the drag hint nor the view buttons when the 3D view cannot start', async () => {
    const { GlobeNebula } = await import('./GlobeNebula');
    render(<GlobeNebula />);
    await waitFor(() => expect(screen.getByText('La vue 3D n\'est pas disponible sur cette machine.')).toBeTruthy());
    expect(screen.queryByText('Glisse pour tourner · molette pour zoomer · clique une ville')).toBeNull();
    for (const name of ['Zoomer', 'Dézoomer', 'Recentrer', 'Masquer la météo', 'Afficher la météo']) expect(screen.queryByRole('button', { name })).toBeNull();
    expect(screen.getByTestId('globe-cities')).toBeTruthy();
  });
});
