import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { installBridgeDouble } from '../bridge/double';
import { initI18n } from '../i18n';
import { useAuthStore } from '../stores/auth';
import { useToastStore } from '../stores/toast';
import { setKitConfig } from './config';
import { Autocomplete, Avatar, avatarLoader, Dialog, DropdownMenu, FlagImage, StyledUserName, Tabs, type AutocompleteOption } from '.';
import { EditableRichText } from './EditableRichText';
import SafeHtmlView from './SafeHtml';

beforeAll(() => {
  initI18n();
});
beforeEach(() => {
  avatarLoader.forget();
  useToastStore.getState().actions.reset();
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
  vi.useRealTimers();
  setKitConfig(null);
});

describe('Avatar', () => {
  it('tries the derived media-host addresses in turn, then shows the initials', async () => {
    setKitConfig({ avatarBase: 'https://m.test/av' });
    const tried: string[] = [];
    vi.spyOn(avatarLoader, 'load').mockImplementation(async (url) => {
      tried.push(url);
      return false;
    });
    render(<Avatar src="https://cdn.test/u/broken.png" name="Neo" status="online" size="lg" />);
    await waitFor(() => expect(tried).toHaveLength(8));
    expect(tried.slice(2)).toEqual(['png', 'jpg', 'jpeg', 'gif', 'webp', 'avif'].map((e) => `https://m.test/av/Neo_avatar.${e}`));
    expect(screen.getByRole('img', { name: 'Neo' }).textContent).toBe('NE');
    expect(screen.getByTestId('avatar').querySelector('img')).toBeNull();
    const dot = screen.getByTestId('avatar').querySelector<HTMLElement>('.qzn-avatar-dot')!;
    expect([dot.style.width, dot.style.background]).toEqual(['13px', 'rgb(16, 185, 129)']);
  });

  it('shows the first candidate that loads and stops there', async () => {
    setKitConfig({ avatarBase: 'https://m.test/av' });
    const load = vi.spyOn(avatarLoader, 'load').mockImplementation(async (url) => url.endsWith('_avatar.jpg'));
    render(<Avatar src={null} name="Neo" />);
    await waitFor(() => expect(screen.getByRole('img').getAttribute('src')).toBe('https://m.test/av/Neo_avatar.jpg'));
    expect(load).toHaveBeenCalledTimes(2);
  });
});

describe('avatarLoader', () => {
  it('keeps answers, and asks again for a miss after a minute', async () => {
    vi.useFakeTimers();
    const created: string[] = [];
    class FakeImage {
      onload: (() => void) | null = null;
      onerror: (() => void) | null = null;
      set src(url: string) {
        created.push(url);
        setTimeout(() => (url.includes('ok') ? this.onload?.() : this.onerror?.()), 1);
      }
    }
    vi.stubGlobal('Image', FakeImage);
    try {
      const load = async (url: string) => {
        const p = avatarLoader.load(url);
        await vi.advanceTimersByTimeAsync(1);
        return p;
      };
      expect([await load('https://a.test/ok.png'), await load('https://a.test/miss.png')]).toEqual([true, false]);
      expect([await load('https://a.test/ok.png'), await load('https://a.test/miss.png')]).toEqual([true, false]);
      expect(created).toHaveLength(2);
      await vi.advanceTimersByTimeAsync(60_000);
      await load('https://a.test/ok.png');
      await load('https://a.test/miss.png');
      expect(created).toEqual(['https://a.test/ok.png', 'https://a.test/miss.png', 'https://a.test/miss.png']);
    } finally {
      vi.unstubAllGlobals();
    }
  });
});

