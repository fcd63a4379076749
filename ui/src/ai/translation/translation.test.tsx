import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

beforeEach(() => {
  localStorage.clear();
  vi.resetModules();
});
afterEach(cleanup);

async function setup() {
  const { installBridgeDouble } = await import('../../shell/bridge/double');
  const b = installBridgeDouble();
  // The interface language is not set up here: the preference is the target.
  (await import('./prefs')).useTranslationPrefs.getState().actions.setTargetLang('fr');
  return { b, api: await import('./api'), widget: await import('./InlineTranslate'), caches: (await import('./caches')).translationCache };
}

/** A promise the test settles by hand. */
function deferred<T>() {
  let resolve!: (v: T) => void;
  let reject!: (e: unknown) => void;
  const promise = new Promise<T>((ok, ko) => {
    resolve = ok;
    reject = ko;
  });
  return { promise, resolve, reject };
}

const reply = (translated_text: string) => ({ source_lang: 'en', target_lang: 'fr', translated_text, provider: 'local', model: 'qwen2.5-1.5b' });

describe('the shared model download', () => {
  it('runs one download per model for every caller meanwhile, each seeing only its model', async () => {
    const { b, api } = await setup();
    const download = deferred<string>();
    b.handle('local_llm_model_status', () => false).handle('local_llm_download_model', () => download.promise);
    const seenA: number[] = [];
    const seenB: number[] = [];
    const first = api.ensureLocalModel('qwen2.5-1.5b', (p) => seenA.push(p));
    const second = api.ensureLocalModel('qwen2.5-1.5b', (p) => seenB.push(p));
    await vi.waitFor(() => expect(b.callsOf('local_llm_download_model')).toHaveLength(1));
    b.emit('llm-download-progress', { model: 'qwen2.5-1.5b', percent: 40, done: false });
    b.emit('llm-download-progress', { model: 'other', percent: 90, done: false });
    download.resolve('/models/q.gguf');
    await Promise.all([first, second]);
    expect(b.callsOf('local_llm_download_model')).toEqual([{ model: 'qwen2.5-1.5b' }]);
    expect(b.callsOf('local_llm_model_status')).toHaveLength(1);
    expect(seenA).toEqual([40]);
    expect(seenB).toEqual([40]);
    // Settled: the next caller asks again, and a present file is not fetched.
    b.handle('local_llm_model_status', () => true);
    await api.ensureLocalModel('qwen2.5-1.5b');
    expect(b.callsOf('local_llm_model_status')).toHaveLength(2);
    expect(b.callsOf('local_llm_download_model')).toHaveLength(1);
  });

  it('forgets a failed download and lets the error through to every waiter', async () => {
    const { b, api } = await setup();
    b.handle('local_llm_model_status', () => false).fail('local_llm_download_model', 'Le moteur de traduction local n\'est pas compilé dans cette build.');
    const waits = [api.ensureLocalModel('qwen2.5-1.5b'), api.ensureLocalModel('qwen2.5-1.5b')];
    for (const w of waits) await expect(w).rejects.toThrow('pas compilé');
    await expect(api.ensureLocalModel('qwen2.5-1.5b')).rejects.toThrow('pas compilé');
    expect(b.callsOf('local_llm_download_model')).toHaveLength(2);
  });
});

describe('translating for a widget', () => {
  it('caches detections and translations for the window, keyed by target, length and first characters', async () => {
    const { b, widget, caches } = await setup();
    caches.clear();
    b.handle('local_llm_model_status', () => true).handle('translation_detect_lang', () => ({ lang: 'en', confidence: 0.9 })).handle('translation_translate', () => reply('Bonjour'));
    const cases: [string, string, string | null][] = [
      ['Hello', 'fr', 'Bonjour'],
      ['Hello', 'fr', 'Bonjour'], // cache hit: no second call
      ['Hello', 'de', 'Bonjour'], // another target
      ['Hello', 'en', null], // already in the target
    ];
    for (const [text, target, expected] of cases) {
      const r = await widget.translateForWidget(text, target, null, () => undefined);
      expect(r.translated).toBe(expected);
    }
    expect(b.callsOf('translation_detect_lang')).toEqual([{ text: 'Hello', provider: null, model: null }]);
    expect(b.callsOf('translation_translate')).toEqual([
      { text: 'Hello', sourceLang: 'en', targetLang: 'fr', provider: 'local', model: 'qwen2.5-1.5b' },
      { text: 'Hello', sourceLang: 'en', targetLang: 'de', provider: 'local', model: 'qwen2.5-1.5b' },
    ]);
    // A known source skips detection.
    await widget.translateForWidget('Hola', 'fr', 'es', () => undefined);
    expect(b.callsOf('translation_detect_lang')).toHaveLength(1);
    expect(b.callsOf('translation_translate').at(-1)).toMatchObject({ sourceLang: 'es' });
  });

  it('takes the interface language as target when supported, else the preference', async () => {
    const { widget } = await setup();
    expect(widget.widgetTarget('en-GB', 'de')).toBe('en');
    expect(widget.widgetTarget('nl', 'de')).toBe('de');
    expect(widget.widgetTarget('', 'es')).toBe('es');
    const long = 'é'.repeat(4000);
    expect([widget.canTranslate(''), widget.canTranslate('  '), widget.canTranslate(long), widget.canTranslate(long + 'é')]).toEqual([false, false, true, false]);
  });
});

