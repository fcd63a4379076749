// The editor screen against a fake of the local project commands: creating
// and opening a project, the starter files, the charter gate (a cancelled
// warning writes nothing, a refusal says why), generation that only touches
// the files the answer holds, imports refused before any read, and export.
import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { installBridgeDouble, type BridgeDouble } from '../../shell/bridge/double';
import { initI18n } from '../../shell/i18n';
import { useSettingsStore } from '../../shell/stores/settings';
import { useToastStore } from '../../shell/stores/toast';
import { EditorScope } from './EditorScope';
import { useProjectsStore } from './store';

type Verdict = { ok: boolean; blocked: boolean; warnings: string[] };

let bridge: BridgeDouble;
let disk: Map<string, Map<string, string>>;
let verdict: Verdict;
let clock: number;

const toastTitles = () => useToastStore.getState().toasts.map((t) => t.title);
const writes = () => bridge.callsOf('editor_file_write').map((a) => a?.rel);

function fakeEditorBackEnd() {
  disk = new Map();
  verdict = { ok: true, blocked: false, warnings: [] };
  clock = 1_700_000_000_000;
  const files = (id: unknown) => {
    const f = disk.get(String(id));
    if (!f) throw new Error('project_not_found');
    return f;
  };
  bridge
    .handle('editor_project_list', () => [...disk.entries()].map(([id, f]) => JSON.parse(f.get('meta.json')!)).sort((a, b) => b.updated_at - a.updated_at).map((m) => ({ ...m, id: m.id })))
    .handle('editor_project_create', (a) => {
      const id = `p${(clock++).toString(16)}`;
      const meta = { id, name: String(a?.name).trim() || 'Projet sans nom', kind: a?.kind, created_at: clock, updated_at: clock };
      disk.set(id, new Map([['meta.json', JSON.stringify(meta)]]));
      return meta;
    })
    .handle('editor_project_delete', (a) => void disk.delete(String(a?.id)))
    .handle('editor_file_list', (a) => [...files(a?.id).keys()].filter((k) => k !== 'meta.json').sort())
    .handle('editor_file_read', (a) => {
      const text = files(a?.id).get(String(a?.rel));
      if (text === undefined) throw new Error('read_failed: No such file or directory');
      return text;
    })
    .handle('editor_file_write', (a) => void files(a?.id).set(String(a?.rel), String(a?.content)))
    .handle('editor_project_functions', () => [{ name: 'go', kind: 'function', file: 'script.js', signature: 'function go()' }])
    .handle('editor_guard_check', () => verdict)
    .handle('editor_project_export', (a) => `${a?.dest}/Site`);
}

async function openNewWebProject(name: string) {
  render(<EditorScope />);
  await screen.findByText('Aucun projet');
  fireEvent.click(screen.getByTestId('project-new'));
  const input = screen.getByTestId('project-new-name');
  fireEvent.change(input, { target: { value: name } });
  fireEvent.keyDown(input, { key: 'Enter' });
  await waitFor(() => expect(document.querySelector('[data-testid="web-workspace"][data-loaded="true"]')).toBeTruthy());
  return [...disk.keys()][0];
}

beforeEach(() => {
  localStorage.clear();
  initI18n();
  bridge = installBridgeDouble();
  fakeEditorBackEnd();
  useProjectsStore.setState({ projects: [], activeId: null, loading: false, error: null });
  useToastStore.setState({ toasts: [] });
  useSettingsStore.setState({ aiProvider: 'openai', aiModel: 'gpt-test' });
});
afterEach(() => cleanup());

describe('project list', () => {
  it('creates a web project on Enter, opens it with the starter files, and goes back to the list', async () => {
    const id = await openNewWebProject('  Mon site  ');
    expect(bridge.callsOf('editor_project_create')).toEqual([{ name: '  Mon site  ', kind: 'web' }]);
    expect([...disk.get(id)!.keys()].sort()).toEqual(['index.html', 'meta.json', 'script.js', 'style.css']);
    expect(disk.get(id)!.get('index.html')).toContain('id="cta"');
    expect(disk.get(id)!.get('script.js')).toContain('Ça marche !');
    expect((screen.getByTestId('web-code') as HTMLTextAreaElement).dataset.file).toBe('index.html');
    fireEvent.click(screen.getByTestId('project-back'));
    const rows = await screen.findAllByTestId('project-row');
    expect(rows.map((r) => r.textContent)).toEqual([expect.stringContaining('Mon site')]);
    expect(rows[0].textContent).toContain('App / Site web');
  });

  it('keeps a project\'s name in its own direction, over its workspace and in the list', async () => {
    await openNewWebProject('Mon site !');
    expect(screen.getByTestId('project-workspace').querySelector('h3')?.classList.contains('qzn-user-text')).toBe(true);
    fireEvent.click(screen.getByTestId('project-back'));
    const [row] = await screen.findAllByTestId('project-row');
    expect(row.querySelector('strong')?.classList.contains('qzn-user-text')).toBe(true);
  });

  it('Escape in the name field cancels without creating', async () => {
    render(<EditorScope />);
    await screen.findByText('Aucun projet');
    fireEvent.click(screen.getByTestId('project-new'));
    fireEvent.keyDown(screen.getByTestId('project-new-name'), { key: 'Escape' });
    expect(screen.queryByTestId('project-new-form')).toBeNull();
    expect(bridge.callsOf('editor_project_create')).toEqual([]);
  });

  it.each([
    ['mc-mod', 'Mod de jeu'],
    ['ancien', 'App / Site web'],
    ['video', 'Montage vidéo'],
  ])('reads the stored kind %j as %s', async (kind, label) => {
    disk.set('old', new Map([['meta.json', JSON.stringify({ id: 'old', name: 'Ancien', kind, created_at: 1, updated_at: 1 })]]));
    render(<EditorScope />);
    expect((await screen.findByTestId('project-row')).textContent).toContain(label);
  });
});

