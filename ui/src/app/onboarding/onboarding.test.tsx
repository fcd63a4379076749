import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

const KEY = 'qu3nzo-onboarding-v1';

beforeEach(() => {
  localStorage.clear();
  vi.resetModules();
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

/** A machine that draws WebGL 2 or not, runs a local model server or not, and has the Docker client or not. */
function machine({ webgl = true, localAi = true, docker = true } = {}) {
  dockerFound = docker;
  vi.spyOn(HTMLCanvasElement.prototype, 'getContext').mockImplementation(((kind: string) => (webgl && kind === 'webgl2' ? { getExtension: () => null } : null)) as never);
  return { running: localAi, version: localAi ? '0.5.1' : null, error: localAi ? null : 'connexion refusée' };
}

let dockerFound = true;
const dockerStatus = () => ({ installed: dockerFound, running: dockerFound, version: dockerFound ? '28.2.2' : null, platform: 'linux', socket_present: dockerFound, hint: dockerFound ? null : 'Docker introuvable dans le PATH.' });

async function load(found = machine()) {
  const { initI18n } = await import('../../shell/i18n');
  initI18n();
  const { installBridgeDouble } = await import('../../shell/bridge/double');
  installBridgeDouble().handle('plugin:os|platform', () => 'linux').handle('ollama_status', () => found).handle('docker_status', dockerStatus);
  const store = await import('../../shell/stores/onboarding');
  const view = await import('./Onboarding');
  return { ...store, ...view };
}

const stored = () => JSON.parse(localStorage.getItem(KEY) ?? 'null')?.state;

describe('onboarding store', () => {
  it.each([
    ['next past the last step stays on the last', 4, 'next', 4],
    ['next moves one step', 1, 'next', 2],
    ['prev before the first step stays on the first', 0, 'prev', 0],
    ['prev moves one step back', 3, 'prev', 2],
    ['goTo out of range is clamped', 0, 'goTo:9', 4],
  ])('%s', async (_name, from, action, to) => {
    const { useOnboardingStore } = await load();
    const a = useOnboardingStore.getState().actions;
    a.goTo(from);
    if (action.startsWith('goTo:')) a.goTo(Number(action.slice(5)));
    else a[action as 'next' | 'prev']();
    expect(useOnboardingStore.getState().currentIndex).toBe(to);
    expect(useOnboardingStore.getState().completed).toBe(false);
  });

  it.each([
    ['skip', { completed: true, skipped: true, visible: false }],
    ['finish', { completed: true, skipped: false, visible: false }],
    ['hide', { completed: false, skipped: false, visible: false }],
  ] as const)('%s', async (action, expected) => {
    const { useOnboardingStore } = await load();
    useOnboardingStore.getState().actions[action]();
    expect(useOnboardingStore.getState()).toMatchObject(expected);
  });

  it('stores only completed, skipped and the account type', async () => {
    const { useOnboardingStore } = await load();
    const a = useOnboardingStore.getState().actions;
    a.setAccountType('association');
    a.next();
    a.skip();
    expect(stored()).toEqual({ completed: true, skipped: true, accountType: 'association' });
  });
});

describe('onboarding overlay', () => {
  it('shows on first run, and a skip survives a reload', async () => {
    let m = await load();
    render(<m.Onboarding />);
    expect(screen.getByTestId('onboarding').dataset.step).toBe('welcome');
    expect(screen.getByText('Bienvenue · 1/5')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Passer' }));
    expect(screen.queryByTestId('onboarding')).toBeNull();
    cleanup();

    vi.resetModules();
    m = await load();
    render(<m.Onboarding />);
    expect(screen.queryByTestId('onboarding')).toBeNull();
    expect(m.useOnboardingStore.getState()).toMatchObject({ completed: true, skipped: true });

    act(() => m.useOnboardingStore.getState().actions.replay());
    expect(screen.getByTestId('onboarding').dataset.step).toBe('welcome');
    expect(screen.getByText('Bienvenue · 1/5')).toBeTruthy();
  });

  it('closes from the header button, whose tooltip points to the About page', async () => {
    const m = await load();
    render(<m.Onboarding />);
    const close = screen.getByRole('button', { name: "Passer l'onboarding" });
    fireEvent.mouseEnter(close.parentElement!);
    expect(screen.getByRole('tooltip').textContent).toBe('Tu pourras revoir le tutoriel depuis Paramètres > À propos');
    fireEvent.click(close);
    expect(m.useOnboardingStore.getState()).toMatchObject({ completed: true, skipped: true });
  });

  it('walks the five steps; "Suivant" waits for an account type', async () => {
    const m = await load();
    render(<m.Onboarding />);
    const next = () => screen.getByRole('button', { name: /^(Suivant|C'est parti)$/ }) as HTMLButtonElement;
    expect((screen.getByRole('button', { name: 'Précédent' }) as HTMLButtonElement).disabled).toBe(true);

    fireEvent.click(next());
    expect(await screen.findByText('Ta plateforme : Desktop (Linux)')).toBeTruthy();
    const items = screen.getByTestId('onboarding-platform').querySelectorAll('li');
    expect(items).toHaveLength(9);
    await waitFor(() => expect([...items].every((li) => li.dataset.available === 'true')).toBe(true));

    fireEvent.click(next());
    expect(screen.getByText('Bienvenue · 3/5')).toBeTruthy();
    expect(next().disabled).toBe(true);
    expect(screen.getByText('Choisis une option pour continuer.')).toBeTruthy();
    fireEvent.click(screen.getByRole('radio', { name: /Club sportif/ }));
    expect(next().disabled).toBe(false);

    fireEvent.click(next());
    expect(screen.getByTestId('onboarding').dataset.step).toBe('globe-tutorial');
    fireEvent.click(screen.getByRole('button', { name: 'Amis & DM' }));
    expect(screen.getByTestId('onboarding-hotspot').textContent).toContain('Tes amis, leur présence et tes messages privés.');

    fireEvent.click(next());
    expect(screen.getByText('Tu commences avec un compte Club sportif.')).toBeTruthy();
    expect(next().textContent).toBe("C'est parti");
    fireEvent.click(next());
    expect(screen.queryByTestId('onboarding')).toBeNull();
    expect(stored()).toEqual({ completed: true, skipped: false, accountType: 'sports-club' });
  });

  it.each([
    ['without WebGL 2 the 3D globe', { webgl: false, localAi: true }, 'onbFeatGlobe'],
    ['without a local model server the local AI', { webgl: true, localAi: false }, 'onbFeatLocalAi'],
    ['without the Docker client the game servers in containers', { docker: false }, 'onbFeatDocker'],
  ])('lists %s as not available on this machine', async (_name, found, missing) => {
    const m = await load(machine(found));
    render(<m.Onboarding />);
    fireEvent.click(screen.getByRole('button', { name: 'Suivant' }));
    const list = await screen.findByTestId('onboarding-platform');
    const item = (key: string) => list.querySelector(`[data-feature="${key}"]`) as HTMLElement;
    await waitFor(() => expect(list.querySelector('[data-available="checking"]')).toBeNull());
    expect(item(missing).dataset.available).toBe('false');
    expect(item(missing).textContent).toContain('Indisponible ici');
    expect([...list.querySelectorAll('li')].filter((li) => li.dataset.available === 'true')).toHaveLength(8);
  });

  it('says the local AI is being checked until the probe answers', async () => {
    const m = await load();
    const { installBridgeDouble } = await import('../../shell/bridge/double');
    let answer: (v: unknown) => void = () => undefined;
    installBridgeDouble().handle('plugin:os|platform', () => 'linux').handle('ollama_status', () => new Promise((r) => (answer = r))).handle('docker_status', dockerStatus);
    render(<m.Onboarding />);
    fireEvent.click(screen.getByRole('button', { name: 'Suivant' }));
    const item = (await screen.findByTestId('onboarding-platform')).querySelector('[data-feature="onbFeatLocalAi"]') as HTMLElement;
    await waitFor(() => expect(item.dataset.available).toBe('checking'));
    expect(item.textContent).toContain('Vérification…');
    await act(async () => answer(machine()));
    await waitFor(() => expect(item.dataset.available).toBe('true'));
  });

  it('changes and stores the language from the welcome step', async () => {
    const m = await load();
    render(<m.Onboarding />);
    fireEvent.change(screen.getByTestId('onboarding-language'), { target: { value: 'en' } });
    expect(await screen.findByText('Welcome to Qu3nzo')).toBeTruthy();
    expect(localStorage.getItem('quenzo-lang')).toBe('en');
    expect(screen.getByRole('button', { name: 'Skip' })).toBeTruthy();
  });
});

describe('shell texts', () => {
  it('has an English text for every French one', async () => {
    const { fr } = await import('../../shell/i18n/texts/shell/fr');
    const { en } = await import('../../shell/i18n/texts/shell/en');
    const keys = (o: object, p = ''): string[] =>
      Object.entries(o).flatMap(([k, v]) => (v && typeof v === 'object' ? keys(v, `${p}${k}.`) : [`${p}${k}`]));
    expect(keys(en).sort()).toEqual(keys(fr).sort());
  });
});
