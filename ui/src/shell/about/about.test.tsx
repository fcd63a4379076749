import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { authorText, backEndRows, copyrightHolder, frontEndRows, lockPackageName, parseLinkedPackages, type InstalledPackage } from './licenceTable';

afterEach(() => cleanup());
beforeEach(() => {
  localStorage.clear();
  vi.resetModules();
});

const lock = (packages: Record<string, object>) => JSON.stringify({ name: 'qu3nzo-ui', version: '1.0.33', lockfileVersion: 3, packages: { '': { name: 'qu3nzo-ui', version: '1.0.33' }, ...packages } });

describe('front-end credits from the lock file', () => {
  it('keeps the shipped packages, once per version, sorted, with their authors', () => {
    const { version, rows } = frontEndRows(
      lock({
        'node_modules/zustand': { version: '5.1.0', license: 'MIT' },
        'node_modules/@tiptap/core': { version: '3.35.2', license: 'MIT' },
        'node_modules/vitest': { version: '4.1.12', license: 'MIT', dev: true },
        'node_modules/fsevents': { version: '2.3.3', license: 'MIT', devOptional: true },
        'node_modules/a/node_modules/zustand': { version: '4.0.0', license: 'MIT' },
        'node_modules/b/node_modules/zustand': { version: '4.0.0', license: 'MIT' },
      }),
      (key) => (key === 'node_modules/zustand' ? 'Paul Henschel' : ''),
    );
    expect(version).toBe('1.0.33');
    expect(rows.map((r) => `${r.name}@${r.version}:${r.author}`)).toEqual(['@tiptap/core@3.35.2:', 'zustand@4.0.0:', 'zustand@5.1.0:Paul Henschel']);
  });

  it('fails on a shipped package without a licence, naming it', () => {
    expect(() => frontEndRows(lock({ 'node_modules/mystery': { version: '1.0.0' }, 'node_modules/tooling': { version: '2.0.0', dev: true } }), () => '')).toThrow('mystery@1.0.0');
  });

  it.each([
    ['Jane Doe <jane@example.org> (https://example.org)', 'Jane Doe'],
    [{ name: 'Meta Platforms' }, 'Meta Platforms'],
    [undefined, ''],
    [42, ''],
  ])('reads the author %j as %j', (author, text) => {
    expect(authorText(author)).toBe(text);
  });

  it.each([
    ['node_modules/react', 'react'],
    ['node_modules/a/node_modules/@scope/b', '@scope/b'],
  ])('names the lock key %s %s', (key, name) => {
    expect(lockPackageName(key)).toBe(name);
  });
});

const COPYRIGHT = `Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: fmt

Files: *
Copyright: 2012-2020 Victor Zverovich
License: MIT

Files: debian/*
Copyright: 2019 Someone Else
License: MIT
`;

describe('back-end credits from the linked packages', () => {
  it('reads the list, comments and blank lines aside', () => {
    expect(parseLinkedPackages('# credits\n\nlibfmt9   MIT\nlibssl3 Apache-2.0 # the TLS layer\n')).toEqual([
      { name: 'libfmt9', licence: 'MIT' },
      { name: 'libssl3', licence: 'Apache-2.0' },
    ]);
    expect(() => parseLinkedPackages('libfmt9\n')).toThrow('line 1');
  });

  it.each([
    [COPYRIGHT, 'Victor Zverovich'],
    ['Files: *\nCopyright: Copyright © 1991-2022 Unicode, Inc.\nLicense: MIT\n', 'Unicode, Inc.'],
    ['Files: *\nCopyright:\n 2004-2023, Sean Barrett\nLicense: MIT\n', 'Sean Barrett'],
    ['Files: src/*\nCopyright: 2020 Not The Whole\n', ''],
    ['free text without stanzas', ''],
  ])('finds the upstream holder of a copyright file (%#)', (text, holder) => {
    expect(copyrightHolder(text)).toBe(holder);
  });

  it('takes versions from the machine, the maintainer when no holder is named, and fails on a package not installed', () => {
    const machine: Record<string, InstalledPackage> = {
      libfmt9: { version: '9.1.0+ds1-2', maintainer: 'Shengjing Zhu <zhsj@debian.org>', copyright: COPYRIGHT },
      libc6: { version: '2.36-9', maintainer: 'GNU Libc Maintainers <debian-glibc@lists.debian.org>', copyright: null },
    };
    const rows = backEndRows(parseLinkedPackages('libfmt9 MIT\nlibc6 LGPL-2.1-or-later\n'), (n) => machine[n] ?? null);
    expect(rows).toEqual([
      { name: 'libc6', version: '2.36-9', author: 'GNU Libc Maintainers', licence: 'LGPL-2.1-or-later' },
      { name: 'libfmt9', version: '9.1.0+ds1-2', author: 'Victor Zverovich', licence: 'MIT' },
    ]);
    expect(() => backEndRows(parseLinkedPackages('libfmt9 MIT\nlibgone1 MIT\n'), (n) => machine[n] ?? null)).toThrow('libgone1');
  });
});

async function setup() {
  const { initI18n } = await import('../i18n');
  initI18n();
  const { installBridgeDouble } = await import('../bridge/double');
  const bridge = installBridgeDouble();
  const { useToastStore } = await import('../stores/toast');
  const { useUpdateStore } = await import('../stores/update');
  const toasts = () => useToastStore.getState().toasts.map((t) => t.title);
  return { bridge, toasts, update: useUpdateStore };
}

