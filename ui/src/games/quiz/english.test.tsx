import { render, screen } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import { inEnglish, signedInDouble } from '../../competition/testSupport';
import { ThemePicker } from './ThemePicker';
import { useQuizThemesStore } from './themes';

signedInDouble();
inEnglish();

describe('quiz texts in English', () => {
  it('shows the picker and the store errors in English', () => {
    render(<ThemePicker onDuel={() => {}} onClose={() => {}} />);
    expect(screen.getByTestId('quiz-theme-option-general').textContent).toBe('🌍 General knowledge20 questions');
    expect(screen.getByTestId('quiz-duel-start').textContent).toBe('Face an opponent (5)');
    expect(useQuizThemesStore.getState().importJson('[')).toEqual({ error: 'Invalid JSON.' });
  });
});
