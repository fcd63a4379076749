// The forum's rich-text editor (topics and replies): headings, marks, lists,
// links that are not followed while editing, colours, highlights, pictures,
// tables, embedded videos and emoticons. It reports its HTML on each change
// and takes a new value from outside without echoing it back.
import { useEffect, useLayoutEffect, useRef, useState, type ReactNode } from 'react';
import { createPortal } from 'react-dom';
import { useTranslation } from 'react-i18next';
import { EditorContent, Node, mergeAttributes, useEditor, type Editor } from '@tiptap/react';
import StarterKit from '@tiptap/starter-kit';
import { Color, TextStyle } from '@tiptap/extension-text-style';
import Highlight from '@tiptap/extension-highlight';
import Image from '@tiptap/extension-image';
import { Table, TableCell, TableHeader, TableRow } from '@tiptap/extension-table';
import { Placeholder } from '@tiptap/extensions';
import {
  Bold, Film, Heading1, Heading2, Heading3, Highlighter, ImageIcon, Italic, Link2, List, ListOrdered, Palette, Smile, Strikethrough, Table2, Underline,
} from 'lucide-react';
import { useEmoticonsStore, type Emoticon } from '../../social';
import { embedParents, isEmbedAddress, videoEmbedUrl } from './logic';

/** A block holding one embedded video player; `src` is its only attribute. */
export const VideoEmbed = Node.create({
  name: 'videoEmbed',
  group: 'block',
  atom: true,
  draggable: true,
  addAttributes() {
    return { src: { default: null } };
  },
  parseHTML() {
    // Only the players of the video sites are kept: a frame pasted from
    // anywhere else never loads in the editor.
    return [{ tag: 'iframe[src]', getAttrs: (el) => (isEmbedAddress((el as HTMLElement).getAttribute('src') ?? '') ? { src: (el as HTMLElement).getAttribute('src') } : false) }];
  },
  renderHTML({ HTMLAttributes }) {
    return ['div', { class: 'forum-video' }, ['iframe', mergeAttributes(HTMLAttributes, { frameborder: '0', allowfullscreen: 'true', allow: 'fullscreen' })]];
  },
});

export const PALETTE = ['#ff3366', '#ff7a00', '#ffd166', '#00ff9d', '#57b6ff', '#b36bff', '#ff6bcb', '#ffffff', '#a0a0a0', '#ff5555', '#55ff7d', '#7d80ff'] as const;

/** Where a pop-over of the given size goes: 6 px under its button, inside the window. */
export function popoverPlace(anchor: { left: number; bottom: number }, size: { width: number; height: number }, view: { width: number; height: number }) {
  const left = Math.max(4, Math.min(anchor.left, view.width - size.width - 4));
  const top = Math.max(4, Math.min(anchor.bottom + 6, view.height - size.height - 4));
  return { left, top };
}

function Popover({ anchor, width, height, onClose, label, children }: { anchor: HTMLElement; width: number; height?: number; onClose: () => void; label: string; children: ReactNode }) {
  const box = useRef<HTMLDivElement>(null);
  const [pos, setPos] = useState({ left: 0, top: 0 });
  useLayoutEffect(() => {
    const r = anchor.getBoundingClientRect();
    setPos(popoverPlace({ left: r.left, bottom: r.bottom }, { width, height: height ?? box.current?.offsetHeight ?? 40 }, { width: window.innerWidth, height: window.innerHeight }));
  }, [anchor, width, height]);
  // The pop-over takes the focus, so a dialog around the editor leaves
  // Escape to it; the editor's selection is kept and restored on apply.
  useEffect(() => {
    if (box.current && !box.current.contains(document.activeElement)) box.current.focus();
  }, []);
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.key !== 'Escape') return;
      e.stopPropagation();
      e.preventDefault();
      onClose();
    };
    const onDown = (e: MouseEvent) => {
      if (box.current && !box.current.contains(e.target as globalThis.Node) && !anchor.contains(e.target as globalThis.Node)) onClose();
    };
    window.addEventListener('keydown', onKey, true);
    document.addEventListener('mousedown', onDown);
    return () => {
      window.removeEventListener('keydown', onKey, true);
      document.removeEventListener('mousedown', onDown);
    };
  }, [anchor, onClose]);
  return createPortal(
    <div ref={box} role="menu" tabIndex={-1} aria-label={label} className="qzn-forum-pop" style={{ left: pos.left, top: pos.top, width, height }}>
      {children}
    </div>,
    document.body,
  );
}

type Panel = null | { kind: 'colour' | 'highlight' | 'emoticons' } | { kind: 'link' | 'image' | 'video' };

