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

const fail = (title: string, description?: string) => showToast({ variant: 'danger', title, description, userError: true });

export function ColourPicker({ value, onChange }: { value: string | null; onChange(v: string | null): void }) {
  return (
    <div className="qzn-ch-colours" role="radiogroup" aria-label="Couleur du nom">
      <button type="button" role="radio" aria-checked={value === null} className="qzn-ch-colour default" title="Par défaut" aria-label="Par défaut" onClick={() => onChange(null)} />
      {CHANNEL_COLOURS.map((c) => (
        <button key={c} type="button" role="radio" aria-checked={value === c} className="qzn-ch-colour" style={{ background: c }} title={c} aria-label={c} onClick={() => onChange(c)} />
      ))}
    </div>
  );
}

function Preview({ name, emoji, color }: { name: string; emoji: string | null; color: string | null }) {
  return (
    <p className="qzn-ch-preview" data-testid="channel-preview">
      {emoji && <EmojiText value={emoji} />}
      <span style={color ? { color } : undefined}>#{name || 'nouveau-channel'}</span>
    </p>
  );
}

export function CreateChannelDialog({ open, groupId, onClose, onCreated }: { open: boolean; groupId: string | null; onClose(): void; onCreated(c: Channel): void }) {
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
    if (!groupId) return fail('Aucun groupe sélectionné');
    if (normal.length < 2) return fail('Nom de channel trop court (min 2 caractères)');
    if (!token) return fail('Tu n’es pas connecté');
    setBusy(true);
    try {
      const row = await channelsApi.create({ groupId, name: name.trim(), channelType: type, topic: topic.trim() || null, emoji, color });
      const created = channelFromRow((row ?? {}) as Record<string, unknown>);
      showToast({ variant: 'success', title: 'Channel créé', description: `« ${created.name || normal} » est prêt.` });
      onCreated(created);
      onClose();
    } catch (e) {
      fail(errorText(e) || 'Échec de la création');
    } finally {
      setBusy(false);
    }
  };
  return (
    <Dialog open={open} onClose={onClose} title="Créer un channel" footer={
      <>
        <Button variant="ghost" onClick={onClose}>Annuler</Button>
        <Button loading={busy} onClick={() => void submit()} data-testid="channel-create-submit">Créer</Button>
      </>
    }>
      <form className="qzn-ch-form" onSubmit={(e) => { e.preventDefault(); void submit(); }}>
        <label htmlFor="channel-create-name">Nom</label>
        <input id="channel-create-name" value={name} maxLength={64} autoFocus onChange={(e) => setName(e.target.value)} placeholder="nouveau-channel" />
        <CharacterCounter value={name.length} max={CHANNEL_NAME_MAX} />
        {hint && <small data-testid="channel-saved-as">Sera enregistré sous : <strong>#{hint}</strong></small>}
        <label htmlFor="channel-create-topic">Sujet</label>
        <textarea id="channel-create-topic" value={topic} maxLength={TOPIC_MAX} rows={2} onChange={(e) => setTopic(e.target.value)} />
        <fieldset className="qzn-ch-types">
          <legend>Type</legend>
          <label><input type="radio" name="channel-type" checked={type === 'text'} onChange={() => setType('text')} /> Texte</label>
          <label><input type="radio" name="channel-type" checked={type === 'voice'} onChange={() => setType('voice')} /> Vocal</label>
        </fieldset>
        <span className="qzn-ch-label">Style</span>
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
      showToast({ variant: 'success', title: 'Channel modifié' });
      onSaved({ ...channel, name: trimmed, emoji, color });
      onClose();
    } catch (e) {
      fail('Modification refusée', errorText(e));
    } finally {
      setBusy(false);
    }
  };
  return (
    <Dialog open onClose={onClose} title="Modifier le channel" footer={
      <>
        <Button variant="ghost" onClick={onClose}>Annuler</Button>
        <Button loading={busy} disabled={!valid} onClick={() => void save()} data-testid="channel-edit-save">Enregistrer</Button>
      </>
    }>
      <div className="qzn-ch-form">
        <label htmlFor="channel-edit-name">Nom</label>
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
        <span className="qzn-ch-label">Style</span>
        <div className="qzn-row">
          <StyleEmojiPicker value={emoji} onChange={setEmoji} />
          <ColourPicker value={color} onChange={setColor} />
        </div>
        <Preview name={trimmed} emoji={emoji} color={color} />
      </div>
    </Dialog>
  );
}
