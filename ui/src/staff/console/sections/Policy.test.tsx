import { cleanup, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { installBridgeDouble, type BridgeDouble } from '../../../shell/bridge/double';
import { initI18n } from '../../../shell/i18n';
import { useAuthStore } from '../../../shell/stores/auth';
import { useToastStore } from '../../../shell/stores/toast';
import { usePolicyStore } from '../policy';
import { SECTIONS } from '../sectionMap';
import { useActionLog } from '../stores';
import { PolicySection } from './Policy';

const section = SECTIONS.find((s) => s.id === 'policy')!;
const word = (id: number, w: string, active = true) => ({ id, word: w, lang: 'fr', active, added_by: 7, added_by_pseudo: 'Zed', note: null, created_at: '2026-12-01 10:00:00' });
let bridge: BridgeDouble;
let words: ReturnType<typeof word>[];

beforeAll(() => {
  initI18n();
});
beforeEach(() => {
  localStorage.clear();
  useToastStore.getState().actions.reset();
  useActionLog.setState({ entries: [] });
  usePolicyStore.getState().actions.restoreDefaults();
  useAuthStore.setState({ token: 'tok', user: { id: '7', displayName: 'Zed', nickname: 'Zed' }, status: 'connected' });
  words = [word(1, 'arnaque')];
  bridge = installBridgeDouble()
    .handle('admin_banned_words_list', () => words)
    .handle('admin_banned_words_supported_langs', () => [['fr', 'Français'], ['en', 'English']])
    .handle('admin_banned_words_add', (a) => {
      words = [...words, word(2, String(a?.word).trim().toLowerCase())];
      return 2;
    })
    .handle('admin_banned_words_set_active', (a) => {
      words = words.map((w) => (w.id === a?.id ? { ...w, active: a?.active === true } : w));
      return null;
    })
    .handle('admin_banned_words_remove', (a) => {
      words = words.filter((w) => w.id !== a?.id);
      return null;
    });
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
  useAuthStore.setState({ token: null, user: null, status: 'idle' });
});

describe('banned words', () => {
  it('adds a word with its language and tells it is filtered everywhere', async () => {
    render(<PolicySection section={section} />);
    await screen.findByTestId('admin-banned-word-1');
    await waitFor(() => expect(screen.getByRole('option', { name: 'English' })).toBeTruthy());
    fireEvent.change(screen.getByTestId('admin-banned-word-input'), { target: { value: ' Spam ' } });
    fireEvent.change(screen.getByTestId('admin-banned-word-lang'), { target: { value: 'en' } });
    fireEvent.click(screen.getByTestId('admin-banned-word-add'));
    await waitFor(() => expect(bridge.callsOf('admin_banned_words_add')).toEqual([{ token: 'tok', word: 'Spam', lang: 'en', note: null }]));
    expect(await screen.findByTestId('admin-banned-word-2')).toBeTruthy();
    expect(useToastStore.getState().toasts[0].title).toBe('« spam » (en) est désormais filtré partout.');
    expect((screen.getByTestId('admin-banned-word-input') as HTMLInputElement).value).toBe('');
  });

  it('deactivates, and removes only after the confirmation', async () => {
    const ask = vi.spyOn(window, 'confirm').mockReturnValueOnce(false).mockReturnValueOnce(true);
    render(<PolicySection section={section} />);
    fireEvent.click(await screen.findByTestId('admin-banned-word-1-toggle'));
    await waitFor(() => expect(screen.getByTestId('admin-banned-word-1').getAttribute('data-active')).toBe('false'));
    expect(bridge.callsOf('admin_banned_words_set_active')).toEqual([{ token: 'tok', id: 1, active: false }]);
    fireEvent.click(screen.getByTestId('admin-banned-word-1-remove'));
    await waitFor(() => expect(ask).toHaveBeenCalledWith('Supprimer définitivement « arnaque » ? Le mot sera à nouveau autorisé partout.'));
    expect(bridge.callsOf('admin_banned_words_remove')).toEqual([]);
    fireEvent.click(screen.getByTestId('admin-banned-word-1-remove'));
    await waitFor(() => expect(screen.queryByTestId('admin-banned-word-1')).toBeNull());
  });

  it('shows a refusal of the list in place', async () => {
    bridge.fail('admin_banned_words_list', 'Accès refusé : staff requis.');
    render(<PolicySection section={section} />);
    expect(await screen.findByText('Accès refusé : staff requis.')).toBeTruthy();
  });
});

describe('policy catalogue', () => {
  it('records enabling, disabling and a mode change in the local log', () => {
    render(<PolicySection section={section} />);
    const alcohol = screen.getByTestId('admin-policy-alcohol');
    fireEvent.click(within(alcohol).getByRole('checkbox'));
    fireEvent.click(within(alcohol).getByRole('checkbox'));
    fireEvent.change(within(alcohol).getByRole('combobox'), { target: { value: 'block' } });
    expect(useActionLog.getState().entries.map((e) => e.summary)).toEqual([
      "Politique · « Promotion d'alcool » → mode block",
      "Politique · « Promotion d'alcool » activée",
      "Politique · « Promotion d'alcool » désactivée",
    ]);
  });

  it('runs the simulator and counts the session analyses', () => {
    render(<PolicySection section={section} />);
    const sim = screen.getByTestId('admin-policy-simulator');
    fireEvent.change(within(sim).getByRole('textbox'), { target: { value: 'Une bière au CASÍNO' } });
    fireEvent.click(within(sim).getByTestId('admin-policy-simulate'));
    expect(screen.getByTestId('admin-policy-result').textContent).toContain('BLOQUÉ');
    fireEvent.change(within(sim).getByRole('textbox'), { target: { value: 'Bonne partie à tous' } });
    fireEvent.click(within(sim).getByTestId('admin-policy-simulate'));
    expect(screen.getByTestId('admin-policy-result').textContent).toBe('Aucun mot-clé déclenché. Le texte passe librement.');
    expect(screen.getByText('2 analyses (session)')).toBeTruthy();
  });
});