function AddressField({ label, onDone }: { label: string; onDone: (value: string | null) => void }) {
  const [value, setValue] = useState('');
  return (
    <input
      autoFocus
      aria-label={label}
      placeholder="https://…"
      value={value}
      onChange={(e) => setValue(e.target.value)}
      onKeyDown={(e) => {
        if (e.key === 'Enter') {
          e.preventDefault();
          onDone(value.trim());
        }
      }}
    />
  );
}

function EmoticonPanel({ onPick }: { onPick: (e: Emoticon) => void }) {
  const { t } = useTranslation();
  const all = useEmoticonsStore((st) => st.emoticons);
  const [tab, setTab] = useState<'builtin' | 'mine' | 'received'>('builtin');
  const [q, setQ] = useState('');
  const ofTab = all.filter((e) => e.source === tab);
  const shown = ofTab.filter((e) => e.shortcode.includes(q.trim().toLowerCase()));
  const empty = ofTab.length === 0
    ? tab === 'received' ? t('groupForum.editor.noReceived', 'Aucune émoticône reçue.') : tab === 'mine' ? t('groupForum.editor.noOwn', 'Aucune émoticône perso. Ajoutes-en dans Réglages → Émoticônes.') : t('groupForum.editor.noMatch', 'Aucune émoticône correspondante.')
    : t('groupForum.editor.noMatch', 'Aucune émoticône correspondante.');
  return (
    <div className="qzn-forum-emoticons">
      <div role="tablist">
        {([['builtin', 'Qu3nzo'], ['mine', t('groupForum.editor.mine', 'Mes')], ['received', t('groupForum.editor.received', 'Reçues')]] as const).map(([id, label]) => (
          <button key={id} type="button" role="tab" aria-selected={tab === id} onMouseDown={(e) => e.preventDefault()} onClick={() => setTab(id)}>{label}</button>
        ))}
      </div>
      <input aria-label={t('groupForum.editor.searchEmoticon', 'Chercher une émoticône')} placeholder=":code:" value={q} onChange={(e) => setQ(e.target.value)} />
      {shown.length ? (
        <div className="qzn-forum-emoticon-grid">
          {shown.map((e) => (
            <button key={e.id} type="button" title={e.shortcode} onMouseDown={(ev) => { ev.preventDefault(); onPick(e); }}>
              {e.kind === 'image' ? <img src={e.value} alt={e.shortcode} /> : e.value}
            </button>
          ))}
        </div>
      ) : (
        <p>{empty}</p>
      )}
    </div>
  );
}

function ToolButton({ label, active, onAct, children, buttonRef }: { label: string; active?: boolean; onAct: () => void; children: ReactNode; buttonRef?: (el: HTMLButtonElement | null) => void }) {
  return (
    <button
      ref={buttonRef}
      type="button"
      title={label}
      aria-label={label}
      aria-pressed={active}
      className={active ? 'on' : undefined}
      // On mouse-down, so the editor keeps its selection.
      onMouseDown={(e) => {
        e.preventDefault();
        onAct();
      }}
      onKeyDown={(e) => {
        if (e.key === 'Enter' || e.key === ' ') {
          e.preventDefault();
          onAct();
        }
      }}
    >
      {children}
    </button>
  );
}