describe('charter gate', () => {
  it.each([
    ['a warning cancelled writes nothing', { ok: false, blocked: false, warnings: ['Copyright : copie « à l\'identique » détectée.'] }, 'cancel', false],
    ['a warning accepted writes the file', { ok: false, blocked: false, warnings: ['Copyright : copie « à l\'identique » détectée.'] }, 'continue', true],
    ['a clean check writes at once', { ok: true, blocked: false, warnings: [] }, null, true],
  ] as const)('%s', async (_name, answer, choice, written) => {
    const id = await openNewWebProject('Gate');
    const before = disk.get(id)!.get('index.html');
    verdict = { ...answer, warnings: [...answer.warnings] };
    fireEvent.change(screen.getByTestId('web-code'), { target: { value: '<p>copie exacte</p>' } });
    fireEvent.keyDown(screen.getByTestId('web-code'), { key: 's', ctrlKey: true });
    if (choice) {
      fireEvent.click(await screen.findByTestId(choice === 'cancel' ? 'charter-cancel' : 'charter-continue'));
    }
    await waitFor(() => expect(bridge.callsOf('editor_guard_check')).toHaveLength(1));
    await act(async () => undefined);
    expect(bridge.callsOf('editor_guard_check')[0]).toMatchObject({ id, action: 'save', content: '<p>copie exacte</p>' });
    expect(disk.get(id)!.get('index.html')).toBe(written ? '<p>copie exacte</p>' : before);
    expect(toastTitles().includes('Fichier enregistré')).toBe(written);
  });

  it('a refusal shows the charter messages and writes nothing', async () => {
    const id = await openNewWebProject('Refus');
    const count = writes().length;
    verdict = { ok: false, blocked: true, warnings: ['Charte : contenu interdit détecté — hameçonnage (phishing).'] };
    fireEvent.click(screen.getByTestId('web-save'));
    expect((await screen.findByTestId('project-error')).textContent).toBe('Refusé par la charte : Charte : contenu interdit détecté — hameçonnage (phishing).');
    expect(toastTitles()).toContain('Contenu refusé par la charte');
    expect(writes()).toHaveLength(count);
    expect(disk.get(id)!.get('index.html')).toContain('Mon app');
  });

  it('a check that cannot run stops the action with its own text', async () => {
    await openNewWebProject('Panne');
    bridge.fail('editor_guard_check', 'audit_open_failed: Is a directory');
    fireEvent.click(screen.getByTestId('web-save'));
    expect((await screen.findByTestId('project-error')).textContent).toBe('Vérification charte/copyright indisponible — réessaie.');
    expect(toastTitles()).toContain('Échec enregistrement');
  });
});

describe('generation', () => {
  const generate = async (answer: string | Error) => {
    if (answer instanceof Error) bridge.fail('ai_chat', answer.message);
    else bridge.handle('ai_chat', () => answer);
    fireEvent.change(screen.getByTestId('web-description'), { target: { value: 'Un compteur' } });
    fireEvent.click(screen.getByTestId('web-generate'));
  };

  it('an answer holding only a style sheet rewrites style.css alone', async () => {
    const id = await openNewWebProject('Gen');
    const html = disk.get(id)!.get('index.html');
    const js = disk.get(id)!.get('script.js');
    await generate('Voilà :\n```css\nbody{background:red}\n```');
    await waitFor(() => expect(toastTitles()).toContain('Projet généré'));
    expect(disk.get(id)!.get('style.css')).toBe('body{background:red}');
    expect(disk.get(id)!.get('index.html')).toBe(html);
    expect(disk.get(id)!.get('script.js')).toBe(js);
    const chat = bridge.callsOf('ai_chat')[0] as { provider: string; model: string; messages: { role: string; content: string }[] };
    expect(chat).toMatchObject({ provider: 'openai', model: 'gpt-test' });
    expect(chat.messages.map((m) => m.role)).toEqual(['system', 'user']);
    expect(chat.messages[0].content.startsWith("Tu es l'assistant IA intégré de Qu3nzo.\n\nRÈGLES DE SÉCURITÉ INVIOLABLES")).toBe(true);
    expect(bridge.callsOf('editor_guard_check').at(-1)).toMatchObject({ action: 'generate' });
  });

  it.each([
    ['an answer without code', 'Je ne sais pas.', "L'IA n'a pas renvoyé de code exploitable."],
    ['a command this client does not offer yet', new Error("La commande ai_chat n'est pas encore disponible dans ce client."), "Cette fonction n'est pas encore disponible."],
  ])('%s shows its error and writes nothing', async (_name, answer, text) => {
    await openNewWebProject('Vide');
    const count = writes().length;
    await generate(answer);
    expect((await screen.findByTestId('project-error')).textContent).toBe(text);
    expect(toastTitles()).toContain('Erreur de génération');
    expect(writes()).toHaveLength(count);
  });
});

