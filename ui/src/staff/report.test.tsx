import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { installBridgeDouble } from '../shell/bridge/double';
import { initI18n } from '../shell/i18n';
import { useAuthStore } from '../shell/stores/auth';
import { useToastStore } from '../shell/stores/toast';
import { ReportButton } from './report';
import { contentReport } from './testing';

beforeAll(() => {
  initI18n();
});
beforeEach(() => {
  useToastStore.getState().actions.reset();
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

describe('ReportButton', () => {
  const signIn = (id = '7') => useAuthStore.setState({ token: 'tok', user: { id, displayName: 'Me', nickname: 'Me' }, status: 'connected' });
  afterEach(() => useAuthStore.setState({ token: null, user: null, status: 'idle' }));

  it.each([
    ['signed out', null, '9'],
    ['own content', '7', '7'],
  ])('is hidden when %s', (_, user, target) => {
    if (user) signIn(user);
    render(<ReportButton contentKind="post" contentId="1" targetUserId={target} />);
    expect(screen.queryByTestId('report-trigger')).toBeNull();
  });

  it('cuts details at 1000 characters and sends the report with the back end argument shapes', async () => {
    signIn();
    const bridge = installBridgeDouble();
    bridge.handle('report_create', (args) => contentReport({ id: '5', contentKind: 'post', contentId: '55', targetUserId: 9, category: (args!.input as { category: string }).category }));
    const onReported = vi.fn();
    render(<ReportButton contentKind="post" contentId={55} targetUserId="9" onReported={onReported} />);
    fireEvent.click(screen.getByTestId('report-trigger'));
    expect(screen.getByRole('dialog', { name: 'Signaler ce contenu' })).toBeTruthy();
    const details = screen.getByPlaceholderText('Décris brièvement ce qui pose problème…') as HTMLTextAreaElement;
    fireEvent.change(details, { target: { value: `  ${'x'.repeat(1198)}` } });
    expect(details.value).toHaveLength(1000);
    expect(screen.getByText('1000/1000')).toBeTruthy();
    expect((screen.getByLabelText('Motif') as HTMLSelectElement).value).toBe('policy_other');
    fireEvent.change(screen.getByLabelText('Motif'), { target: { value: 'harassment' } });
    fireEvent.click(screen.getByText('Envoyer le signalement'));
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
    expect(bridge.callsOf('report_create')).toEqual([
      { token: 'tok', input: { contentKind: 'post', contentId: '55', targetUserId: 9, category: 'harassment', reason: 'x'.repeat(998), evidenceTranscript: null } },
    ]);
    expect(useToastStore.getState().toasts.map((t) => [t.variant, t.title, t.description])).toEqual([['success', 'Signalement envoyé', 'Merci. Un modérateur va examiner ce contenu.']]);
    expect(onReported).toHaveBeenCalledWith(expect.objectContaining({ id: 5, category: 'harassment' }));
  });

  it('keeps the dialog open and shows the refusal text', async () => {
    signIn();
    installBridgeDouble().fail('report_create', 'Tu as déjà signalé ce contenu (un report est encore en cours de traitement).');
    render(<ReportButton variant="icon" contentKind="comment" contentId="3" targetUserId={null} />);
    fireEvent.click(screen.getByRole('button', { name: 'Signaler ce contenu' }));
    fireEvent.click(screen.getByText('Envoyer le signalement'));
    await waitFor(() => expect(useToastStore.getState().toasts).toHaveLength(1));
    expect(useToastStore.getState().toasts[0]).toMatchObject({ variant: 'danger', title: 'Signalement refusé', description: 'Tu as déjà signalé ce contenu (un report est encore en cours de traitement).' });
    expect(screen.getByRole('dialog')).toBeTruthy();
  });
});
