// "Docker · Image Library": the curated catalogue filtered by category and
// search, each image's local presence and pull, and the deployment wizard.
import { useEffect, useMemo, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Button, EmptyState } from '../../shell/kit';
import { CATALOG, catalogText, CATEGORY_LABELS, type CatalogEntry } from './catalog';
import { DeployWizard } from './DeployWizard';
import { matchesQuery, ramLabel } from './logic';
import { DockerNav } from './parts';
import { useImageLibraryStore } from './stores';

const CATEGORIES = Object.keys(CATEGORY_LABELS) as (keyof typeof CATEGORY_LABELS)[];

export function DockerImageLibrary() {
  const { t } = useTranslation();
  const { localImages, activeCategory, query, pullStatus, pullError, lastError, actions } = useImageLibraryStore();
  const [deploying, setDeploying] = useState<CatalogEntry | null>(null);
  useEffect(() => {
    void actions.refreshLocalImages();
  }, [actions]);
  const searched = useMemo(() => CATALOG.filter((e) => matchesQuery(e, query)), [query]);
  const shown = searched.filter((e) => activeCategory === 'all' || e.category === activeCategory);
  const count = (c: string) => (c === 'all' ? searched.length : searched.filter((e) => e.category === c).length);
  return (
    <section className="qzn-dk" data-testid="docker-images">
      <header className="qzn-dk-head">
        <h2>{t('srvDocker.imagesTitle', 'Docker · Image Library')}</h2>
        <DockerNav current="dockerimages" />
      </header>
      <div className="qzn-dk-toolbar">
        <input className="qzn-input" type="search" placeholder={t('srvDocker.search', 'Rechercher (jeu, image, tag…)')} aria-label={t('srvDocker.search', 'Rechercher (jeu, image, tag…)')} value={query} onChange={(e) => actions.setQuery(e.target.value)} data-testid="docker-images-search" />
        <div className="qzn-chips" role="radiogroup" aria-label={t('srvDocker.categories', 'Catégories')}>
          {CATEGORIES.map((c) => (
            <button key={c} type="button" role="radio" aria-checked={activeCategory === c} data-category={c} onClick={() => actions.setActiveCategory(c)}>
              {t(`srvDocker.category.${c}`, CATEGORY_LABELS[c])} <small>{count(c)}</small>
            </button>
          ))}
        </div>
      </div>
      {shown.length === 0 ? (
        <EmptyState title={t('srvDocker.noImage', 'Aucune image trouvée')} />
      ) : (
        <ul className="qzn-dk-cards">
          {shown.map((e) => {
            const present = localImages.length > 0 && actions.hasLocal(e.image);
            const status = pullStatus[e.image];
            return (
              <li key={e.id} className="qzn-dk-card" data-testid="docker-image-card" data-id={e.id}>
                <div className="qzn-dk-card-head">
                  <span className="qzn-dk-icon" aria-hidden>{e.icon}</span>
                  <div>
                    <strong>{e.name}</strong>
                    <small>{catalogText(e.game)}</small>
                  </div>
                </div>
                <p>{catalogText(e.description)}</p>
                <div className="qzn-dk-badges">
                  <span className="qzn-dk-badge">{ramLabel(e.minRamMb)}</span>
                  <span className="qzn-dk-badge">{t('srvDocker.ports', { count: e.ports.length, defaultValue: '{{count}} ports' })}</span>
                  <span className="qzn-dk-badge">{t(`srvDocker.category.${e.category}`, CATEGORY_LABELS[e.category])}</span>
                </div>
                <code className="qzn-dk-image">{e.image}</code>
                <div className="qzn-dk-actions">
                  <Button size="sm" variant="secondary" disabled={present || status === 'pulling'} loading={status === 'pulling'} onClick={() => void actions.pullImage(e.image)} data-action="pull">
                    {present ? t('srvDocker.imagePresent', 'Image présente') : status === 'pulling' ? t('srvDocker.pulling', 'Pull…') : t('srvDocker.pull', 'Pull image')}
                  </Button>
                  <Button size="sm" onClick={() => setDeploying(e)} data-action="deploy">{t('srvDocker.deploy', 'Déployer')}</Button>
                </div>
                {status === 'error' && pullError[e.image] && <small className="qzn-dk-error" role="alert">{pullError[e.image]}</small>}
              </li>
            );
          })}
        </ul>
      )}
      {lastError && !Object.values(pullError).includes(lastError) && <p className="qzn-dk-error" role="alert">{lastError}</p>}
      {deploying && <DeployWizard entry={deploying} onClose={() => setDeploying(null)} />}
    </section>
  );
}
