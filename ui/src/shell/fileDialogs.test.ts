import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

beforeEach(() => vi.resetModules());
afterEach(() => vi.restoreAllMocks());

async function setUp() {
  const { initI18n } = await import('./i18n');
  initI18n();
  const { installBridgeDouble } = await import('./bridge/double');
  const b = installBridgeDouble();
  const { useToastStore } = await import('./stores/toast');
  const toasts = () => useToastStore.getState().toasts.map((t) => `${t.title}${t.description ? ` | ${t.description}` : ''}`);
  const dialogs = await import('./fileDialogs');
  return { b, toasts, dialogs };
}

const NO_DISPLAY = 'Fenêtre indisponible : le client tourne sans affichage.';

// Each dialog answers the path picked, null when it was closed, and null with
// a toast that says why when it could not open: never a silent nothing.
describe('file dialogs', () => {
  it.each([
    ['open', 'plugin:dialog|open', '/home/kai/a.png', '/home/kai/a.png', []],
    ['open', 'plugin:dialog|open', null, null, []],
    ['open', 'plugin:dialog|open', new Error(NO_DISPLAY), null, [`Boîte de dialogue indisponible | ${NO_DISPLAY} Glisse le fichier.`]],
    ['save', 'plugin:dialog|save', '/home/kai/b.tar', '/home/kai/b.tar', []],
    ['save', 'plugin:dialog|save', null, null, []],
    ['save', 'plugin:dialog|save', new Error(NO_DISPLAY), null, [`Boîte de dialogue indisponible | ${NO_DISPLAY} Glisse le fichier.`]],
  ] as const)('%s: %s answering %s gives %s', async (kind, command, answer, expected, shown) => {
    const { b, toasts, dialogs } = await setUp();
    if (answer instanceof Error) b.fail(command, answer.message);
    else b.handle(command, () => answer);
    const got = kind === 'open'
      ? await dialogs.pickFileToOpen('Choisir', 'Images', ['png'], 'Glisse le fichier.')
      : await dialogs.pickFileToSave('Enregistrer', 'b.tar', 'Archive tar', ['tar'], 'Glisse le fichier.');
    expect(got).toBe(expected);
    expect(toasts()).toEqual(shown);
  });
});