describe('StyledUserName', () => {
  const style = JSON.stringify({ v: 1, runs: [{ t: 'K', c: '#ff0000', b: true }, { t: 'ai', c: '#00ff00' }] });
  it('draws run by run when the runs spell the name, else in the first colour', () => {
    const { container, rerender } = render(<StyledUserName nickname="Kai" username="kai" style={style} />);
    const runs = container.querySelectorAll<HTMLElement>('.qzn-username > span');
    expect([...runs].map((r) => [r.textContent, r.style.color, r.style.fontWeight])).toEqual([['K', 'rgb(255, 0, 0)', '700'], ['ai', 'rgb(0, 255, 0)', '']]);
    rerender(<StyledUserName nickname="Kaiser" username="kai" style={style} />);
    const whole = container.querySelector<HTMLElement>('.qzn-username')!;
    expect([whole.textContent, whole.style.color, whole.children.length]).toEqual(['Kaiser', 'rgb(255, 0, 0)', 0]);
  });
});

describe('Dialog', () => {
  function Harness({ onClose }: { onClose: () => void }) {
    const [open, setOpen] = useState(false);
    const [text, setText] = useState('');
    return (
      <>
        <button type="button" onClick={() => setOpen(true)}>ouvrir</button>
        <Dialog open={open} onClose={() => { onClose(); setOpen(false); }} title="Titre">
          <input aria-label="premier" value={text} onChange={(e) => setText(e.target.value)} />
          <input aria-label="second" value={text} onChange={(e) => setText(e.target.value)} />
        </Dialog>
      </>
    );
  }

  it('focuses the first field, locks the scroll, closes on Escape only, and restores focus and scroll', () => {
    const onClose = vi.fn();
    const outer = vi.fn();
    window.addEventListener('keydown', outer);
    render(<Harness onClose={onClose} />);
    const opener = screen.getByText('ouvrir');
    opener.focus();
    fireEvent.click(opener);
    expect(document.activeElement).toBe(screen.getByLabelText('premier'));
    expect(document.body.style.overflow).toBe('hidden');
    expect(screen.getByRole('button', { name: 'Fermer la fenêtre' })).toBeTruthy();

    // Typing in the second field re-renders the parent with a new onClose: the focus stays.
    screen.getByLabelText('second').focus();
    fireEvent.change(screen.getByLabelText('second'), { target: { value: 'abc' } });
    expect(document.activeElement).toBe(screen.getByLabelText('second'));

    fireEvent.keyDown(document.activeElement!, { key: 'Escape' });
    expect(onClose).toHaveBeenCalledTimes(1);
    expect(outer).not.toHaveBeenCalled();
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(document.activeElement).toBe(opener);
    expect(document.body.style.overflow).toBe('');
    window.removeEventListener('keydown', outer);
  });
});

describe('Dialog inside dialog', () => {
  function Nested({ onOuter, onInner }: { onOuter: () => void; onInner: () => void }) {
    const [inner, setInner] = useState(true);
    return (
      <Dialog open onClose={onOuter} title="Extérieur">
        <DropdownMenu trigger="Actions" items={[{ value: 'a', label: 'Alpha' }]} onSelect={() => undefined} />
        <Dialog open={inner} onClose={() => { onInner(); setInner(false); }} title="Intérieur">
          <input aria-label="champ" />
        </Dialog>
      </Dialog>
    );
  }

  it('gives Escape to the innermost dialog, then to an open menu before its dialog', () => {
    const onOuter = vi.fn();
    const onInner = vi.fn();
    render(<Nested onOuter={onOuter} onInner={onInner} />);
    fireEvent.keyDown(screen.getByLabelText('champ'), { key: 'Escape' });
    expect([onInner.mock.calls.length, onOuter.mock.calls.length]).toEqual([1, 0]);
    fireEvent.click(screen.getByRole('button', { name: 'Actions' }));
    fireEvent.keyDown(document.activeElement!, { key: 'Escape' });
    expect(screen.queryByRole('menu')).toBeNull();
    expect(onOuter).not.toHaveBeenCalled();
    fireEvent.keyDown(document.activeElement!, { key: 'Escape' });
    expect(onOuter).toHaveBeenCalledTimes(1);
  });
});

