import { beforeEach, describe, expect, it } from 'vitest';
import { contextLine, suggestionFor, systemPrompt } from './companion';
import { cut, FRESH_MS, useAIContextStore } from './stores/context';

const now = 1_000_000;
const ctx = () => useAIContextStore.getState().context;

describe('screen context', () => {
  beforeEach(() => useAIContextStore.getState().clear());

  it('cuts texts to n − 1 characters and an ellipsis, keeping characters whole', () => {
    expect(cut('abcdef', 4)).toBe('abc…');
    expect(cut('abcd', 4)).toBe('abcd');
    expect(cut('🎮🎮🎮🎮🎮', 3)).toBe('🎮🎮…');
  });

  it('keeps the last 10 messages, each cut to 200, the brief to 200 and the selection to 2000', () => {
    const msgs = Array.from({ length: 12 }, (_, i) => `m${i}${'x'.repeat(i === 11 ? 300 : 0)}`);
    useAIContextStore.getState().publish({ source: 'dm', brief: 'b'.repeat(250), selection: 's'.repeat(2500), recentMessages: msgs }, now);
    const c = ctx()!;
    expect(c.recentMessages).toHaveLength(10);
    expect(c.recentMessages[0]).toBe('m2');
    expect([...c.recentMessages[9]]).toHaveLength(200);
    expect(c.brief).toHaveLength(200);
    expect(c.selection).toHaveLength(2000);
  });

  it('clears only the context of the source that asks', () => {
    useAIContextStore.getState().publish({ source: 'forum', brief: 'x' }, now);
    useAIContextStore.getState().clear('dm');
    expect(ctx()?.source).toBe('forum');
    useAIContextStore.getState().clear('forum');
    expect(ctx()).toBeNull();
  });
});

describe('companion prompts', () => {
  const place = { view: null, scope: 'dms' };
  const publish = (at: number) => {
    useAIContextStore.getState().publish({ source: 'dm', brief: 'Conversation avec Kaibo', selection: 'on joue ce soir ?', recentMessages: ['a', 'b', 'c', 'd', 'e', 'f'] }, at);
    return ctx();
  };

  it('adds a fresh context: brief, the last five messages and the selection in triple quotes', () => {
    expect(contextLine(place, publish(now), now + 1000)).toBe(
      "L'utilisateur est actuellement sur les messages privés de Qu3nzo.\nContexte courant : Conversation avec Kaibo\n- b\n- c\n- d\n- e\n- f\n\"\"\"on joue ce soir ?\"\"\"",
    );
  });

  it('leaves out a context older than a minute', () => {
    expect(contextLine(place, publish(now), now + FRESH_MS + 1)).toBe("L'utilisateur est actuellement sur les messages privés de Qu3nzo.");
  });

  it('names the open application view first', () => {
    expect(contextLine({ view: 'tournaments', scope: 'globe' }, null)).toBe('L\'utilisateur est actuellement dans l\'app "tournaments" de Qu3nzo.');
  });

  it('puts the context line between the action sentence and its instructions, or after a template', () => {
    expect(systemPrompt('summarize', 'C')).toBe('Tu es analyste.\n\nC\n\nRésume le texte fourni en 3-5 puces concises, en français. Pas de préambule.');
    expect(systemPrompt('summarize', 'C', { systemPrompt: 'Tu es coach.' })).toBe('Tu es coach.\n\nC');
  });

  it.each([
    ['two recent messages', { view: null, scope: 'globe' }, ['a', 'b'], '', '', 'Résume cette conversation'],
    ['the forum without messages', { view: null, scope: 'forum' }, [], '', '', 'Résume cette conversation'],
    ['the media scope', { view: null, scope: 'media' }, ['a'], '', '', 'Génère un post depuis ce stream'],
    ['a stream hint', { view: null, scope: 'globe' }, [], '', 'stream live', 'Génère un post depuis ce stream'],
    ['a selection of five characters', { view: null, scope: 'globe' }, [], 'abcde', '', 'Améliore la sélection'],
    ['a selection of four characters', { view: null, scope: 'globe' }, [], 'abcd', '', 'Idée de post depuis cette vue'],
  ])('suggests from %s', (_name, p, recentMessages, selection, hint, label) => {
    useAIContextStore.getState().publish({ source: 's', recentMessages, selection, hint }, now);
    expect(suggestionFor(p, ctx(), now).label).toBe(label);
  });
});
