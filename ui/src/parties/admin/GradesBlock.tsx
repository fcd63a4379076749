// The "Stats" tab's player grades: the group's 28 minimums on the grading
// ladder, on points or on a K/D ratio. Choosing a basis starts again from its
// defaults; each edit is snapped when the field is left, and the saved
// answer (normalised by the server) replaces what was typed.
import { useEffect, useState } from 'react';
import { errorText } from '../../shell/bridge';
import { Button, EmptyState } from '../../shell/kit';
import { showToast } from '../../shell/toasts';
import { partiesApi } from '../api';
import { GRADE_DIVISIONS, defaultThresholds, readGradesConfig, snapThreshold, type GradeBasis } from '../grading';
import { useTranslation } from 'react-i18next';

const BASES: [GradeBasis, string][] = [
  ['points', 'Points (score)'],
  ['ratio', 'Ratio (K/D)'],
];

const asDrafts = (values: number[]) => values.map((v) => String(v));

// A tier's key in the dictionaries: its French name without accents.
const tierKey = (name: string) => name.normalize('NFD').replace(/[\u0300-\u036f]/g, '').toLowerCase();

export function GradesBlock({ groupId }: { groupId: string }) {
  const { t } = useTranslation();
  const [basis, setBasis] = useState<GradeBasis | null>(null);
  const [drafts, setDrafts] = useState<string[]>([]);
  const [error, setError] = useState<string | null>(null);
  const [saving, setSaving] = useState(false);

  useEffect(() => {
    let live = true;
    partiesApi.grades(groupId).then(
      (raw) => {
        if (!live) return;
        const config = readGradesConfig(raw);
        setBasis(config.basis);
        setDrafts(asDrafts(config.thresholds));
      },
      (e) => live && setError(errorText(e)),
    );
    return () => {
      live = false;
    };
  }, [groupId]);

  if (error) return <EmptyState title={t('groupAdminTabs.grades.unavailable', 'Grades indisponibles')} description={error} />;
  if (!basis) return <p>{t('groupAdminTabs.loading', 'Chargement…')}</p>;

  const reset = (next: GradeBasis) => {
    setBasis(next);
    setDrafts(asDrafts(defaultThresholds(next)));
  };
  const snapped = (text: string) => snapThreshold(basis, Number(text.replace(',', '.')));
  const leave = (index: number) => setDrafts((d) => d.map((v, i) => (i === index ? String(snapped(v)) : v)));
  const save = async () => {
    setSaving(true);
    try {
      const thresholds = drafts.map((v, i) => (i === 0 ? 0 : snapped(v)));
      const stored = readGradesConfig(await partiesApi.setGrades(groupId, { basis, thresholds }));
      setBasis(stored.basis);
      setDrafts(asDrafts(stored.thresholds));
      showToast({ variant: 'success', title: t('groupAdminTabs.grades.saved', 'Grades enregistrés') });
    } catch (e) {
      showToast({ variant: 'danger', title: errorText(e) || t('groupAdminTabs.grades.saveFailed', "Échec de l'enregistrement"), userError: true });
    } finally {
      setSaving(false);
    }
  };

  return (
    <section className="qzn-admin-card" data-testid="admin-grades">
      <h3>{t('groupAdminTabs.grades.title', 'Stats — grades des joueurs')}</h3>
      <p className="qzn-admin-muted">{t('groupAdminTabs.grades.hint', 'Valeur minimale pour atteindre chaque grade ; le premier grade commence toujours à 0.')}</p>
      <div className="qzn-admin-row" role="radiogroup" aria-label={t('groupAdminTabs.grades.basis', 'Base des grades')}>
        {BASES.map(([key, label]) => (
          <button key={key} type="button" role="radio" aria-checked={basis === key} className={`qzn-admin-chip${basis === key ? ' on' : ''}`} onClick={() => reset(key)}>
            {t(`groupAdminTabs.grades.bases.${key}`, label)}
          </button>
        ))}
      </div>
      <ol className="qzn-admin-grades">
        {GRADE_DIVISIONS.map((division) => (
          <li key={division.index} data-grade={division.index}>
            <span className="qzn-admin-grade-dot" style={{ background: division.tier.color }} title={t(`groupAdminTabs.grades.tier.${tierKey(division.tier.name)}.blurb`, division.tier.blurb)} />
            <label htmlFor={`grade-${groupId}-${division.index}`}>{t(`groupAdminTabs.grades.tier.${tierKey(division.tier.name)}.name`, division.tier.name)}{division.label.slice(division.tier.name.length)}</label>
            <input
              id={`grade-${groupId}-${division.index}`}
              type="number"
              inputMode="decimal"
              min={0}
              step={basis === 'ratio' ? 0.05 : 1}
              value={division.index === 0 ? '0' : drafts[division.index] ?? ''}
              disabled={division.index === 0}
              onChange={(e) => setDrafts((d) => d.map((v, i) => (i === division.index ? e.target.value : v)))}
              onBlur={() => leave(division.index)}
            />
          </li>
        ))}
      </ol>
      <div className="qzn-admin-row">
        <Button size="sm" variant="ghost" onClick={() => reset(basis)} disabled={saving}>
          {t('groupAdminTabs.grades.defaults', 'Valeurs par défaut')}
        </Button>
        <Button size="sm" onClick={() => void save()} loading={saving}>
          {t('groupAdminTabs.grades.save', 'Enregistrer les grades')}
        </Button>
      </div>
    </section>
  );
}
