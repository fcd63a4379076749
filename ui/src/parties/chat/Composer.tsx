// The chat's rich-text composer: bold, italic, underline, text colours and
// highlights, links, emoji and picture emoticons, and uploaded pictures.
// Enter sends, Shift+Enter starts a new line.
import { useRef, useState } from 'react';
import { Bold, Highlighter, ImagePlus, Italic, Link2, Palette, Underline, X } from 'lucide-react';
import { Send } from '../../shell/kit/dirIcons';
import { errorText } from '../../shell/bridge';
import { Button } from '../../shell/kit';
import { useAuthStore } from '../../shell/stores/auth';
import { showToast } from '../../shell/toasts';
import { EmojiPicker } from '../../social/posts/EmojiPicker';
import { RichEditor, type RichEditorHandle } from '../../social/posts/RichEditor';
import '../../social/posts/posts.css';
import { chatApi } from './api';
import { charCount, HIGHLIGHTS, MESSAGE_MAX, swatchName, TEXT_COLOURS } from './logic';
import { sanitizeChatHtml } from './sanitize';
import { Trans, useTranslation } from 'react-i18next';
import { tr } from '../../shell/i18n/tr';

const escapeAttr = (v: string) => v.replace(/&/g, '&amp;').replace(/"/g, '&quot;').replace(/</g, '&lt;');

function readBase64(file: File): Promise<string> {
  return new Promise((resolve, reject) => {
    const r = new FileReader();
    r.onload = () => resolve(String(r.result ?? '').replace(/^data:[^,]*,/, ''));
    r.onerror = () => reject(r.error ?? new Error(tr('partyChat.composer.readFailed', 'Lecture impossible')));
    r.readAsDataURL(file);
  });
}

export interface ReplyTarget { id: number; name: string }

export function Composer({ allowed, reply, onCancelReply, onSend }: {
  allowed: boolean; reply: ReplyTarget | null; onCancelReply(): void; onSend(html: string, plain: string): Promise<boolean>;
}) {
  const { t } = useTranslation();
  const editor = useRef<RichEditorHandle>(null);
  const fileInput = useRef<HTMLInputElement>(null);
  const [html, setHtml] = useState('');
  const [plain, setPlain] = useState('');
  const [palette, setPalette] = useState<'colour' | 'highlight' | null>(null);
  const [busy, setBusy] = useState(false);
  const clean = sanitizeChatHtml(html);
  const length = charCount(clean.trim());
  const tooLong = length > MESSAGE_MAX;

  const exec = (cmd: string, value?: string) => {
    const el = editor.current?.element();
    if (!el) return;
    el.focus();
    document.execCommand(cmd, false, value);
    el.dispatchEvent(new Event('input', { bubbles: true }));
  };
  const link = () => {
    const url = window.prompt(t('partyChat.composer.linkPrompt', 'URL du lien'));
    if (url && /^https?:\/\//i.test(url.trim())) exec('createLink', url.trim());
  };
  const send = async () => {
    if (busy || !allowed || tooLong) return;
    setBusy(true);
    try {
      if (await onSend(html, plain)) editor.current?.clear();
    } finally {
      setBusy(false);
    }
  };
  const upload = async (file: File | undefined) => {
    if (!file) return;
    if (!file.type.startsWith('image/')) return showToast({ variant: 'danger', title: t('partyChat.composer.notImage', 'Fichier non supporté (image attendue)'), userError: true });
    if (!useAuthStore.getState().token) return showToast({ variant: 'danger', title: t('partyChat.composer.signedOut', 'Non connecté'), userError: true });
    try {
      const ext = (/\.([a-z0-9]+)$/i.exec(file.name)?.[1] ?? 'jpeg').toLowerCase();
      const url = await chatApi.uploadImage(await readBase64(file), ext);
      if (typeof url !== 'string' || !url) throw new Error(t('partyChat.composer.emptyAnswer', 'Réponse vide'));
      exec('insertHTML', `<img class="qzn-chat-img" src="${escapeAttr(url)}" alt="">`);
    } catch (e) {
      showToast({ variant: 'danger', title: t('partyChat.composer.uploadRefused', 'Upload image refusé'), description: errorText(e), userError: true });
    }
  };

  if (!allowed) {
    return (
      <div className="qzn-pchat-composer is-off" data-testid="party-composer" data-allowed="false">
        <div className="qzn-rich-editor qzn-pchat-off" aria-disabled="true">{t('partyChat.writeForbidden', 'Écriture non autorisée dans ce salon')}</div>
      </div>
    );
  }
  const tool = (label: string, icon: JSX.Element, act: () => void, pressed?: boolean) => (
    <button type="button" className="qzn-post-action" aria-label={label} title={label} aria-pressed={pressed} onMouseDown={(e) => e.preventDefault()} onClick={act}>{icon}</button>
  );
  const swatches = palette === 'colour' ? TEXT_COLOURS : HIGHLIGHTS;
  return (
    <div className="qzn-pchat-composer" data-testid="party-composer" data-allowed="true">
      {reply && (
        <div className="qzn-pchat-replying" data-testid="party-chat-replying">
          <Trans i18nKey="partyChat.composer.replyingTo" defaults="Réponse à <name>{{name}}</name>" values={{ name: reply.name }} components={{ name: <bdi /> }} />
          <button type="button" className="qzn-icon-btn qzn-icon-ghost" aria-label={t('partyChat.composer.cancelReply', 'Annuler la réponse')} title={t('partyChat.composer.cancelReply', 'Annuler la réponse')} onClick={onCancelReply}><X size={12} /></button>
        </div>
      )}
      <div className="qzn-pchat-toolbar" role="toolbar" aria-label={t('partyChat.composer.toolbar', 'Mise en forme')}>
        {tool(t('partyChat.composer.bold', 'Gras (Ctrl/Cmd+B)'), <Bold size={15} />, () => exec('bold'))}
        {tool(t('partyChat.composer.italic', 'Italique (Ctrl/Cmd+I)'), <Italic size={15} />, () => exec('italic'))}
        {tool(t('partyChat.composer.underline', 'Souligner (Ctrl/Cmd+U)'), <Underline size={15} />, () => exec('underline'))}
        {tool(t('partyChat.composer.colour', 'Couleur du texte'), <Palette size={15} />, () => setPalette(palette === 'colour' ? null : 'colour'), palette === 'colour')}
        {tool(t('partyChat.composer.highlight', 'Surligner'), <Highlighter size={15} />, () => setPalette(palette === 'highlight' ? null : 'highlight'), palette === 'highlight')}
        {tool(t('partyChat.composer.link', 'Lien (Ctrl/Cmd+K)'), <Link2 size={15} />, link)}
        <EmojiPicker label={t('partyChat.composer.emoji', 'Insérer un emoji')} onPick={(c) => {
          if (c.kind === 'char') editor.current?.insertChar(c.value);
          else exec('insertHTML', `<img class="qzn-chat-emoticon" src="${escapeAttr(c.src)}" alt="${escapeAttr(c.shortcode)}">`);
        }} />
        {tool(t('partyChat.composer.image', 'Image'), <ImagePlus size={15} />, () => fileInput.current?.click())}
        <input ref={fileInput} type="file" accept="image/*" hidden onChange={(e) => { void upload(e.target.files?.[0]); e.target.value = ''; }} />
        {palette && (
          <span className={`qzn-popover qzn-pchat-swatches cols-${palette === 'colour' ? 7 : 6}`} role="menu" aria-label={palette === 'colour' ? t('partyChat.composer.colour', 'Couleur du texte') : t('partyChat.composer.highlight', 'Surligner')}>
            {swatches.map(([name, value]) => (
              <button key={name} type="button" role="menuitem" title={swatchName(name)} aria-label={swatchName(name)} style={{ background: value ?? 'transparent' }} onMouseDown={(e) => e.preventDefault()}
                onClick={() => {
                  if (palette === 'colour') editor.current?.colour(value);
                  else editor.current?.highlight(value);
                  setPalette(null);
                }} />
            ))}
          </span>
        )}
      </div>
      <div className="qzn-pchat-input">
        <RichEditor ref={editor} ariaLabel={t('partyChat.composer.message', 'Message')} placeholder={t('partyChat.composer.placeholder', 'Écris un message…')} minHeight={42} maxHeight={180} testId="party-chat-input"
          onChange={(h, t) => { setHtml(h); setPlain(t); }}
          onKeyDown={(e) => {
            if (e.key === 'Enter' && !e.shiftKey && !e.nativeEvent.isComposing) {
              e.preventDefault();
              void send();
            }
          }} />
        <Button size="sm" leftIcon={<Send size={14} />} disabled={busy || tooLong} onClick={() => void send()} data-testid="party-chat-send" aria-label={t('partyChat.composer.send', 'Envoyer')}>{t('partyChat.composer.send', 'Envoyer')}</Button>
      </div>
      <div className="qzn-pchat-count">
        {tooLong && <span className="qzn-party-error" role="alert">{t('partyChat.composer.tooLong', 'Trop long (max {{max}} caractères de HTML)', { max: MESSAGE_MAX })}</span>}
        <span className={`qzn-counter${tooLong ? ' danger' : ''}`}>{length}/{MESSAGE_MAX}</span>
      </div>
    </div>
  );
}
