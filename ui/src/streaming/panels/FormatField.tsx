// The formatting widget of the stream description and the live panels: an
// editable area with bold, italic, underline, strike, a text colour and
// emoticons; its value is the rich text of direct messages.
import { useEffect, useMemo, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Bold, Italic, Palette, Smile, Strikethrough, Underline } from 'lucide-react';
import { PALETTE, useEmoticonsStore, type Emoticon } from '../../social';
import { htmlFromMarkup, markupFromDom } from './markup';

type EmoticonTab = 'builtin' | 'mine' | 'received';

function EmoticonPicker({ onPick }: { onPick: (e: Emoticon) => void }) {
  const { t } = useTranslation();
  const emoticons = useEmoticonsStore((s) => s.emoticons);
  const [tab, setTab] = useState<EmoticonTab>('builtin');
  const [query, setQuery] = useState('');
  const q = query.trim().toLowerCase().replace(/:/g, '');
  const list = emoticons.filter((e) => (q ? e.shortcode.toLowerCase().includes(q) : e.source === tab)).slice(0, 120);
  const tabs: [EmoticonTab, string][] = [
    ['builtin', t('streamPanels.format.tabApp', 'Qu3nzo')],
    ['mine', t('streamPanels.format.tabMine', 'Mes')],
    ['received', t('streamPanels.format.tabReceived', 'Reçues')],
  ];
  return (
    <div className="qzn-fmt-pop qzn-fmt-emotes" data-testid="format-emoticons">
      <div className="qzn-fmt-tabs">
        {tabs.map(([id, label]) => (
          <button key={id} type="button" aria-pressed={tab === id} onClick={() => setTab(id)}>{label}</button>
        ))}
      </div>
      <input value={query} onChange={(e) => setQuery(e.target.value)} placeholder={t('streamPanels.format.search', 'Rechercher :code:')} aria-label={t('streamPanels.format.search', 'Rechercher :code:')} />
      <div className="qzn-fmt-emote-grid">
        {list.map((e) => (
          <button key={e.id} type="button" title={`:${e.shortcode}:`} onMouseDown={(ev) => ev.preventDefault()} onClick={() => onPick(e)}>
            {e.kind === 'image' ? <img src={e.value} alt={e.shortcode} /> : e.value}
          </button>
        ))}
        {list.length === 0 && <span className="qzn-muted">{t('streamPanels.format.noEmote', 'Aucun emoticon.')}</span>}
      </div>
    </div>
  );
}

export function FormatField({ value, onChange, placeholder, testId, maxLength }: { value: string; onChange: (markup: string) => void; placeholder?: string; testId?: string; maxLength?: number }) {
  const { t } = useTranslation();
  const box = useRef<HTMLDivElement>(null);
  const written = useRef<string | null>(null);
  const [pop, setPop] = useState<'colour' | 'emote' | null>(null);
  // The area is rewritten only when the value changes from outside, so the
  // caret stays where it is while typing.
  useEffect(() => {
    if (box.current && value !== written.current) {
      box.current.innerHTML = htmlFromMarkup(value);
      written.current = value;
    }
  }, [value]);
  const emit = () => {
    if (!box.current) return;
    let markup = markupFromDom(box.current);
    if (maxLength && markup.length > maxLength) markup = markup.slice(0, maxLength);
    written.current = markup;
    onChange(markup);
  };
  const exec = (command: string, arg?: string) => {
    box.current?.focus();
    document.execCommand('styleWithCSS', false, 'false');
    document.execCommand(command, false, arg);
    emit();
  };
  const insertEmoticon = (e: Emoticon) => {
    box.current?.focus();
    document.execCommand('insertText', false, `:${e.shortcode}: `);
    emit();
    setPop(null);
  };
  const tools = useMemo(
    () => [
      ['bold', <Bold key="b" size={14} />, t('streamPanels.format.bold', 'Gras')],
      ['italic', <Italic key="i" size={14} />, t('streamPanels.format.italic', 'Italique')],
      ['underline', <Underline key="u" size={14} />, t('streamPanels.format.underline', 'Souligné')],
      ['strikeThrough', <Strikethrough key="s" size={14} />, t('streamPanels.format.strike', 'Barré')],
    ] as const,
    [t],
  );
  const empty = !value;
  return (
    <div className="qzn-fmt" data-testid={testId}>
      <div className="qzn-fmt-bar" role="toolbar">
        {tools.map(([cmd, icon, label]) => (
          <button key={cmd} type="button" className="qzn-studio-icon" title={label} aria-label={label} onMouseDown={(e) => e.preventDefault()} onClick={() => exec(cmd)}>
            {icon}
          </button>
        ))}
        <button type="button" className="qzn-studio-icon" title={t('streamPanels.format.colour', 'Couleur du texte')} onMouseDown={(e) => e.preventDefault()} onClick={() => setPop(pop === 'colour' ? null : 'colour')}>
          <Palette size={14} />
        </button>
        <button type="button" className="qzn-studio-icon" title={t('streamPanels.format.emoticon', 'Insérer un emoticon')} onMouseDown={(e) => e.preventDefault()} onClick={() => setPop(pop === 'emote' ? null : 'emote')}>
          <Smile size={14} />
        </button>
      </div>
      {pop === 'colour' && (
        <div className="qzn-fmt-pop qzn-studio-colours">
          {PALETTE.map((c) => (
            <button key={c} type="button" className="qzn-studio-colour" style={{ background: c }} title={c} onMouseDown={(e) => e.preventDefault()} onClick={() => { exec('foreColor', c); setPop(null); }} />
          ))}
        </div>
      )}
      {pop === 'emote' && <EmoticonPicker onPick={insertEmoticon} />}
      <div
        ref={box}
        className={`qzn-fmt-area${empty ? ' is-empty' : ''}`}
        contentEditable
        suppressContentEditableWarning
        role="textbox"
        aria-multiline="true"
        aria-label={placeholder}
        data-placeholder={placeholder}
        data-testid={testId ? `${testId}-area` : undefined}
        onInput={emit}
        onBlur={emit}
      />
    </div>
  );
}