describe('update button', () => {
  it.each([
    ['idle', 'check'],
    ['error', 'check'],
    ['checking', 'checking'],
    ['available', 'see'],
    ['up-to-date', 'upToDate'],
    ['downloading', 'installing'],
    ['installed', 'installing'],
  ] as const)('reads %s as %s', async (status, key) => {
    const { updateButtonKey } = await import('./AboutSection');
    expect(updateButtonKey(status)).toBe(key);
  });

  it('opens the dialog on a found update, says so when none, and keeps the failure text', async () => {
    const { toasts, update } = await setup();
    const { checkForUpdate } = await import('./AboutSection');
    const found = { available: true, version: '1.0.34', body: 'Notes', downloadAndInstall: async () => undefined };
    await checkForUpdate(async () => found);
    expect(update.getState()).toMatchObject({ status: 'available', availableVersion: '1.0.34', releaseNotes: 'Notes', modalOpen: true });
    update.getState().actions.reset();
    await checkForUpdate(async () => null);
    expect(update.getState().status).toBe('up-to-date');
    expect(toasts()).toContain('Vous utilisez la dernière version de Qu3nzo.');
    await checkForUpdate(async () => {
      throw new Error('réseau');
    });
    expect(update.getState()).toMatchObject({ status: 'error', error: 'Impossible de contacter le serveur de mises à jour.', modalOpen: false });
  });

  it('shows the version, its states on desktop and the credits of both sides', async () => {
    const { bridge, update } = await setup();
    bridge.handle('plugin:app|version', () => '1.0.33').handle('plugin:os|platform', () => 'linux');
    const { AboutSection } = await import('./AboutSection');
    render(<AboutSection />);
    expect((await screen.findByTestId('about-version')).textContent).toBe('Qu3nzo v1.0.33');
    const button = await screen.findByTestId('about-update');
    expect(button.textContent).toBe('Vérifier les mises à jour');
    update.getState().actions.setAvailable('1.0.40', null);
    await waitFor(() => expect(button.textContent).toBe('Voir v1.0.40'));
    fireEvent.click(button);
    expect(update.getState().modalOpen).toBe(true);
    update.getState().actions.setDownloading(10);
    await waitFor(() => expect((button as HTMLButtonElement).disabled).toBe(true));
    expect(button.textContent).toBe('Installation en cours…');
    // The table comes from the real lock file and the machine's packages.
    const front = screen.getByTestId('licences-front');
    expect(front.querySelector('tr[data-name="react"]')?.textContent).toContain('MIT');
    expect(front.querySelector('tr[data-name="vitest"]')).toBeNull();
    expect(screen.getByTestId('licences-back').querySelector('tr[data-name="libssl3"]')?.textContent).toContain('Apache-2.0');
  });

  it('hides the update button off the desktop', async () => {
    const { bridge } = await setup();
    bridge.handle('plugin:app|version', () => '1.0.33').handle('plugin:os|platform', () => 'android');
    const { AboutSection } = await import('./AboutSection');
    render(<AboutSection />);
    await screen.findByTestId('about-version');
    await new Promise((r) => setTimeout(r, 0));
    expect(screen.queryByTestId('about-update')).toBeNull();
  });
});

describe('dev tools', () => {
  it('switches the mock mode with its toasts and keeps its start date', async () => {
    const { toasts } = await setup();
    const { switchMock } = await import('../devtools/DevToolsSection');
    const { useMockStore } = await import('../mock');
    switchMock(true);
    const seeded = useMockStore.getState().lastSeededAt;
    expect(useMockStore.getState().enabled).toBe(true);
    expect(seeded).not.toBeNull();
    switchMock(false);
    switchMock(true);
    expect(useMockStore.getState().lastSeededAt).toBe(seeded);
    expect(toasts()).toEqual(expect.arrayContaining(['Mock Mode activé', 'Mock Mode désactivé']));
  });

  it('resets the 16 collections only once confirmed', async () => {
    const { toasts } = await setup();
    const { resetMock } = await import('../devtools/DevToolsSection');
    const { useMockStore } = await import('../mock');
    const asked: string[] = [];
    expect(await resetMock(async (m) => (asked.push(m), false))).toBe(false);
    expect(useMockStore.getState().lastResetAt).toBeNull();
    expect(await resetMock(async () => true)).toBe(true);
    expect(asked[0]).toContain('16 collections');
    expect(useMockStore.getState().lastResetAt).not.toBeNull();
    expect(toasts()).toContain('16 collections restaurées depuis les fixtures par défaut.');
  });

  it('lists each collection with its count and says when audio cannot play', async () => {
    await setup();
    const { DevToolsSection } = await import('../devtools/DevToolsSection');
    render(<DevToolsSection />);
    const list = screen.getByTestId('devtools-collections');
    expect(list.querySelectorAll('li')).toHaveLength(16);
    expect(list.querySelector('[data-collection="users"]')?.textContent).toBe('users · 5');
    fireEvent.click(screen.getByTestId('voicelab-toggle'));
    expect(await screen.findByText('Audio indisponible dans ce navigateur.')).toBeTruthy();
    expect(screen.queryAllByTestId('voicelab-peer')).toHaveLength(0);
  });
});