function Toolbar({ editor }: { editor: Editor }) {
  const { t } = useTranslation();
  const [panel, setPanel] = useState<Panel>(null);
  const anchors = useRef<Record<string, HTMLButtonElement | null>>({});
  const [, redraw] = useState(0);
  useEffect(() => {
    const update = () => redraw((v) => v + 1);
    editor.on('selectionUpdate', update);
    editor.on('transaction', update);
    return () => {
      editor.off('selectionUpdate', update);
      editor.off('transaction', update);
    };
  }, [editor]);
  const chain = () => editor.chain().focus();
  const toggle = (kind: NonNullable<Panel>['kind']) => setPanel((p) => (p?.kind === kind ? null : { kind }));
  const close = () => setPanel(null);
  const ref = (key: string) => (el: HTMLButtonElement | null) => {
    anchors.current[key] = el;
  };
  const inTable = editor.isActive('table');
  const anchor = panel ? anchors.current[panel.kind] : null;
  const onAddress = (kind: 'link' | 'image' | 'video', value: string | null) => {
    close();
    if (value === null) return;
    if (kind === 'link') {
      if (!value) chain().extendMarkRange('link').unsetLink().run();
      else chain().extendMarkRange('link').setLink({ href: value }).run();
      return;
    }
    if (!value) return;
    if (kind === 'image') {
      chain().setImage({ src: value }).run();
      return;
    }
    const embed = videoEmbedUrl(value, embedParents());
    if (embed) chain().insertContent({ type: 'videoEmbed', attrs: { src: embed } }).run();
    else chain().insertContent({ type: 'text', text: value, marks: [{ type: 'link', attrs: { href: value } }] }).insertContent(' ').run();
  };
  const swatches = (apply: (c: string | null) => void) => (
    <div className="qzn-forum-swatches">
      {PALETTE.map((c) => (
        <button key={c} type="button" aria-label={c} style={{ background: c }} onMouseDown={(e) => { e.preventDefault(); apply(c); close(); }} />
      ))}
      <button type="button" className="qzn-forum-reset" onMouseDown={(e) => { e.preventDefault(); apply(null); close(); }}>{t('groupForum.editor.reset', 'Réinitialiser')}</button>
    </div>
  );
  const labels = {
    colour: t('groupForum.editor.colour', 'Couleur du texte'),
    highlight: t('groupForum.editor.highlight', 'Surligner'),
    link: t('groupForum.editor.link', 'Lien'),
    image: t('groupForum.editor.image', 'Image (URL)'),
    video: t('groupForum.editor.video', 'Vidéo (YouTube/Twitch)'),
    emoticons: t('groupForum.editor.emoticons', 'Émoticônes'),
  };
  return (
    <div className="qzn-forum-toolbar" role="toolbar" aria-label={t('groupForum.editor.toolbar', 'Mise en forme')}>
      <ToolButton label={t('groupForum.editor.bold', 'Gras')} active={editor.isActive('bold')} onAct={() => chain().toggleBold().run()}><Bold size={14} /></ToolButton>
      <ToolButton label={t('groupForum.editor.italic', 'Italique')} active={editor.isActive('italic')} onAct={() => chain().toggleItalic().run()}><Italic size={14} /></ToolButton>
      <ToolButton label={t('groupForum.editor.underline', 'Souligné')} active={editor.isActive('underline')} onAct={() => chain().toggleUnderline().run()}><Underline size={14} /></ToolButton>
      <ToolButton label={t('groupForum.editor.strike', 'Barré')} active={editor.isActive('strike')} onAct={() => chain().toggleStrike().run()}><Strikethrough size={14} /></ToolButton>
      <ToolButton label={t('groupForum.editor.heading', 'Titre {{level}}', { level: 1 })} active={editor.isActive('heading', { level: 1 })} onAct={() => chain().toggleHeading({ level: 1 }).run()}><Heading1 size={14} /></ToolButton>
      <ToolButton label={t('groupForum.editor.heading', 'Titre {{level}}', { level: 2 })} active={editor.isActive('heading', { level: 2 })} onAct={() => chain().toggleHeading({ level: 2 }).run()}><Heading2 size={14} /></ToolButton>
      <ToolButton label={t('groupForum.editor.heading', 'Titre {{level}}', { level: 3 })} active={editor.isActive('heading', { level: 3 })} onAct={() => chain().toggleHeading({ level: 3 }).run()}><Heading3 size={14} /></ToolButton>
      <ToolButton label={t('groupForum.editor.bulletList', 'Liste à puces')} active={editor.isActive('bulletList')} onAct={() => chain().toggleBulletList().run()}><List size={14} /></ToolButton>
      <ToolButton label={t('groupForum.editor.orderedList', 'Liste numérotée')} active={editor.isActive('orderedList')} onAct={() => chain().toggleOrderedList().run()}><ListOrdered size={14} /></ToolButton>
      <ToolButton label={labels.colour} buttonRef={ref('colour')} onAct={() => toggle('colour')}><Palette size={14} /></ToolButton>
      <ToolButton label={labels.highlight} buttonRef={ref('highlight')} active={editor.isActive('highlight')} onAct={() => toggle('highlight')}><Highlighter size={14} /></ToolButton>
      <ToolButton label={labels.link} buttonRef={ref('link')} active={editor.isActive('link')} onAct={() => toggle('link')}><Link2 size={14} /></ToolButton>
      <ToolButton label={labels.image} buttonRef={ref('image')} onAct={() => toggle('image')}><ImageIcon size={14} /></ToolButton>
      <ToolButton label={labels.video} buttonRef={ref('video')} onAct={() => toggle('video')}><Film size={14} /></ToolButton>
      <ToolButton label={t('groupForum.editor.table', 'Insérer un tableau')} onAct={() => chain().insertTable({ rows: 3, cols: 3, withHeaderRow: true }).run()}><Table2 size={14} /></ToolButton>
      <ToolButton label={labels.emoticons} buttonRef={ref('emoticons')} onAct={() => toggle('emoticons')}><Smile size={14} /></ToolButton>
      {inTable && (
        <span className="qzn-forum-table-tools">
          <ToolButton label={t('groupForum.editor.addColumn', '+col')} onAct={() => chain().addColumnAfter().run()}>{t('groupForum.editor.addColumn', '+col')}</ToolButton>
          <ToolButton label={t('groupForum.editor.addRow', '+ligne')} onAct={() => chain().addRowAfter().run()}>{t('groupForum.editor.addRow', '+ligne')}</ToolButton>
          <ToolButton label={t('groupForum.editor.deleteColumn', '-col')} onAct={() => chain().deleteColumn().run()}>{t('groupForum.editor.deleteColumn', '-col')}</ToolButton>
          <ToolButton label={t('groupForum.editor.deleteRow', '-ligne')} onAct={() => chain().deleteRow().run()}>{t('groupForum.editor.deleteRow', '-ligne')}</ToolButton>
          <ToolButton label={t('groupForum.editor.deleteTable', '×table')} onAct={() => chain().deleteTable().run()}>{t('groupForum.editor.deleteTable', '×table')}</ToolButton>
        </span>
      )}
      {panel && anchor && (
        <Popover anchor={anchor} onClose={close} width={panel.kind === 'emoticons' ? 300 : panel.kind === 'colour' || panel.kind === 'highlight' ? 160 : 280} height={panel.kind === 'emoticons' ? 300 : panel.kind === 'colour' || panel.kind === 'highlight' ? 160 : undefined}
          label={labels[panel.kind]}>
          {panel.kind === 'colour' && swatches((c) => (c ? chain().setColor(c).run() : chain().unsetColor().run()))}
          {panel.kind === 'highlight' && swatches((c) => (c ? chain().setHighlight({ color: c }).run() : chain().unsetHighlight().run()))}
          {panel.kind === 'emoticons' && (
            <EmoticonPanel
              onPick={(e) => {
                if (e.kind === 'image') chain().insertContent({ type: 'image', attrs: { src: e.value, alt: e.shortcode } }).run();
                else chain().insertContent(e.value).run();
                close();
              }}
            />
          )}
          {(panel.kind === 'link' || panel.kind === 'image' || panel.kind === 'video') && (
            <AddressField label={panel.kind === 'link' ? t('groupForum.editor.linkAddress', 'Adresse du lien') : panel.kind === 'image' ? t('groupForum.editor.imageAddress', "Adresse de l'image") : t('groupForum.editor.videoAddress', 'Adresse de la vidéo')} onDone={(v) => onAddress(panel.kind as 'link' | 'image' | 'video', v)} />
          )}
        </Popover>
      )}
    </div>
  );
}

