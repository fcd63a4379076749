// The project editor: the local projects (web pages, pictures, printable
// documents, game mods, videos and small programs), each opened in the
// workspace of its kind. Every generation, save, import and export passes the
// content charter first.
import { lazy, Suspense, useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { askConfirmation } from '../../shell/confirm';
import { Button, EmptyState, Input, Spinner, UserText } from '../../shell/kit';
import { PROJECT_KINDS, type Project, type ProjectKind } from './api';
import { useProjectsStore } from './store';
import { WebWorkspace } from './WebWorkspace';
import { ImageWorkspace } from './ImageWorkspace';
import { DocumentWorkspace } from './DocumentWorkspace';
import { ProgramWorkspace } from './ProgramWorkspace';
import { ModWorkspace } from './ModWorkspace';
import './projectEditor.css';
import { formatDate } from '../../shell/i18n/time';

const VideoEditor = lazy(() => import('../editor').then((m) => ({ default: m.VideoEditor })));

export function useKindTexts() {
  const { t } = useTranslation();
  const labels: Record<ProjectKind, [string, string]> = {
    web: [t('projectEditor.kinds.web', 'App / Site web'), t('projectEditor.hints.web', 'Page ou petite app web (HTML/CSS/JS), prévisualisée en bac à sable')],
    image: [t('projectEditor.kinds.image', 'Éditeur image'), t('projectEditor.hints.image', 'Génération IA + retouche légère (style Snap)')],
    pdf: [t('projectEditor.kinds.pdf', 'Éditeur PDF'), t('projectEditor.hints.pdf', 'IA + édition HTML imprimable, export PDF')],
    'game-mod': [t('projectEditor.kinds.gameMod', 'Mod de jeu'), t('projectEditor.hints.gameMod', "Mod pour n'importe quel jeu (génération IA + export, sans exécution)")],
    video: [t('projectEditor.kinds.video', 'Montage vidéo'), t('projectEditor.hints.video', 'Éditeur pro timeline (déplacé depuis Studio Vidéo) — coupe, titres, audio')],
    program: [t('projectEditor.kinds.program', 'Petit programme'), t('projectEditor.hints.program', 'IA génère un script (Python/JS/Bash) — sans exécution pour l\'instant')],
  };
  return labels;
}

const dateOf = (ms: number) => formatDate(ms, { day: 'numeric', month: 'short', year: 'numeric' });

function NewProject({ onDone }: { onDone: () => void }) {
  const { t } = useTranslation();
  const kinds = useKindTexts();
  const { create } = useProjectsStore((s) => s.actions);
  const [name, setName] = useState('');
  const [kind, setKind] = useState<ProjectKind>('web');
  const [busy, setBusy] = useState(false);
  const submit = async () => {
    if (busy) return;
    setBusy(true);
    const made = await create(name, kind);
    setBusy(false);
    if (made) onDone();
  };
  return (
    <div className="qzn-pe-new" data-testid="project-new-form">
      <Input
        autoFocus
        aria-label={t('projectEditor.projectName', 'Nom du projet')}
        placeholder={t('projectEditor.projectName', 'Nom du projet')}
        value={name}
        data-testid="project-new-name"
        onChange={(e) => setName(e.target.value)}
        onKeyDown={(e) => {
          if (e.key === 'Enter') void submit();
          if (e.key === 'Escape') {
            e.stopPropagation();
            onDone();
          }
        }}
      />
      <div className="qzn-pe-kinds" role="radiogroup" aria-label={t('projectEditor.kind', 'Type de projet')}>
        {PROJECT_KINDS.map((k) => (
          <label key={k} className={k === kind ? 'is-on' : ''} title={kinds[k][1]}>
            <input type="radio" name="project-kind" value={k} checked={k === kind} onChange={() => setKind(k)} data-testid={`project-kind-${k}`} />
            <strong>{kinds[k][0]}</strong>
            <small>{kinds[k][1]}</small>
          </label>
        ))}
      </div>
      <div className="qzn-pe-row">
        <Button onClick={() => void submit()} loading={busy} data-testid="project-new-create">{t('projectEditor.create', 'Créer')}</Button>
        <Button variant="ghost" onClick={onDone}>{t('projectEditor.cancel', 'Annuler')}</Button>
      </div>
    </div>
  );
}

function ProjectList() {
  const { t } = useTranslation();
  const kinds = useKindTexts();
  const { projects, loading, error } = useProjectsStore();
  const { open, remove } = useProjectsStore((s) => s.actions);
  const [asking, setAsking] = useState(false);
  const drop = async (p: Project) => {
    if (await askConfirmation(t('projectEditor.deleteAsk', 'Supprimer le projet « {{name}} » et tous ses fichiers ?', { name: p.name }), { okLabel: t('projectEditor.delete', 'Supprimer') })) await remove(p.id);
  };
  return (
    <section className="qzn-pe-list" data-testid="project-list">
      <div className="qzn-pe-row">
        <Button onClick={() => setAsking(true)} disabled={asking} data-testid="project-new">{t('projectEditor.newProject', 'Nouveau projet')}</Button>
        {loading && <Spinner size={14} />}
      </div>
      {asking && <NewProject onDone={() => setAsking(false)} />}
      {error && <p className="qzn-pe-error" role="alert">{error}</p>}
      {projects.length === 0 && !loading ? (
        <EmptyState title={t('projectEditor.empty', 'Aucun projet')} />
      ) : (
        <ul>
          {projects.map((p) => (
            <li key={p.id} data-testid="project-row" data-project-id={p.id} data-kind={p.kind}>
              <button type="button" className="qzn-pe-open" onClick={() => open(p.id)}>
                <UserText as="strong">{p.name}</UserText>
                <span>{kinds[p.kind][0]} · {dateOf(p.updatedAt)}</span>
              </button>
              <Button variant="ghost" size="sm" onClick={() => void drop(p)} data-testid="project-delete">{t('projectEditor.delete', 'Supprimer')}</Button>
            </li>
          ))}
        </ul>
      )}
    </section>
  );
}

function Workspace({ project }: { project: Project }) {
  const { t } = useTranslation();
  const kinds = useKindTexts();
  const { open } = useProjectsStore((s) => s.actions);
  const body = (() => {
    switch (project.kind) {
      case 'image': return <ImageWorkspace project={project} />;
      case 'pdf': return <DocumentWorkspace project={project} />;
      case 'program': return <ProgramWorkspace project={project} />;
      case 'game-mod': return <ModWorkspace project={project} />;
      case 'video': return <Suspense fallback={<Spinner />}><VideoEditor /></Suspense>;
      default: return <WebWorkspace project={project} />;
    }
  })();
  return (
    <section className="qzn-pe-workspace" data-testid="project-workspace" data-project-id={project.id} data-kind={project.kind}>
      <header className="qzn-pe-row">
        <Button variant="ghost" size="sm" onClick={() => open(null)} data-testid="project-back">← {t('projectEditor.projects', 'Projets')}</Button>
        <UserText as="h3">{project.name}</UserText>
        <small>{kinds[project.kind][0]}</small>
      </header>
      {body}
    </section>
  );
}

export function EditorScope() {
  const { t } = useTranslation();
  const { projects, activeId } = useProjectsStore();
  const { load } = useProjectsStore((s) => s.actions);
  useEffect(() => {
    void load();
  }, [load]);
  const active = projects.find((p) => p.id === activeId) ?? null;
  return (
    <div className="qzn-project-editor" data-testid="editor-scope">
      <header className="qzn-pe-head">
        <h2>{t('projectEditor.title', 'Editor')}</h2>
        <p>{t('projectEditor.subtitle', "Crée des apps, sites et programmes avec l'IA — prévisualise et règle les couleurs.")}</p>
      </header>
      {active ? <Workspace key={active.id} project={active} /> : <ProjectList />}
    </div>
  );
}
