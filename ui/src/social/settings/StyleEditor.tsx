// The name-style editor: pick letters of the display name and give them a
// colour, bold or italic; saved as the profile's `username_style`.
import { useMemo, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { errorText } from '../../shell/bridge';
import { Button, Input } from '../../shell/kit';
import type { StyledChar } from '../../shell/kit/display';
import { showToast } from '../../shell/toasts';
import { profilesApi } from '../api';
import { applyColour, charsOf, isStyleColour, STYLE_COLOURS, styleText, toggleFlag } from './styleRuns';

// The form a custom colour is written in.
const HEX_FORMAT = '#rrggbb';

export function StyleEditor({ name, stored, onSaved }: { name: string; stored: string | null; onSaved(style: string | null): void }) {
  const { t } = useTranslation();
  const initial = useMemo(() => charsOf(name, stored), [name, stored]);
  const [chars, setChars] = useState<StyledChar[]>(initial);
  const [selected, setSelected] = useState<Set<number>>(new Set());
  const [custom, setCustom] = useState('');
  const [saving, setSaving] = useState(false);
  const [shownFor, setShownFor] = useState(initial);
  if (shownFor !== initial) {
    setShownFor(initial);
    setChars(initial);
    setSelected(new Set());
  }
  const toggle = (i: number) => {
    const next = new Set(selected);
    if (next.has(i)) next.delete(i);
    else next.add(i);
    setSelected(next);
  };
  const save = async () => {
    const text = styleText(chars);
    setSaving(true);
    try {
      await profilesApi.save({ username_style: text });
      showToast({ variant: 'success', title: t('profileSettings.style.saved', 'Style du pseudo enregistré'), description: text ? t('profileSettings.style.savedText', 'Tes couleurs sont appliquées partout.') : t('profileSettings.style.reset', 'Pseudo remis en normal.') });
      onSaved(text || null);
    } catch (e) {
      showToast({ variant: 'danger', title: t('profileSettings.style.failed', 'Style non enregistré'), description: errorText(e), userError: true });
    } finally {
      setSaving(false);
    }
  };
  return (
    <div className="qzn-style-editor" data-testid="style-editor">
      <div className="qzn-style-letters" role="group" aria-label={t('profileSettings.style.letters', 'Lettres du pseudo')}>
        {chars.map((x, i) => (
          <button key={i} type="button" aria-pressed={selected.has(i)} data-letter={i} onClick={() => toggle(i)} style={{ color: x.c ?? undefined, fontWeight: x.b ? 700 : undefined, fontStyle: x.i ? 'italic' : undefined }}>
            {x.ch === ' ' ? '\u00a0' : x.ch}
          </button>
        ))}
      </div>
      <div className="qzn-style-tools">
        <Button size="sm" variant="ghost" onClick={() => setSelected(new Set(chars.map((_, i) => i)))}>{t('profileSettings.style.all', 'Tout')}</Button>
        <Button size="sm" variant="ghost" onClick={() => setSelected(new Set())}>{t('profileSettings.style.none', 'Aucune')}</Button>
        {STYLE_COLOURS.map((c) => (
          <button key={c} type="button" className="qzn-swatch" aria-label={t('profileSettings.style.colourOf', 'Couleur {{colour}}', { colour: c })} data-colour={c} style={{ background: c }} onClick={() => setChars(applyColour(chars, selected, c))} />
        ))}
        <Button size="sm" variant="ghost" onClick={() => setChars(applyColour(chars, selected, null))}>{t('profileSettings.style.default', 'Défaut')}</Button>
        <Button size="sm" variant="ghost" aria-label={t('profileSettings.style.bold', 'Gras')} onClick={() => setChars(toggleFlag(chars, selected, 'b'))}><b>B</b></Button>
        <Button size="sm" variant="ghost" aria-label={t('profileSettings.style.italic', 'Italique')} onClick={() => setChars(toggleFlag(chars, selected, 'i'))}><i>I</i></Button>
        <Input inputSize="sm" fullWidth={false} placeholder={HEX_FORMAT} value={custom} onChange={(e) => setCustom(e.target.value)} aria-label={t('profileSettings.style.custom', 'Couleur personnalisée')}
          onKeyDown={(e) => {
            if (e.key !== 'Enter') return;
            if (!isStyleColour(custom.trim())) showToast({ variant: 'warning', title: t('profileSettings.style.invalid', 'Couleur invalide'), description: t('profileSettings.style.invalidText', 'Format #rgb ou #rrggbb.') });
            else setChars(applyColour(chars, selected, custom.trim().toLowerCase()));
          }} />
      </div>
      <Button onClick={save} loading={saving} data-testid="style-save">{t('profileSettings.style.save', 'Enregistrer le style')}</Button>
    </div>
  );
}