describe('import and export', () => {
  it('refuses a PEM file before reading it, and writes a Markdown file under its own name', async () => {
    const id = await openNewWebProject('Import');
    let picked = '/home/me/server.pem';
    bridge.handle('plugin:dialog|open', () => picked).handle('plugin:fs|read_text_file', () => '# Notes');
    fireEvent.click(screen.getByTestId('web-import-file'));
    expect((await screen.findByTestId('project-error')).textContent).toBe('Fichier protégé/signé/sensible refusé : « server.pem ». Ce type ne peut pas être importé pour être modifié.');
    expect(bridge.callsOf('plugin:fs|read_text_file')).toEqual([]);
    picked = '/home/me/notes.md';
    fireEvent.click(screen.getByTestId('web-import-file'));
    await waitFor(() => expect(disk.get(id)!.get('notes.md')).toBe('# Notes'));
    expect(bridge.callsOf('editor_guard_check').at(-1)).toMatchObject({ action: 'import', content: '# Notes' });
  });

  it('exports after the gate into the folder picked, and a cancelled dialog exports nothing', async () => {
    const id = await openNewWebProject('Export');
    let picked: string | null = null;
    bridge.handle('plugin:dialog|open', () => picked);
    fireEvent.click(screen.getByTestId('web-export'));
    await waitFor(() => expect(bridge.callsOf('plugin:dialog|open')).toHaveLength(1));
    await act(async () => undefined);
    expect(bridge.callsOf('editor_project_export')).toEqual([]);
    picked = '/tmp/out';
    fireEvent.click(screen.getByTestId('web-export'));
    await waitFor(() => expect(toastTitles()).toContain('Projet exporté'));
    expect(bridge.callsOf('editor_project_export')).toEqual([{ id, dest: '/tmp/out' }]);
    expect(bridge.callsOf('editor_guard_check').at(-1)).toMatchObject({ action: 'export', content: '' });
  });
});

describe('game-mod workspace', () => {
  const openMod = async () => {
    render(<EditorScope />);
    await screen.findByText('Aucun projet');
    fireEvent.click(screen.getByTestId('project-new'));
    fireEvent.change(screen.getByTestId('project-new-name'), { target: { value: 'Mon mod' } });
    fireEvent.click(screen.getByTestId('project-kind-game-mod'));
    fireEvent.click(screen.getByTestId('project-new-create'));
    await screen.findByTestId('mod-workspace');
    return [...disk.keys()][0];
  };

  it('asks for the target game first, and refuses to export before anything is generated', async () => {
    await openMod();
    fireEvent.click(screen.getByTestId('mod-generate'));
    expect((await screen.findByTestId('project-error')).textContent).toBe('Indique d’abord le jeu cible.');
    fireEvent.click(screen.getByTestId('mod-export'));
    await waitFor(() => expect(screen.getByTestId('project-error').textContent).toBe('Génère ton mod avant d’exporter.'));
    expect(bridge.callsOf('ai_chat')).toEqual([]);
    expect(bridge.callsOf('editor_project_export')).toEqual([]);
  });

  it('writes every path= file but one that climbs out, with mod.json, and counts them', async () => {
    const id = await openMod();
    bridge.handle('ai_chat', () => [
      '```json\npath=fabric.mod.json\n{"id":"m"}\n```',
      '```java\npath=../../escape.java\nclass X {}\n```',
      '```java\npath=src\\main\\java\\Mod.java\nclass Mod {}\n```',
      'Place le jar dans mods/.',
    ].join('\n'));
    fireEvent.change(screen.getByTestId('mod-game'), { target: { value: 'Minecraft' } });
    fireEvent.change(screen.getByTestId('mod-description'), { target: { value: 'Une épée' } });
    fireEvent.click(screen.getByTestId('mod-generate'));
    await waitFor(() => expect(toastTitles()).toContain('Mod généré (2 fichiers)'));
    expect([...disk.get(id)!.keys()].sort()).toEqual(['fabric.mod.json', 'meta.json', 'mod.json', 'src/main/java/Mod.java']);
    expect(JSON.parse(disk.get(id)!.get('mod.json')!)).toEqual({ targetGame: 'Minecraft', prompt: 'Une épée', note: 'Place le jar dans mods/.' });
    fireEvent.click(screen.getByTestId('mod-install-notes'));
    await waitFor(() => expect(disk.get(id)!.get('INSTALLATION.md')).toBe('# Installation — Minecraft\n\nPlace le jar dans mods/.'));
  });
});