describe('DropdownMenu', () => {
  const items = [
    { value: 'a', label: 'Alpha' },
    { value: 'b', label: 'Bravo', disabled: true },
    { value: 'sep', label: '', separator: true },
    { value: 'c', label: 'Charlie', tone: 'danger' as const },
  ];

  it('opens on the current item and moves over enabled items with the keyboard', () => {
    const onSelect = vi.fn();
    render(<><DropdownMenu trigger="Menu" items={items} value="c" onSelect={onSelect} /><p>dehors</p></>);
    const trigger = screen.getByRole('button', { name: 'Menu' });
    fireEvent.click(trigger);
    const focused = () => document.activeElement?.textContent;
    expect(focused()).toBe('Charlie');
    const key = (k: string) => fireEvent.keyDown(document.activeElement!, { key: k });
    key('ArrowDown');
    expect(focused()).toBe('Alpha');
    key('ArrowDown');
    expect(focused()).toBe('Charlie');
    key('Home');
    expect(focused()).toBe('Alpha');
    key('End');
    expect(focused()).toBe('Charlie');
    key('Escape');
    expect(screen.queryByRole('menu')).toBeNull();
    expect(document.activeElement).toBe(trigger);

    fireEvent.click(trigger);
    key('ArrowUp');
    key('Enter');
    expect(onSelect).toHaveBeenCalledWith('a');
    expect(screen.queryByRole('menu')).toBeNull();

    fireEvent.click(trigger);
    fireEvent.mouseDown(screen.getByText('dehors'));
    expect(screen.queryByRole('menu')).toBeNull();
  });
});

describe('Tabs', () => {
  const items = [
    { value: 'one', label: 'Un' },
    { value: 'two', label: 'Deux', disabled: true },
    { value: 'three', label: 'Trois', count: 4 },
  ];
  function Harness() {
    const [v, setV] = useState('one');
    return <Tabs items={items} value={v} onChange={setV} ariaLabel="Onglets" />;
  }

  it('cycles over enabled tabs with Left/Right, Home and End', () => {
    render(<Harness />);
    const selected = () => screen.getByRole('tab', { selected: true }).textContent;
    screen.getByRole('tab', { name: 'Un' }).focus();
    fireEvent.keyDown(document.activeElement!, { key: 'ArrowRight' });
    expect(selected()).toBe('Trois4');
    fireEvent.keyDown(document.activeElement!, { key: 'ArrowRight' });
    expect(selected()).toBe('Un');
    fireEvent.keyDown(document.activeElement!, { key: 'ArrowLeft' });
    expect(selected()).toBe('Trois4');
    fireEvent.keyDown(document.activeElement!, { key: 'Home' });
    expect(selected()).toBe('Un');
    expect(document.activeElement?.textContent).toBe('Un');
  });

  it('becomes a dropdown on a narrow window', () => {
    const width = window.innerWidth;
    Object.defineProperty(window, 'innerWidth', { configurable: true, value: 400 });
    try {
      render(<Harness />);
      const select = screen.getByRole('combobox', { name: 'Onglets' }) as HTMLSelectElement;
      fireEvent.change(select, { target: { value: 'three' } });
      expect(select.value).toBe('three');
    } finally {
      Object.defineProperty(window, 'innerWidth', { configurable: true, value: width });
    }
  });
});

