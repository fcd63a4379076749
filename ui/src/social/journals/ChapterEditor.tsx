// The chapter body's rich-text editor with its toolbar. Every change reports
// the HTML; a new chapter loads its body without reporting it back.
import { useEffect, useRef } from 'react';
import { EditorContent, useEditor, type Editor } from '@tiptap/react';
import StarterKit from '@tiptap/starter-kit';
import { Placeholder } from '@tiptap/extensions';
import { Bold, Code, Heading1, Heading2, Heading3, Italic, Link2, List, ListOrdered, Minus, Quote, SquareCode, Strikethrough } from 'lucide-react';
import { Redo2, Undo2 } from '../../shell/kit/dirIcons';
import { useJournalTexts } from './texts';

export function ChapterEditor({ docKey, html, placeholder, onChange, linkPrompt = 'URL du lien', tools = 'full' }: {
  docKey: string; html: string; placeholder: string; onChange(html: string): void; linkPrompt?: string; tools?: 'full' | 'short';
}) {
  const tj = useJournalTexts();
  const report = useRef(onChange);
  report.current = onChange;
  const loading = useRef(false);
  const editor = useEditor({
    extensions: [StarterKit.configure({ link: { openOnClick: false } }), Placeholder.configure({ placeholder })],
    content: html,
    onUpdate: ({ editor: e }) => {
      if (!loading.current) report.current(e.getHTML());
    },
  });
  useEffect(() => {
    if (!editor) return;
    loading.current = true;
    editor.commands.setContent(html, { emitUpdate: false });
    loading.current = false;
    // Only a change of chapter loads another body.
  }, [editor, docKey]);
  if (!editor) return null;
  const link = () => {
    const current = (editor.getAttributes('link').href as string | undefined) ?? 'https://';
    const url = window.prompt(linkPrompt, current);
    if (url === null) return;
    if (!url.trim()) editor.chain().focus().unsetLink().run();
    else editor.chain().focus().setLink({ href: url.trim() }).run();
  };
  const b = (label: string, icon: React.ReactNode, run: (e: Editor) => void, active?: boolean) => (
    <button type="button" className={`qzn-icon-btn qzn-icon-ghost${active ? ' active' : ''}`} aria-label={label} title={label} aria-pressed={active} onMouseDown={(ev) => ev.preventDefault()} onClick={() => run(editor)}>
      {icon}
    </button>
  );
  const c = () => editor.chain().focus();
  return (
    <div className="qzn-je-rich">
      <div className="qzn-je-toolbar" role="toolbar">
        {b(tj('editor.toolbar.bold'), <Bold size={14} />, () => c().toggleBold().run(), editor.isActive('bold'))}
        {b(tj('editor.toolbar.italic'), <Italic size={14} />, () => c().toggleItalic().run(), editor.isActive('italic'))}
        {tools === 'full' && b(tj('editor.toolbar.strike'), <Strikethrough size={14} />, () => c().toggleStrike().run(), editor.isActive('strike'))}
        {tools === 'full' && b(tj('editor.toolbar.code'), <Code size={14} />, () => c().toggleCode().run(), editor.isActive('code'))}
        {tools === 'full' && b(tj('editor.toolbar.h1'), <Heading1 size={14} />, () => c().toggleHeading({ level: 1 }).run(), editor.isActive('heading', { level: 1 }))}
        {tools === 'full' && b(tj('editor.toolbar.h2'), <Heading2 size={14} />, () => c().toggleHeading({ level: 2 }).run(), editor.isActive('heading', { level: 2 }))}
        {tools === 'full' && b(tj('editor.toolbar.h3'), <Heading3 size={14} />, () => c().toggleHeading({ level: 3 }).run(), editor.isActive('heading', { level: 3 }))}
        {b(tj('editor.toolbar.bullets'), <List size={14} />, () => c().toggleBulletList().run(), editor.isActive('bulletList'))}
        {b(tj('editor.toolbar.numbers'), <ListOrdered size={14} />, () => c().toggleOrderedList().run(), editor.isActive('orderedList'))}
        {b(tj('editor.toolbar.quote'), <Quote size={14} />, () => c().toggleBlockquote().run(), editor.isActive('blockquote'))}
        {b(tj('editor.toolbar.codeBlock'), <SquareCode size={14} />, () => c().toggleCodeBlock().run(), editor.isActive('codeBlock'))}
        {tools === 'full' && b(tj('editor.toolbar.rule'), <Minus size={14} />, () => c().setHorizontalRule().run())}
        {b(tj('editor.toolbar.link'), <Link2 size={14} />, link, editor.isActive('link'))}
        {tools === 'full' && b(tj('editor.toolbar.undo'), <Undo2 size={14} />, () => c().undo().run())}
        {tools === 'full' && b(tj('editor.toolbar.redo'), <Redo2 size={14} />, () => c().redo().run())}
      </div>
      <EditorContent editor={editor} className="qzn-je-content" data-testid="chapter-editor" />
    </div>
  );
}
