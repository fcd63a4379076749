import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

afterEach(() => cleanup());

beforeEach(() => {
  localStorage.clear();
  vi.resetModules();
});

async function setup() {
  const { initI18n } = await import('./i18n');
  initI18n();
  const { installBridgeDouble } = await import('./bridge/double');
  const b = installBridgeDouble();
  b.handle('bug_report', () => null);
  const { useUpdateStore } = await import('./stores/update');
  const { UpdateDialog } = await import('./UpdateDialog');
  useUpdateStore.getState().actions.setAvailable('1.1.0', 'Corrections diverses');
  useUpdateStore.getState().actions.openModal();
  render(<UpdateDialog />);
  return { b, store: useUpdateStore };
}

describe('update dialog', () => {
  it('shows the version and notes, and locks itself while installing', async () => {
    const { b, store } = await setup();
    b.handle('plugin:updater|check', () => ({ version: '1.1.0', body: 'Corrections diverses' }));
    b.handle('plugin:updater|download_and_install', () => {
      b.emit('updater://download-progress', { event: 'Started', data: {} });
      b.emit('updater://download-progress', { event: 'Progress', data: { chunkLength: 512 } });
      return new Promise(() => undefined);
    });
    expect(screen.getByText('Qu3nzo v1.1.0')).toBeTruthy();
    expect(screen.getByText('Corrections diverses')).toBeTruthy();
    await act(async () => {
      fireEvent.click(screen.getByTestId('update-install'));
    });
    await screen.findByText('50%');
    expect(screen.getByText('Téléchargement en cours…')).toBeTruthy();
    expect(screen.getByText('Installation…')).toBeTruthy();
    const later = screen.getByText('Plus tard').closest('button')!;
    expect(later.disabled).toBe(true);
    fireEvent.click(screen.getByLabelText('Fermer la fenêtre'));
    expect(store.getState().modalOpen).toBe(true);
  });

  it('shows an install failure inside the dialog and allows another attempt', async () => {
    const { b, store } = await setup();
    b.handle('plugin:updater|check', () => ({ version: '1.1.0' }));
    b.fail('plugin:updater|download_and_install', 'Mise à jour automatique indisponible sur ce système : installe la nouvelle version depuis le site.');
    await act(async () => {
      fireEvent.click(screen.getByTestId('update-install'));
    });
    await screen.findByRole('alert');
    expect(screen.getByRole('alert').textContent).toContain('Mise à jour automatique indisponible');
    expect(screen.getByText('Installer & relancer')).toBeTruthy();
    fireEvent.click(screen.getByText('Plus tard'));
    expect(store.getState().modalOpen).toBe(false);
  });
});
