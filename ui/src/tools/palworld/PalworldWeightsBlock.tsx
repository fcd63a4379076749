// The "Stats" tab's Palworld scoring, shown when the group plays Palworld:
// the five whole-number weights the party screens rank a Palworld server's
// players with. Typed values are clamped to 0..1000 when the field is left
// and again before saving; the stored answer replaces what was typed.
import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { errorText } from '../../shell/bridge';
import { Button, EmptyState } from '../../shell/kit';
import { showToast } from '../../shell/toasts';
import { palworldApi } from './api';
import { MAX_WEIGHT, WEIGHT_KEYS, clampWeight, type PalworldWeights } from './scoring';

type WeightKey = (typeof WEIGHT_KEYS)[number];

const LABELS: Record<WeightKey, [string, string]> = {
  wPlayerLevel: ['groupAdmin.palworld.playerLevel', 'Niveau du joueur'],
  wPalLevel: ['groupAdmin.palworld.palLevel', 'Niveau des pals'],
  wPalNormal: ['groupAdmin.palworld.palNormal', 'Pal normal'],
  wPalShiny: ['groupAdmin.palworld.palShiny', 'Pal shiny / lucky'],
  wPalBoss: ['groupAdmin.palworld.palBoss', 'Pal boss / alpha'],
};

type Drafts = Record<WeightKey, string>;
const asDrafts = (w: PalworldWeights): Drafts =>
  Object.fromEntries(WEIGHT_KEYS.map((k) => [k, String(w[k])])) as Drafts;
const asWeights = (d: Drafts): PalworldWeights =>
  Object.fromEntries(WEIGHT_KEYS.map((k) => [k, clampWeight(d[k])])) as unknown as PalworldWeights;

export function PalworldWeightsBlock({ groupId }: { groupId: string }) {
  const { t } = useTranslation();
  const [drafts, setDrafts] = useState<Drafts | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [saving, setSaving] = useState(false);

  useEffect(() => {
    let live = true;
    setDrafts(null);
    setError(null);
    palworldApi.weights(groupId).then(
      (weights) => live && setDrafts(asDrafts(weights)),
      (e) => live && setError(errorText(e)),
    );
    return () => {
      live = false;
    };
  }, [groupId]);

  if (error) return <EmptyState title={t('groupAdmin.palworld.unavailable', 'Barème indisponible')} description={error} />;
  if (!drafts) return <p>{t('groupAdmin.palworld.loading', 'Chargement…')}</p>;

  const leave = (key: WeightKey) => setDrafts((d) => (d ? { ...d, [key]: String(clampWeight(d[key])) } : d));
  const save = async () => {
    setSaving(true);
    try {
      const stored = await palworldApi.setWeights(groupId, asWeights(drafts));
      setDrafts(asDrafts(stored));
      showToast({ variant: 'success', title: t('groupAdmin.palworld.saved', 'Barème enregistré') });
    } catch (e) {
      showToast({ variant: 'danger', title: errorText(e) || t('groupAdmin.palworld.failed', "Échec de l'enregistrement"), userError: true });
    } finally {
      setSaving(false);
    }
  };

  return (
    <section className="qzn-admin-card" data-testid="admin-palworld-weights">
      <h3>{t('groupAdmin.palworld.title', 'Palworld — barème des joueurs')}</h3>
      <p className="qzn-admin-muted">{t('groupAdmin.palworld.hint', 'Points par niveau et par Pal pour classer les joueurs des serveurs Palworld du groupe (0 à 1000).')}</p>
      <ul className="qzn-admin-grades">
        {WEIGHT_KEYS.map((key) => (
          <li key={key}>
            <label htmlFor={`palworld-${groupId}-${key}`}>{t(LABELS[key][0], LABELS[key][1])}</label>
            <input
              id={`palworld-${groupId}-${key}`}
              data-weight={key}
              type="number"
              inputMode="numeric"
              min={0}
              max={MAX_WEIGHT}
              step={1}
              value={drafts[key]}
              onChange={(e) => setDrafts((d) => (d ? { ...d, [key]: e.target.value } : d))}
              onBlur={() => leave(key)}
            />
          </li>
        ))}
      </ul>
      <div className="qzn-admin-row">
        <Button size="sm" onClick={() => void save()} loading={saving} data-testid="admin-palworld-save">
          {t('groupAdmin.palworld.save', 'Enregistrer le barème')}
        </Button>
      </div>
    </section>
  );
}
