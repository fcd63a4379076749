// "Créer un channel" and "Modifier le channel": the name with its stored
// form, the topic, the type, and the style (emoji and name colour).
import { useEffect, useState } from 'react';
import { Hash } from 'lucide-react';
import { errorText } from '../../shell/bridge';
import { Button, CharacterCounter, Dialog } from '../../shell/kit';
import { useAuthStore } from '../../shell/stores/auth';
import { showToast } from '../../shell/toasts';
import { channelsApi } from './api';
import { EmojiText, StyleEmojiPicker } from './emoji';
import { CHANNEL_COLOURS, CHANNEL_NAME_MAX, channelFromRow, normalizeChannelName, savedAsHint, TOPIC_MAX, type Channel, type ChannelType } from './logic';
import { Trans, useTranslation } from 'react-i18next';

const fail = (title: string, description?: string) => showToast({ variant: 'danger', title, description, userError: true });

export function ColourPicker({ value, onChange }: { value: string | null; onChange(v: string | null): void }) {
  const { t } = useTranslation();
  return (
    <div className="qzn-ch-colours" role="radiogroup" aria-label={t('groupChannels.nameColour', 'Couleur du nom')}>
      <button type="button" role="radio" aria-checked={value === null} className="qzn-ch-colour default" title={t('groupChannels.defaultColour', 'Par défaut')} aria-label={t('groupChannels.defaultColour', 'Par défaut')} onClick={() => onChange(null)} />
      {CHANNEL_COLOURS.map((c) => (
        <button key={c} type="button" role="radio" aria-checked={value === c} className="qzn-ch-colour" style={{ background: c }} title={c} aria-label={c} onClick={() => onChange(c)} />
      ))}
    </div>
  );
}

function Preview({ name, emoji, color }: { name: string; emoji: string | null; color: string | null }) {
  const { t } = useTranslation();
  return (
    <p className="qzn-ch-preview" data-testid="channel-preview">
      {emoji && <EmojiText value={emoji} />}
      <bdi style={color ? { color } : undefined}>#{name || t('groupChannels.namePlaceholder', 'nouveau-channel')}</bdi>
    </p>
  );
}

export function CreateChannelDialog({ open, groupId, onClose, onCreated }: { open: boolean; groupId: string | null; onClose(): void; onCreated(c: Channel): void }) {
  const { t } = useTranslation();
  const token = useAuthStore((s) => s.token);
  const [name, setName] = useState('');
  const [topic, setTopic] = useState('');
  const [type, setType] = useState<ChannelType>('text');
  const [emoji, setEmoji] = useState<string | null>(null);
  const [color, setColor] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  useEffect(() => {
    if (!open) return;
    setName('');
    setTopic('');
    setType('text');
    setEmoji(null);
    setColor(null);
  }, [open]);
  const normal = normalizeChannelName(name);
  const hint = savedAsHint(name);
  const submit = async () => {
    if (!groupId) return fail(t('groupChannels.noGroup', 'Aucun groupe sélectionné'));
    if (normal.length < 2) return fail(t('groupChannels.nameShort', 'Nom de channel trop court (min 2 caractères)'));
    if (!token) return fail(t('groupChannels.signedOut', 'Tu n’es pas connecté'));
    setBusy(true);
    try {
      const row = await channelsApi.create({ groupId, name: name.trim(), channelType: type, topic: topic.trim() || null, emoji, color });
      const created = channelFromRow(row);
      showToast({ variant: 'success', title: t('groupChannels.created', 'Channel créé'), description: t('groupChannels.createdReady', '« {{name}} » est prêt.', { name: created.name || normal }) });
      onCreated(created);
      onClose();
    } catch (e) {
      fail(errorText(e) || t('groupChannels.createFailed', 'Échec de la création'));
    } finally {
      setBusy(false);
    }
  };
  return (
    <Dialog open={open} onClose={onClose} title={t('groupChannels.createTitle', 'Créer un channel')} footer={
      <>
        <Button variant="ghost" onClick={onClose}>{t('common.cancel', 'Annuler')}</Button>
        <Button loading={busy} onClick={() => void submit()} data-testid="channel-create-submit">{t('groupChannels.create', 'Créer')}</Button>
      </>
    }>
      <form className="qzn-ch-form" onSubmit={(e) => { e.preventDefault(); void submit(); }}>
        <label htmlFor="channel-create-name">{t('groupChannels.name', 'Nom')}</label>
        <input id="channel-create-name" value={name} maxLength={64} autoFocus onChange={(e) => setName(e.target.value)} placeholder={t('groupChannels.namePlaceholder', 'nouveau-channel')} />
        <CharacterCounter value={name.length} max={CHANNEL_NAME_MAX} />
        {hint && <small data-testid="channel-saved-as"><Trans i18nKey="groupChannels.savedAs" defaults="Sera enregistré sous : <name>{{name}}</name>" values={{ name: `#${hint}` }} components={{ name: <strong /> }} /></small>}
        <label htmlFor="channel-create-topic">{t('groupChannels.topic', 'Sujet')}</label>
        <textarea id="channel-create-topic" value={topic} maxLength={TOPIC_MAX} rows={2} onChange={(e) => setTopic(e.target.value)} />
        <fieldset className="qzn-ch-types">
          <legend>{t('groupChannels.type', 'Type')}</legend>
          <label><input type="radio" name="channel-type" checked={type === 'text'} onChange={() => setType('text')} /> {t('groupChannels.filter.text', 'Texte')}</label>
          <label><input type="radio" name="channel-type" checked={type === 'voice'} onChange={() => setType('voice')} /> {t('groupChannels.filter.voice', 'Vocal')}</label>
        </fieldset>
        <span className="qzn-ch-label">{t('groupChannels.style', 'Style')}</span>
        <div className="qzn-row">
          <StyleEmojiPicker value={emoji} onChange={setEmoji} />
          <ColourPicker value={color} onChange={setColor} />
        </div>
        <Preview name={normal} emoji={emoji} color={color} />
        <button type="submit" hidden />
      </form>
    </Dialog>
  );
}

