// The "Traduire" line under a post, a comment or a message: it translates the
// text on this machine (local model, downloaded once and shared by every
// widget), shows the translation, and can hide it again.
import { useCallback, useEffect, useRef, useState, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { Languages } from 'lucide-react';
import { errorText } from '../../shell/bridge';
import { isLanguage } from '../../shell/i18n';
import { ensureLocalModel, translationApi } from './api';
import { translationCache } from './caches';
import { useTranslationPrefs } from './prefs';
import './translation.css';

export const LOCAL_MODEL = 'qwen2.5-1.5b';
export const MAX_WIDGET_CHARS = 4000;

export interface InlineTranslateProps {
  text: string;
  knownSourceLang?: string | null;
  size?: 'sm' | 'xs';
  renderTranslation?: (translated: string, sourceLang: string) => ReactNode;
  onHidden?: () => void;
}

declare module '../../shell/slots' {
  interface SlotProps {
    /** The "Traduire" line under a text another area shows. */
    inlineTranslate: InlineTranslateProps;
  }
}

/** The interface language when it is one of the eleven, else the
 *  preference's target. */
export function widgetTarget(interfaceLanguage: string, preferred: string): string {
  const code = (interfaceLanguage || '').slice(0, 2).toLowerCase();
  return isLanguage(code) ? code : preferred;
}

export const canTranslate = (text: string) => {
  const n = Array.from(text.trim()).length;
  return n >= 1 && n <= MAX_WIDGET_CHARS;
};

/** The translation of `text` into `target` and the source it came from;
 *  null translation when the text is already in the target language. */
export async function translateForWidget(text: string, target: string, knownSource: string | null | undefined, onProgress: (percent: number) => void) {
  await ensureLocalModel(LOCAL_MODEL, onProgress);
  let source = knownSource || translationCache.detected(text);
  if (!source) {
    source = await translationApi.detectLang(text);
    translationCache.rememberDetected(text, source);
  }
  if (source === target) return { translated: null, source };
  const cached = translationCache.translated(target, text);
  if (cached !== undefined) return { translated: cached, source };
  const result = await translationApi.translate(text, source, target, 'local', LOCAL_MODEL);
  translationCache.rememberTranslated(target, text, result.translatedText);
  return { translated: result.translatedText, source };
}

export function InlineTranslate({ text: rawText, knownSourceLang, size = 'sm', renderTranslation, onHidden }: InlineTranslateProps) {
  const { t, i18n } = useTranslation();
  const always = useTranslationPrefs((s) => s.alwaysTranslateEnabled);
  const showOriginal = useTranslationPrefs((s) => s.showOriginal);
  const preferred = useTranslationPrefs((s) => s.targetLang);
  const target = widgetTarget(i18n.language, preferred);
  const text = rawText.trim();
  const translatable = canTranslate(text);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [progress, setProgress] = useState<number | null>(null);
  const [result, setResult] = useState<{ translated: string; source: string } | null>(null);
  const [sameLanguage, setSameLanguage] = useState(false);
  const alive = useRef(true);
  useEffect(() => {
    alive.current = true;
    return () => {
      alive.current = false;
    };
  }, []);

  const run = useCallback(async () => {
    if (!translatable) return;
    setBusy(true);
    setError(null);
    try {
      const r = await translateForWidget(text, target, knownSourceLang, (p) => alive.current && setProgress(p));
      if (!alive.current) return;
      if (r.translated === null || r.translated === text) setSameLanguage(true);
      else setResult({ translated: r.translated, source: r.source });
    } catch (e) {
      if (alive.current) setError(errorText(e));
    } finally {
      if (alive.current) {
        setBusy(false);
        setProgress(null);
      }
    }
  }, [text, target, knownSourceLang, translatable]);

  const autoRan = useRef(false);
  useEffect(() => {
    if (always && translatable && !autoRan.current) {
      autoRan.current = true;
      void run();
    }
  }, [always, translatable, run]);

  const hide = () => {
    setResult(null);
    onHidden?.();
  };

  return (
    <div className={`qzn-translate qzn-translate-${size}`} data-testid="translate-widget">
      {result ? (
        <div className="qzn-translate-result" data-testid="translate-result" lang={target}>
          {renderTranslation ? renderTranslation(result.translated, result.source) : <p>{result.translated}</p>}
          {showOriginal && <small className="qzn-muted" data-testid="translate-original">{t('translation.widget.original', 'Original')} ({result.source})</small>}
          <button type="button" className="qzn-translate-hide" onClick={hide} data-testid="translate-hide">{t('translation.widget.hide', 'Masquer la traduction')}</button>
        </div>
      ) : (
        !sameLanguage && (
          <button type="button" className="qzn-translate-button" disabled={!translatable || busy} onClick={() => void run()} data-testid="translate-button">
            <Languages size={size === 'xs' ? 12 : 14} aria-hidden />
            {busy ? t('translation.widget.busy', 'Traduction…') : t('translation.widget.translate', 'Traduire')}
          </button>
        )
      )}
      {progress !== null && <small className="qzn-muted" data-testid="translate-progress">{t('translation.widget.downloading', 'Téléchargement du modèle…')} {progress} %</small>}
      {error && <p className="qzn-translate-error" role="alert" data-testid="translate-error">{error}</p>}
    </div>
  );
}
