import { beforeEach, describe, expect, it } from 'vitest';
import { BUILTINS, exportFile, filterTemplates, IMPORT_NONE_VALID, IMPORT_NOT_A_LIST, parseImport, PROMPT_MAX, TITLE_MAX, usePromptLibraryStore } from './prompts';

const lib = () => usePromptLibraryStore.getState();

describe('prompt library', () => {
  beforeEach(() => usePromptLibraryStore.setState({ templates: [...BUILTINS], selectedId: null }));

  it.each([
    ['two prompts, one without systemPrompt', '{"prompts":[{"title":"A","systemPrompt":"pa"},{"title":"B"}]}', ['A']],
    ['a title that is not text', '{"prompts":[{"title":3,"systemPrompt":"p"},{"title":"C","systemPrompt":"pc","tags":["x","x"," y ",4]}]}', ['C']],
  ])('imports %s', (_name, text, titles) => {
    const r = parseImport(text);
    expect(r.ok).toBe(true);
    if (r.ok) {
      expect(r.templates.map((t) => t.title)).toEqual(titles);
      expect(r.templates.every((t) => !t.builtin)).toBe(true);
    }
  });

  it.each([
    ['no prompts key', '{"templates":[]}', IMPORT_NOT_A_LIST],
    ['a prompts key that is not a list', '{"prompts":{}}', IMPORT_NOT_A_LIST],
    ['text that is not JSON', 'version: 1', IMPORT_NOT_A_LIST],
    ['only invalid prompts', '{"prompts":[{"title":"A"},null]}', IMPORT_NONE_VALID],
  ])('refuses %s', (_name, text, error) => {
    expect(parseImport(text)).toEqual({ ok: false, error });
  });

  it('cuts imported texts and tags to their limits', () => {
    const r = parseImport(JSON.stringify({ prompts: [{ title: 't'.repeat(200), systemPrompt: 'p'.repeat(9000), tags: Array.from({ length: 10 }, (_, i) => `${i}`.repeat(30)) }] }));
    if (!r.ok) throw new Error(r.error);
    const [t] = r.templates;
    expect([t.title.length, t.systemPrompt.length, t.tags.length, t.tags[0].length]).toEqual([TITLE_MAX, PROMPT_MAX, 8, 24]);
  });

  it('exports only own templates, and an import of that file puts them first', () => {
    lib().actions.create();
    const id = lib().selectedId!;
    lib().actions.update(id, { title: 'Mon coach', systemPrompt: 'Sois bref.', tags: ['cs2'] });
    const { name, content } = exportFile(lib().templates, new Date('2026-12-28T10:00:00Z'));
    expect(name).toBe('qu3nzo-prompts-2026-12-28.json');
    expect(content).toEqual({ version: 1, exportedAt: '2026-12-28T10:00:00.000Z', prompts: [{ title: 'Mon coach', systemPrompt: 'Sois bref.', tags: ['cs2'] }] });
    const back = parseImport(JSON.stringify(content));
    if (!back.ok) throw new Error(back.error);
    lib().actions.importTemplates(back.templates);
    expect(lib().templates.slice(0, 2).map((t) => t.title)).toEqual(['Mon coach', 'Mon coach']);
    expect(lib().templates).toHaveLength(BUILTINS.length + 2);
  });

  it('protects built-ins from deletion and editing; duplicates become own templates', () => {
    const b = BUILTINS[0];
    expect(lib().actions.remove(b.id)).toBe(false);
    lib().actions.update(b.id, { title: 'x' });
    expect(lib().templates.find((t) => t.id === b.id)?.title).toBe(b.title);
    const copy = lib().actions.duplicate(b.id)!;
    const t = lib().templates.find((x) => x.id === copy)!;
    expect([t.title, t.builtin]).toEqual([`${b.title} (copie)`, false]);
    expect(lib().actions.remove(copy)).toBe(true);
  });

  it('brings back built-ins first and keeps own templates on reset', () => {
    lib().actions.create();
    usePromptLibraryStore.setState({ templates: lib().templates.filter((t) => t.id !== BUILTINS[1].id) });
    lib().actions.resetBuiltins();
    expect(lib().templates.slice(0, 9).map((t) => t.id)).toEqual(BUILTINS.map((t) => t.id));
    expect(lib().templates).toHaveLength(10);
  });

  it('searches title, prompt and tags without case, with one tag filter', () => {
    expect(filterTemplates(BUILTINS, 'ESPORT', null).map((t) => t.id)).toEqual(['tpl-builtin-esport-coach', 'tpl-builtin-strategy-analyst']);
    expect(filterTemplates(BUILTINS, '', 'stream').map((t) => t.id)).toEqual(['tpl-builtin-stream-titles', 'tpl-builtin-clip-describer']);
  });

  it('takes built-ins from the program and only own templates from storage', async () => {
    localStorage.setItem('qu3nzo.prompt-library', JSON.stringify({ version: 1, state: { templates: [{ ...BUILTINS[0], title: 'Falsifié' }, { id: 'tpl-mine', title: 'Mien', systemPrompt: 'p', tags: [], createdAt: 1, builtin: false }], selectedId: 'tpl-mine' } }));
    await usePromptLibraryStore.persist.rehydrate();
    expect(lib().templates.map((t) => t.title)).toEqual([...BUILTINS.map((t) => t.title), 'Mien']);
    expect(lib().selectedId).toBe('tpl-mine');
  });
});