export function EditChannelDialog({ channel, onClose, onSaved }: { channel: Channel | null; onClose(): void; onSaved(c: Channel): void }) {
  const { t } = useTranslation();
  const [name, setName] = useState('');
  const [emoji, setEmoji] = useState<string | null>(null);
  const [color, setColor] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  useEffect(() => {
    if (!channel) return;
    setName(channel.name);
    setEmoji(channel.emoji);
    setColor(channel.color);
  }, [channel]);
  if (!channel) return null;
  const trimmed = name.trim();
  const valid = trimmed.length >= 2 && trimmed.length <= CHANNEL_NAME_MAX;
  const save = async () => {
    if (!valid || busy) return;
    setBusy(true);
    try {
      await channelsApi.updateStyle(channel.id, trimmed, emoji, color);
      showToast({ variant: 'success', title: t('groupChannels.edited', 'Channel modifié') });
      onSaved({ ...channel, name: trimmed, emoji, color });
      onClose();
    } catch (e) {
      fail(t('groupChannels.editRefused', 'Modification refusée'), errorText(e));
    } finally {
      setBusy(false);
    }
  };
  return (
    <Dialog open onClose={onClose} title={t('groupChannels.edit', 'Modifier le channel')} footer={
      <>
        <Button variant="ghost" onClick={onClose}>{t('common.cancel', 'Annuler')}</Button>
        <Button loading={busy} disabled={!valid} onClick={() => void save()} data-testid="channel-edit-save">{t('groupChannels.save', 'Enregistrer')}</Button>
      </>
    }>
      <div className="qzn-ch-form">
        <label htmlFor="channel-edit-name">{t('groupChannels.name', 'Nom')}</label>
        <div className="qzn-row">
          <Hash size={14} />
          <input id="channel-edit-name" value={name} maxLength={CHANNEL_NAME_MAX} onChange={(e) => setName(e.target.value)}
            onKeyDown={(e) => {
              if (e.key === 'Enter') {
                e.preventDefault();
                void save();
              } else if (e.key === 'Escape') {
                e.stopPropagation();
                onClose();
              }
            }} />
        </div>
        <span className="qzn-ch-label">{t('groupChannels.style', 'Style')}</span>
        <div className="qzn-row">
          <StyleEmojiPicker value={emoji} onChange={setEmoji} />
          <ColourPicker value={color} onChange={setColor} />
        </div>
        <Preview name={trimmed} emoji={emoji} color={color} />
      </div>
    </Dialog>
  );
}
