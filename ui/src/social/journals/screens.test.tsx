import { fireEvent, render, screen, within } from '@testing-library/react';
import { beforeEach, describe, expect, it, vi } from 'vitest';

beforeEach(() => {
  localStorage.clear();
  vi.resetModules();
});

describe('journals screen', () => {
  it('writes a journal of two chapters, lists it as a draft in the archive, then reads it once published', async () => {
    const { installBridgeDouble } = await import('../../shell/bridge/double');
    installBridgeDouble();
    (await import('../../shell/i18n')).initI18n();
    (await import('../../shell/stores/auth')).useAuthStore.setState({ token: null });
    const { default: JournalsScreen } = await import('./JournalsScreen');
    const { useJournalStore } = await import('./store');
    render(<JournalsScreen />);
    expect(screen.getByTestId('journals-screen').dataset.mode).toBe('read');
    expect(screen.getByText('Pas encore de journal public')).toBeTruthy();
    fireEvent.click(screen.getByRole('tab', { name: 'Écrire' }));
    screen.getByText('Aucun journal sélectionné');
    fireEvent.click(screen.getByTestId('journal-new'));
    fireEvent.change(screen.getByTestId('journal-title'), { target: { value: 'Été 2024 — Récap !' } });
    fireEvent.click(screen.getByTestId('journal-add-chapter'));
    expect((screen.getByTestId('chapter-title') as HTMLInputElement).value).toBe('Chapitre 2');
    expect(screen.getAllByTestId('journal-chapter').map((b) => b.textContent)).toEqual(['1. Chapitre 1', '2. Chapitre 2']);
    const entry = useJournalStore.getState().entries[0];
    expect(entry).toMatchObject({ slug: 'ete-2024-recap', status: 'draft', authorPseudo: 'toi' });

    fireEvent.click(screen.getByRole('tab', { name: 'Lire' }));
    fireEvent.click(screen.getByRole('tab', { name: 'Archive' }));
    within(screen.getByTestId('journals-read')).getByText('Brouillons');

    fireEvent.click(screen.getByRole('tab', { name: 'Écrire' }));
    fireEvent.click(screen.getByTestId('journal-publish'));
    await screen.findByText('Repasser en brouillon');
    fireEvent.click(screen.getByRole('tab', { name: 'Lire' }));
    fireEvent.click(await screen.findByRole('tab', { name: 'Discover' }));
    fireEvent.click(screen.getAllByTestId('journal-card')[0]);
    expect(screen.getByTestId('journal-reader-title').textContent).toBe('Été 2024 — Récap !');
    expect(screen.getByText('Ce chapitre est vide.')).toBeTruthy();
    expect(useJournalStore.getState().entries[0].views).toBe(1);
  });
});