/** Pictures that come from the emoticon panel carry the emoticon class. */
const ForumImage = Image.extend({
  renderHTML({ HTMLAttributes }) {
    const alt = typeof HTMLAttributes.alt === 'string' ? HTMLAttributes.alt : '';
    const emoticon = /^:[a-z0-9_-]+:$/.test(alt);
    return ['img', mergeAttributes(this.options.HTMLAttributes, HTMLAttributes, emoticon ? { class: 'forum-emoticon' } : {})];
  },
});

export function ForumEditor({ value, onChange, minHeight, placeholder, ariaLabel, testId }: {
  value: string; onChange: (html: string) => void; minHeight: number; placeholder?: string; ariaLabel: string; testId?: string;
}) {
  const { t } = useTranslation();
  const latest = useRef(onChange);
  latest.current = onChange;
  const reported = useRef(value);
  const editor = useEditor({
    extensions: [
      StarterKit.configure({ heading: { levels: [1, 2, 3] }, link: { openOnClick: false, autolink: true } }),
      TextStyle,
      Color,
      Highlight.configure({ multicolor: true }),
      ForumImage.configure({ inline: false, allowBase64: true, HTMLAttributes: { class: 'forum-image' } }),
      Table.configure({ resizable: true, HTMLAttributes: { class: 'forum-table' } }),
      TableRow,
      TableHeader,
      TableCell,
      Placeholder.configure({ placeholder: placeholder ?? t('groupForum.editor.placeholder', 'Rédige ton message…') }),
      VideoEmbed,
    ],
    content: value,
    editorProps: { attributes: { 'aria-label': ariaLabel, role: 'textbox', 'aria-multiline': 'true', ...(testId ? { 'data-testid': testId } : {}) } },
    onUpdate: ({ editor: ed }) => {
      const html = ed.isEmpty ? '' : ed.getHTML();
      reported.current = html;
      latest.current(html);
    },
  });
  // An outside value (a cleared form) replaces the content, without a report.
  useEffect(() => {
    if (!editor || value === reported.current) return;
    reported.current = value;
    editor.commands.setContent(value, { emitUpdate: false });
  }, [editor, value]);
  if (!editor) return null;
  return (
    <div className="qzn-forum-editor">
      <Toolbar editor={editor} />
      <EditorContent editor={editor} className="qzn-forum-editor-body" style={{ minHeight, maxHeight: 340 }} />
    </div>
  );
}
