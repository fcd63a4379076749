// The emoji picker (emoji-mart, loaded on first use) with the user's own and
// received picture emoticons as two extra categories.
import { lazy, Suspense, useEffect, useRef, useState } from 'react';
import { Smile } from 'lucide-react';
import { Spinner } from '../../shell/kit';
import { pickerCategories, useEmoticonsStore } from '../stores/emoticons';
import { useTranslation } from 'react-i18next';
import { isLanguage, type LanguageCode } from '../../shell/i18n';

export type EmojiChoice = { kind: 'char'; value: string } | { kind: 'image'; src: string; shortcode: string };
interface MartEmoji { native?: string; src?: string; id?: string }
interface MartProps { data: unknown; i18n: () => Promise<unknown>; custom: unknown[]; onEmojiSelect(e: MartEmoji): void; locale: string; theme: string; previewPosition: string; skinTonePosition: string }

// The picker's own texts (search, categories) in the interface language,
// from the package: left alone, the picker would fetch them from its CDN.
const PICKER_TEXTS: Record<LanguageCode, () => Promise<{ default: unknown }>> = {
  fr: () => import('@emoji-mart/data/i18n/fr.json'), en: () => import('@emoji-mart/data/i18n/en.json'), es: () => import('@emoji-mart/data/i18n/es.json'),
  de: () => import('@emoji-mart/data/i18n/de.json'), it: () => import('@emoji-mart/data/i18n/it.json'), pt: () => import('@emoji-mart/data/i18n/pt.json'),
  ar: () => import('@emoji-mart/data/i18n/ar.json'), ja: () => import('@emoji-mart/data/i18n/ja.json'), zh: () => import('@emoji-mart/data/i18n/zh.json'),
  ko: () => import('@emoji-mart/data/i18n/ko.json'), ru: () => import('@emoji-mart/data/i18n/ru.json'),
};
const pickerTexts = (language: string) => (PICKER_TEXTS[isLanguage(language) ? language : 'fr'])().then((m) => m.default);

const Picker = lazy(async () => {
  const [{ default: Mart }, { default: data }] = await Promise.all([import('@emoji-mart/react'), import('@emoji-mart/data')]);
  const M = Mart as unknown as (p: MartProps) => JSX.Element;
  return { default: (p: Omit<MartProps, 'data' | 'i18n'>) => <M data={data} i18n={() => pickerTexts(p.locale)} {...p} /> };
});

/** The emoji-mart panel with the user's picture emoticons as extra
 *  categories (left out when only characters may be picked). */
export function EmojiMart({ onPick, charsOnly = false }: { onPick(choice: EmojiChoice): void; charsOnly?: boolean }) {
  const { i18n } = useTranslation();
  const emoticons = useEmoticonsStore((s) => s.emoticons);
  const custom = charsOnly ? [] : pickerCategories(emoticons).map((c) => ({
    id: c.id, name: c.name, emojis: c.emoticons.map((e) => ({ id: `qzn-${e.id}`, name: e.shortcode, keywords: [e.shortcode], skins: [{ src: e.value }] })),
  }));
  const byId = new Map(emoticons.map((e) => [`qzn-${e.id}`, e]));
  return (
    <Suspense fallback={<Spinner />}>
      <Picker key={i18n.language} custom={custom} locale={i18n.language} theme="dark" previewPosition="none" skinTonePosition="none" onEmojiSelect={(e) => {
        const own = e.id ? byId.get(e.id) : undefined;
        if (own && own.kind === 'image') {
          if (!charsOnly) onPick({ kind: 'image', src: own.value, shortcode: own.shortcode });
        } else if (e.native) onPick({ kind: 'char', value: e.native });
      }} />
    </Suspense>
  );
}

export function EmojiPicker({ onPick, label: given }: { onPick(choice: EmojiChoice): void; label?: string }) {
  const { t } = useTranslation();
  const label = given ?? t('groupChannels.insertEmoji', 'Insérer un emoji');
  const [open, setOpen] = useState(false);
  const ref = useRef<HTMLDivElement>(null);
  useEffect(() => {
    if (!open) return;
    const onDown = (e: MouseEvent) => ref.current && !ref.current.contains(e.target as Node) && setOpen(false);
    const onKey = (e: KeyboardEvent) => {
      if (e.key !== 'Escape') return;
      e.stopPropagation();
      setOpen(false);
    };
    document.addEventListener('mousedown', onDown);
    window.addEventListener('keydown', onKey, true);
    return () => {
      document.removeEventListener('mousedown', onDown);
      window.removeEventListener('keydown', onKey, true);
    };
  }, [open]);
  return (
    <div className="qzn-emoji-wrap" ref={ref}>
      <button type="button" className="qzn-post-action" aria-label={label} title={label} aria-expanded={open} onMouseDown={(e) => e.preventDefault()} onClick={() => setOpen(!open)}><Smile size={16} /></button>
      {open && (
        <div className="qzn-popover qzn-emoji-popover" data-testid="emoji-picker">
          <EmojiMart onPick={(choice) => {
            onPick(choice);
            setOpen(false);
          }} />
        </div>
      )}
    </div>
  );
}