describe('the widget', () => {
  it('shows the translation with its source, hides it, and shows errors without caching them', async () => {
    const { b, widget, caches } = await setup();
    caches.clear();
    b.handle('local_llm_model_status', () => true).handle('translation_detect_lang', () => ({ lang: 'en', confidence: 0.9 })).handle('translation_translate', () => reply('Salut tout le monde'));
    const onHidden = vi.fn();
    render(<widget.InlineTranslate text="Hello everyone" onHidden={onHidden} />);
    fireEvent.click(screen.getByTestId('translate-button'));
    expect((await screen.findByTestId('translate-result')).textContent).toContain('Salut tout le monde');
    expect(screen.getByTestId('translate-original').textContent).toBe('Original (en)');
    fireEvent.click(screen.getByTestId('translate-hide'));
    expect(onHidden).toHaveBeenCalledTimes(1);
    expect(screen.queryByTestId('translate-result')).toBeNull();
    cleanup();

    b.handle('local_llm_model_status', () => false).fail('local_llm_download_model', 'Le moteur de traduction local n\'est pas compilé dans cette build.');
    render(<widget.InlineTranslate text="Good game" />);
    fireEvent.click(screen.getByTestId('translate-button'));
    expect((await screen.findByTestId('translate-error')).textContent).toContain('pas compilé');
    expect((screen.getByTestId('translate-button') as HTMLButtonElement).disabled).toBe(false);
    expect(caches.translated('fr', 'Good game')).toBeUndefined();
  });

  it('offers nothing for a text too long, and no button once the text proves to be in the target', async () => {
    const { b, widget, caches } = await setup();
    caches.clear();
    b.handle('local_llm_model_status', () => true).handle('translation_detect_lang', () => ({ lang: 'fr', confidence: 0.9 }));
    render(<widget.InlineTranslate text={'a'.repeat(4001)} />);
    expect((screen.getByTestId('translate-button') as HTMLButtonElement).disabled).toBe(true);
    cleanup();
    render(<widget.InlineTranslate text="Bonjour à tous" />);
    fireEvent.click(screen.getByTestId('translate-button'));
    await waitFor(() => expect(screen.queryByTestId('translate-button')).toBeNull());
    expect(screen.queryByTestId('translate-result')).toBeNull();
    expect(b.callsOf('translation_translate')).toHaveLength(0);
  });

  it('translates by itself once with always-translate on', async () => {
    const { b, widget, caches } = await setup();
    caches.clear();
    const { useTranslationPrefs } = await import('./prefs');
    useTranslationPrefs.getState().actions.setAlwaysTranslate(true);
    b.handle('local_llm_model_status', () => true).handle('translation_detect_lang', () => ({ lang: 'en', confidence: 0.9 })).handle('translation_translate', () => reply('Bien joué'));
    render(<widget.InlineTranslate text="Well played" />);
    expect((await screen.findByTestId('translate-result')).textContent).toContain('Bien joué');
    expect(b.callsOf('translation_translate')).toHaveLength(1);
    expect(JSON.parse(localStorage.getItem('qu3nzo.translationPrefs.v1') ?? '{}').state.alwaysTranslateEnabled).toBe(true);
  });
});

describe('the voice-translation store', () => {
  it('keeps the last 24 entries and saves the settings but not the entries', async () => {
    const { useVoiceTranslation } = await import('./prefs');
    const { actions } = useVoiceTranslation.getState();
    for (let i = 0; i < 30; i++) actions.pushEntry({ id: String(i), at: i, transcript: `t${i}`, translation: null, lang: null });
    const entries = useVoiceTranslation.getState().entries;
    expect(entries).toHaveLength(24);
    expect(entries[0].id).toBe('6');
    expect(entries.at(-1)?.id).toBe('29');
    actions.setTargetLang('en');
    actions.setBusy(true);
    const saved = JSON.parse(localStorage.getItem('qu3nzo.voiceTranslation.v1') ?? '{}').state;
    expect(saved).toEqual({ enabled: false, targetLang: 'en', ttsEnabled: false, aiProvider: 'gemini', aiModel: 'gemini-2.0-flash', whisperProvider: 'openai', whisperModel: 'whisper-1' });
  });
});