describe('Autocomplete', () => {
  function Harness(props: { options?: AutocompleteOption[]; onSearch?: (q: string) => Promise<AutocompleteOption[]>; onSelect?: (o: AutocompleteOption) => void }) {
    const [v, setV] = useState('');
    return <Autocomplete value={v} onChange={setV} label="Joueur" {...props} />;
  }

  it('filters local options by a case-insensitive substring and picks with the keyboard', () => {
    const onSelect = vi.fn();
    render(<Harness options={[{ value: '1', label: 'Neo' }, { value: '2', label: 'Trinity' }, { value: '3', label: 'Morpheus' }]} onSelect={onSelect} />);
    const input = screen.getByLabelText('Joueur');
    fireEvent.change(input, { target: { value: 'EO' } });
    expect(screen.getAllByRole('option').map((o) => o.textContent)).toEqual(['Neo']);
    fireEvent.keyDown(input, { key: 'ArrowDown' });
    fireEvent.keyDown(input, { key: 'Enter' });
    expect(onSelect).toHaveBeenCalledWith({ value: '1', label: 'Neo' });
    expect((input as HTMLInputElement).value).toBe('Neo');
    fireEvent.change(input, { target: { value: 'zzz' } });
    expect(screen.getByText('Aucun résultat')).toBeTruthy();
  });

  it('debounces the search and keeps only the answer of the latest query', async () => {
    vi.useFakeTimers();
    const pending = new Map<string, (o: AutocompleteOption[]) => void>();
    const onSearch = vi.fn((q: string) => new Promise<AutocompleteOption[]>((res) => pending.set(q, res)));
    render(<Harness onSearch={onSearch} />);
    const input = screen.getByLabelText('Joueur');
    input.focus();
    fireEvent.change(input, { target: { value: 'n' } });
    fireEvent.change(input, { target: { value: 'ne' } });
    await act(() => vi.advanceTimersByTimeAsync(199).then(() => undefined));
    expect(onSearch).not.toHaveBeenCalled();
    await act(() => vi.advanceTimersByTimeAsync(1).then(() => undefined));
    expect(onSearch.mock.calls.map((c) => c[0])).toEqual(['ne']);
    expect(screen.getByText('Recherche…')).toBeTruthy();

    fireEvent.change(input, { target: { value: 'neo' } });
    await act(() => vi.advanceTimersByTimeAsync(200).then(() => undefined));
    await act(async () => pending.get('neo')!([{ value: '1', label: 'Neo' }]));
    await act(async () => pending.get('ne')!([{ value: '9', label: 'Nemo' }]));
    expect(screen.getAllByRole('option').map((o) => o.textContent)).toEqual(['Neo']);

    fireEvent.change(input, { target: { value: '' } });
    await act(() => vi.advanceTimersByTimeAsync(500).then(() => undefined));
    expect(onSearch).toHaveBeenCalledTimes(2);
  });
});

describe('user HTML on screen', () => {
  const evil = '<b>gras</b><img src="x.png" onerror="alert(1)"><script>alert(2)</script>';

  it('shows and emits only sanitised HTML in the rich text box', () => {
    const onChange = vi.fn();
    render(<EditableRichText value={evil} onChange={onChange} placeholder="Écris ici" />);
    const box = screen.getByRole('textbox', { name: 'Écris ici' });
    expect(box.innerHTML).toBe('<b>gras</b><img src="x.png">');
    box.innerHTML = '<i>ok</i><iframe src="https://evil.test"></iframe>';
    fireEvent.input(box);
    expect(onChange).toHaveBeenCalledWith('<i>ok</i>');
  });

  it.each([
    ['default', '<p>salut</p><iframe src="https://www.youtube.com/embed/abc"></iframe>', '<p>salut</p>'],
    ['forum', '<iframe src="https://www.youtube.com/embed/abc"></iframe>', 'youtube.com/embed/abc'],
    ['default', '<script>alert(1)</script>', 'vide'],
  ] as const)('SafeHtml (%s) of %s', (variant, html, expected) => {
    const { container } = render(<SafeHtmlView html={html} variant={variant} fallback={<em>vide</em>} as="section" />);
    expect(container.innerHTML).toContain(expected);
    expect(container.innerHTML).not.toContain('script');
  });

  it('falls back to the emoji when the flag picture fails or the country is unknown', () => {
    setKitConfig({ flagImageUrl: 'https://flags.test/{code}.svg' });
    const { container, rerender } = render(<FlagImage country="Côte d'Ivoire" size={24} />);
    const img = container.querySelector('img')!;
    expect([img.getAttribute('src'), img.getAttribute('width'), img.getAttribute('height'), img.getAttribute('loading')]).toEqual(['https://flags.test/ci.svg', '24', '18', 'lazy']);
    fireEvent.error(img);
    expect(container.textContent).toBe('🇨🇮');
    rerender(<FlagImage country="Atlantide" />);
    expect(container.textContent).toBe('🏳️');
  });
});
