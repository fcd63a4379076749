// The channel column's forms: a new channel (kind, emoji, colour, name), a new
// category, and the edit dialog of a channel (name, emoji, colour).
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { errorText } from '../../shell/bridge';
import { Button, CharacterCounter, Dialog } from '../../shell/kit';
import { showToast } from '../../shell/toasts';
import { ColourPicker } from '../../groups/channels/ChannelDialogs';
import { StyleEmojiPicker } from '../../groups/channels/emoji';
import { chatApi } from './api';
import { NAME_MAX, type PartyChannel } from './logic';

const fail = (title: string, e?: unknown) => showToast({ variant: 'danger', title, description: e === undefined ? undefined : errorText(e), userError: true });

/** "Nouveau channel": Enter creates, Escape cancels; filed into its category once created. */
export function NewChannelForm({ partyId, categoryId, canDedicated, onDone }: { partyId: number; categoryId: number | null; canDedicated: boolean; onDone(created: boolean): void }) {
  const [kind, setKind] = useState<'hybrid' | 'dedicated'>('hybrid');
  const { t } = useTranslation();
  const [name, setName] = useState('');
  const [emoji, setEmoji] = useState<string | null>(null);
  const [color, setColor] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const create = async () => {
    if (busy || !name.trim()) return;
    setBusy(true);
    try {
      const { id } = await chatApi.createChannel(partyId, kind, { name: name.trim(), emoji, color });
      if (categoryId !== null && id > 0) await chatApi.setCategory(id, categoryId);
      showToast({ variant: 'success', title: t('parties.chat.channelCreated', 'Channel créé') });
      onDone(true);
    } catch (e) {
      fail(t('parties.chat.createRefused', 'Création refusée'), e);
      setBusy(false);
    }
  };
  return (
    <div className="qzn-pch-form" data-testid="party-channel-form">
      <div className="qzn-pch-kinds" role="radiogroup" aria-label={t('parties.chat.channelType', 'Type de channel')}>
        <button type="button" role="radio" aria-checked={kind === 'hybrid'} onClick={() => setKind('hybrid')}>{t('parties.chat.kindRoom', 'Salon')}</button>
        {canDedicated && <button type="button" role="radio" aria-checked={kind === 'dedicated'} onClick={() => setKind('dedicated')}>{t('parties.chat.kindDedicated', 'Dédié')}</button>}
      </div>
      <div className="qzn-pch-style">
        <StyleEmojiPicker value={emoji} onChange={setEmoji} />
        <ColourPicker value={color} onChange={setColor} />
      </div>
      <input autoFocus placeholder={t('parties.chat.channelName', 'Nom du channel')} aria-label={t('parties.chat.channelName', 'Nom du channel')} maxLength={NAME_MAX} value={name} disabled={busy} data-testid="party-channel-name"
        onChange={(e) => setName(e.target.value)}
        onKeyDown={(e) => {
          if (e.key === 'Enter') void create();
          else if (e.key === 'Escape') {
            e.stopPropagation();
            onDone(false);
          }
        }} />
    </div>
  );
}

/** A one-line name input: Enter (or leaving the field, when asked) saves, Escape cancels. */
export function NameInput({ initial, label, saveOnBlur, onSave, onCancel, testId }: {
  initial: string; label: string; saveOnBlur?: boolean; onSave(name: string): Promise<void>; onCancel(): void; testId?: string;
}) {
  const [value, setValue] = useState(initial);
  const [busy, setBusy] = useState(false);
  const save = async () => {
    if (busy) return;
    const name = value.trim();
    if (!name || name === initial) return onCancel();
    setBusy(true);
    try {
      await onSave(name);
    } finally {
      setBusy(false);
    }
  };
  return (
    <input className="qzn-pch-name-input" autoFocus aria-label={label} placeholder={label} maxLength={NAME_MAX} value={value} disabled={busy} data-testid={testId}
      onChange={(e) => setValue(e.target.value)}
      onBlur={() => saveOnBlur && void save()}
      onKeyDown={(e) => {
        if (e.key === 'Enter') void save();
        else if (e.key === 'Escape') {
          e.stopPropagation();
          onCancel();
        }
      }} />
  );
}

export function EditChannelDialog({ channel, onClose, onSaved }: { channel: PartyChannel; onClose(): void; onSaved(): void }) {
  const [name, setName] = useState(channel.name);
  const [emoji, setEmoji] = useState<string | null>(channel.emoji);
  const [color, setColor] = useState<string | null>(channel.color);
  const { t } = useTranslation();
  const [busy, setBusy] = useState(false);
  const save = async () => {
    if (busy || !name.trim()) return;
    setBusy(true);
    try {
      await chatApi.renameChannel(channel.id, { name: name.trim(), emoji, color });
      showToast({ variant: 'success', title: t('parties.chat.channelEdited', 'Channel modifié') });
      onSaved();
      onClose();
    } catch (e) {
      fail(t('parties.chat.editRefused', 'Modification refusée'), e);
      setBusy(false);
    }
  };
  return (
    <Dialog open onClose={onClose} title={t('parties.chat.editTitle', 'Modifier le channel')} footer={
      <>
        <Button variant="ghost" onClick={onClose}>{t('parties.chat.cancel', 'Annuler')}</Button>
        <Button disabled={busy || !name.trim()} loading={busy} onClick={() => void save()} data-testid="party-channel-edit-save">{t('parties.chat.save', 'Enregistrer')}</Button>
      </>
    }>
      <div className="qzn-pch-edit" data-testid="party-channel-edit">
        <label>{t('parties.chat.name', 'Nom')} <CharacterCounter value={name.trim()} max={NAME_MAX} />
          <input value={name} maxLength={NAME_MAX} onChange={(e) => setName(e.target.value)} onKeyDown={(e) => e.key === 'Enter' && void save()} />
        </label>
        <div className="qzn-pch-style">
          <StyleEmojiPicker value={emoji} onChange={setEmoji} />
          <ColourPicker value={color} onChange={setColor} />
        </div>
      </div>
    </Dialog>
  );
}
