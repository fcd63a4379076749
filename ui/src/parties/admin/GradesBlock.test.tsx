import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { defaultThresholds } from '../grading';
import { installBridgeDouble } from '../../shell/bridge/double';
import { initI18n } from '../../shell/i18n';
import { useAuthStore } from '../../shell/stores/auth';
import { useToastStore } from '../../shell/stores/toast';
import { GradesBlock } from './GradesBlock';

beforeAll(() => initI18n());
beforeEach(() => {
  useToastStore.getState().actions.reset();
  useAuthStore.setState({ token: 'tok', user: { id: '7', displayName: 'kai', nickname: 'Kai' }, status: 'connected' });
});
afterEach(() => cleanup());

const toasts = () => useToastStore.getState().toasts.map((t) => [t.variant, t.title]);
const field = (label: string) => screen.getByLabelText(label) as HTMLInputElement;

describe('group grades', () => {
  it('resets to the chosen basis, snaps edits and saves the server answer', async () => {
    const bridge = installBridgeDouble()
      .handle('game_grades_get', () => ({ basis: 'points', thresholds: defaultThresholds('points') }))
      .handle('game_grades_set', (a) => {
        const config = (a as { config: { basis: string; thresholds: number[] } }).config;
        return { basis: config.basis, thresholds: config.thresholds.map((v, i) => (i === 5 ? 9 : v)) };
      });
    render(<GradesBlock groupId="G1" />);
    await waitFor(() => expect(field('Cuivre I').value).toBe('25'));
    expect(field('Noob').disabled).toBe(true);

    fireEvent.click(screen.getByRole('radio', { name: 'Ratio (K/D)' }));
    expect(field('Cuivre I').value).toBe('0.3');
    fireEvent.change(field('Cuivre II'), { target: { value: '0.47' } });
    fireEvent.blur(field('Cuivre II'));
    expect(field('Cuivre II').value).toBe('0.45');
    fireEvent.change(field('Cuivre III'), { target: { value: '-1' } });

    fireEvent.click(screen.getByText('Enregistrer les grades'));
    await waitFor(() => expect(toasts()).toEqual([['success', 'Grades enregistrés']]));
    const sent = bridge.callsOf('game_grades_set')[0] as { groupId: string; config: { basis: string; thresholds: number[] } };
    expect(sent.groupId).toBe('G1');
    expect(sent.config.basis).toBe('ratio');
    expect(sent.config.thresholds.slice(0, 4)).toEqual([0, 0.3, 0.45, 0]);
    // The answer replaces what was typed.
    expect(field('Cuivre V').value).toBe('9');

    fireEvent.click(screen.getByText('Valeurs par défaut'));
    expect(field('Cuivre V').value).toBe('0.9');
  });

  it('names the refusal when the scale cannot be read or stored', async () => {
    installBridgeDouble().fail('game_grades_get', 'Session expirée, reconnecte-toi');
    render(<GradesBlock groupId="G1" />);
    await screen.findByText('Grades indisponibles');
    cleanup();
    installBridgeDouble()
      .handle('game_grades_get', () => ({ basis: 'ratio', thresholds: [1] }))
      .fail('game_grades_set', 'Réservé aux admins du groupe.');
    render(<GradesBlock groupId="G1" />);
    await waitFor(() => expect(field('Cuivre I').value).toBe('0.3'));
    fireEvent.click(screen.getByText('Enregistrer les grades'));
    await waitFor(() => expect(toasts()).toEqual([['danger', 'Réservé aux admins du groupe.']]));
  });
});
