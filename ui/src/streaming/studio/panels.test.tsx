import { cleanup, render, screen, within } from '@testing-library/react';
import { act } from 'react';
import { afterEach, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { initI18n } from '../../shell/i18n';
import { SceneBar, SourcesPanel } from './panels';
import { activeScene, useStreamStudioStore } from './store';

const a = () => useStreamStudioStore.getState().actions;

beforeAll(() => {
  initI18n();
});
beforeEach(() => {
  localStorage.clear();
  a().resetSeed();
});
afterEach(cleanup);

describe('studio panels', () => {
  it('keep the names the streamer gave the scenes and their sources in their own direction', () => {
    render(<><SceneBar /><SourcesPanel /></>);
    const scene = activeScene(useStreamStudioStore.getState())!;
    act(() => a().renameScene(scene.id, 'Partie classée !'));
    const bar = screen.getByTestId('studio-scenes');
    expect(within(bar).getByText('Partie classée !').classList.contains('qzn-user-text')).toBe(true);
    const panel = screen.getByTestId('studio-sources');
    expect(within(panel).getByRole('heading', { level: 3 }).classList.contains('qzn-user-text')).toBe(true);
    expect(within(panel).getByText('Bandeau pseudo').classList.contains('qzn-user-text')).toBe(true);
  });
});
