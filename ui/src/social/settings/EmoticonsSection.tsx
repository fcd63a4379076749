// Settings › Émoticônes: the user's own emoticons (a shortcode for an emoji
// or a small image) and those received, to keep or remove. Shown in the
// settings from the slot the social area fills.
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Button, Chip } from '../../shell/kit';
import { showToast } from '../../shell/toasts';
import { useEmoticonsStore } from '../stores/emoticons';

const IMAGE_TYPES = ['image/png', 'image/jpeg', 'image/gif', 'image/webp'];
export const MAX_EMOTICON_KB = 512;

export function EmoticonsSection() {
  const { t } = useTranslation();
  const emoticons = useEmoticonsStore((s) => s.emoticons);
  const a = useEmoticonsStore((s) => s.actions);
  const [shortcode, setShortcode] = useState('');
  const [emoji, setEmoji] = useState('');
  const [image, setImage] = useState<string | null>(null);
  const mine = emoticons.filter((e) => e.source === 'mine');
  const received = emoticons.filter((e) => e.source === 'received');
  const builtin = emoticons.filter((e) => e.builtin).length;
  const onFile = (file: File | undefined) => {
    if (!file || !IMAGE_TYPES.includes(file.type)) return;
    const kb = Math.round(file.size / 1024);
    if (kb > MAX_EMOTICON_KB) {
      showToast({ variant: 'danger', title: t('deviceSettings.imageTooBig', 'Image trop lourde'), description: t('deviceSettings.imageTooBigDesc', 'Max {{max}} KB — la tienne fait {{kb}} KB.', { max: MAX_EMOTICON_KB, kb }) });
      return;
    }
    const reader = new FileReader();
    reader.onload = () => setImage(String(reader.result));
    reader.readAsDataURL(file);
  };
  const add = () => {
    if (!shortcode.trim()) return showToast({ variant: 'danger', title: t('deviceSettings.shortcodeRequired', 'Shortcode requis') });
    const id = image ? a.add(shortcode, 'image', image) : a.add(shortcode, 'emoji', Array.from(emoji.trim()).slice(0, 8).join(''));
    if (!id) return showToast({ variant: 'danger', title: t('deviceSettings.addFailed', 'Ajout impossible'), description: t('deviceSettings.addFailedDesc', 'Shortcode invalide ou déjà pris (a-z, 0-9, _, -).') });
    setShortcode('');
    setEmoji('');
    setImage(null);
  };
  const show = (e: (typeof emoticons)[number]) => (e.kind === 'image' ? <img src={e.value} alt={e.shortcode} width={20} height={20} /> : e.value);
  return (
    <div className="qzn-settings-section" data-testid="settings-emoticons">
      <p>{t('deviceSettings.emoCounts', '{{builtin}} intégrées · {{mine}} Mes · {{received}} Reçues', { builtin, mine: mine.length, received: received.length })}</p>
      <div className="qzn-settings-row">
        <input className="qzn-input" value={shortcode} onChange={(e) => setShortcode(e.target.value)} placeholder=":shortcode:" aria-label={t('deviceSettings.emoticonShortcode', 'Shortcode')} />
        <input className="qzn-input" value={emoji} onChange={(e) => setEmoji(e.target.value)} placeholder="😀" aria-label={t('deviceSettings.emoticonEmoji', 'Emoji')} disabled={!!image} />
        <input type="file" accept={IMAGE_TYPES.join(',')} onChange={(e) => onFile(e.target.files?.[0])} aria-label={t('deviceSettings.emoticonImage', 'Image')} />
        <Button size="sm" onClick={add} disabled={!emoji.trim() && !image}>{t('deviceSettings.add', 'Ajouter')}</Button>
      </div>
      <h3>{t('deviceSettings.mine', 'Mes émoticônes')}</h3>
      <div className="qzn-chips">{mine.map((e) => <Chip key={e.id} onRemove={() => a.remove(e.id)} removeLabel={t('deviceSettings.removeCode', 'Supprimer {{code}}', { code: e.shortcode })}>{show(e)} :{e.shortcode}:</Chip>)}</div>
      <h3>{t('deviceSettings.received', 'Reçues')}</h3>
      <ul className="qzn-plain-list">
        {received.map((e) => (
          <li key={e.id} className="qzn-settings-row">
            {show(e)} :{e.shortcode}: <small>{t('deviceSettings.receivedFrom', 'reçu de {{name}}', { name: e.receivedFrom })}</small>
            <Button size="sm" variant="secondary" onClick={() => a.promoteReceived(e.id)}>{t('deviceSettings.keep', 'Garder')}</Button>
            <Button size="sm" variant="ghost" onClick={() => a.remove(e.id)}>{t('deviceSettings.remove', 'Supprimer')}</Button>
          </li>
        ))}
      </ul>
    </div>
  );
}
