// "Docker · Backups & Migration": snapshots of running containers, image
// export to a tar archive and import from one, and volume backup jobs.
import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { tr } from '../../shell/i18n/tr';
import { pickFileToOpen, pickFileToSave } from '../../shell/fileDialogs';
import { askConfirmation } from '../../shell/confirm';
import { Button, EmptyState } from '../../shell/kit';
import { showToast } from '../../shell/toasts';
import { dockerApi, type DockerContainer } from './api';
import { containerName, exportFileName, imageRefOf, relativeTime, todayTag } from './logic';
import { DockerNav } from './parts';
import { errorText, useDockerBackupsStore, useImageLibraryStore, type JobSchedule } from './stores';

const TARBALLS = ['tar', 'tar.gz'];
export const JOB_REQUIRED = 'Volume, source et cible sont requis';

const fail = (title: string, e: unknown) => showToast({ title, description: errorText(e), variant: 'danger', userError: true });

/** The toast of a finished export, naming the file written. A bare name
 *  whose file already lay in the exports folder was written under a
 *  numbered name beside it, which the toast says in words. */
const announceExport = (asked: string, written: string) => {
  const file = written.split(/[/\\]/).pop() ?? '';
  const beside = written !== '' && !/[/\\]/.test(asked) && file !== asked;
  showToast({
    title: tr('srvDocker.exported', 'Image exportée'),
    description: beside ? tr('srvDocker.exportedBeside', "« {{name}} » existe déjà : l'archive est écrite à côté, dans {{path}}", { name: asked, path: written }) : written || asked,
    variant: 'success',
  });
};

/** A path typed by the user, or picked in the native dialog where there is
 *  one (without it, a toast says so and what to type instead). */
function PathField({ label, value, onChange, pick, testId }: { label: string; value: string; onChange: (v: string) => void; pick: () => Promise<string | null>; testId: string }) {
  const { t } = useTranslation();
  const browse = async () => {
    const p = await pick();
    if (p) onChange(p);
  };
  return (
    <div className="qzn-dk-pair">
      <input className="qzn-input" aria-label={label} placeholder={label} value={value} onChange={(e) => onChange(e.target.value)} data-testid={testId} />
      <Button size="sm" variant="ghost" onClick={() => void browse()}>{t('srvDocker.browse', 'Parcourir…')}</Button>
    </div>
  );
}

const tarball = () => tr('srvDocker.tarArchive', 'Archive tar');
// Without a window an archive named without a folder is written in the
// application's exports folder; the toast of the export names the file.
const exportsHint = () => tr('srvDocker.noDialogExport', "Garde un nom de fichier seul : l'archive sera écrite dans le dossier des exports de l'application.");
const typedPathHint = () => tr('srvDocker.noDialogPath', 'Saisis le chemin complet du fichier.');
const saveDialog = (name: string, hint = exportsHint) => () => pickFileToSave(tr('srvDocker.exportImage', 'Exporter une image'), name, tarball(), TARBALLS, hint());
const openDialog = () => pickFileToOpen(tr('srvDocker.importImage', 'Importer une image'), tarball(), TARBALLS, typedPathHint());

/** "Nouveau snapshot" and the snapshot list with export and removal. */
export function SnapshotPanel() {
  const { t } = useTranslation();
  const { snapshots, committing, saving, actions } = useDockerBackupsStore();
  const [running, setRunning] = useState<DockerContainer[]>([]);
  const [source, setSource] = useState('');
  const [image, setImage] = useState('qu3nzo-snapshot');
  const [tag, setTag] = useState(() => todayTag());
  const [formError, setFormError] = useState<string | null>(null);
  const [exportPath, setExportPath] = useState<Record<string, string>>({});
  useEffect(() => {
    dockerApi.listContainers(false).then((list) => setRunning(list.filter((c) => c.state === 'running')), () => setRunning([]));
  }, []);
  const commit = async () => {
    const c = running.find((r) => r.id === source);
    if (!c) return setFormError(t('srvDocker.pickRunning', 'Sélectionne un container UP'));
    if (!image.trim()) return setFormError(t('srvDocker.imageRequired', "Le nom de l'image est requis"));
    setFormError(null);
    try {
      await actions.commitSnapshot({ id: c.id, name: containerName(c) }, image, tag);
      showToast({ title: t('srvDocker.snapshotDone', 'Snapshot créé'), description: `${image.trim()}:${tag.trim() || 'latest'}`, variant: 'success' });
    } catch (e) {
      fail(t('srvDocker.snapshotFailed', 'Échec snapshot'), e);
    }
  };
  const exportSnap = async (ref: string) => {
    // The field shows the default name until the user types another.
    const path = (exportPath[ref] ?? exportFileName(ref)).trim();
    if (!path) return;
    try {
      announceExport(path, await actions.saveImage(ref, path));
    } catch (e) {
      fail(t('srvDocker.exportFailed', 'Échec export'), e);
    }
  };
  return (
    <section className="qzn-srv-panel" data-testid="docker-snapshots">
      <h5>{t('srvDocker.newSnapshot', 'Nouveau snapshot')}</h5>
      {running.length === 0 ? (
        <p className="qzn-srv-muted">{t('srvDocker.noRunning', 'Aucun container UP')}</p>
      ) : (
        <div className="qzn-dk-form">
          <select className="qzn-input" aria-label={t('srvDocker.sourceContainer', 'Container source')} value={source} onChange={(e) => setSource(e.target.value)} data-testid="docker-snapshot-source">
            <option value="">{t('srvDocker.chooseContainer', 'Choisir un container…')}</option>
            {running.map((c) => <option key={c.id} value={c.id}>{containerName(c)}</option>)}
          </select>
          <div className="qzn-dk-pair">
            <input className="qzn-input" aria-label={t('srvDocker.imageName', "Nom de l'image")} value={image} onChange={(e) => setImage(e.target.value)} data-testid="docker-snapshot-image" />
            <input className="qzn-input" aria-label={t('srvDocker.snapshotTag', 'Tag')} value={tag} onChange={(e) => setTag(e.target.value)} data-testid="docker-snapshot-tag" />
          </div>
          <Button size="sm" loading={committing} onClick={() => void commit()} data-testid="docker-snapshot-create">{t('srvDocker.createSnapshot', 'Créer le snapshot')}</Button>
        </div>
      )}
      {formError && <p className="qzn-dk-error" role="alert">{formError}</p>}
      <ul className="qzn-dk-list">
        {snapshots.map((s) => (
          <li key={s.id} className="qzn-dk-row" data-testid="docker-snapshot" data-ref={s.ref}>
            <div className="qzn-dk-main">
              <strong>{s.ref}</strong>
              <small>{s.containerName} · {relativeTime(s.createdAt)}</small>
              <PathField label={t('srvDocker.tarFile', 'Fichier .tar')} value={exportPath[s.ref] ?? exportFileName(s.ref)} onChange={(v) => setExportPath({ ...exportPath, [s.ref]: v })} pick={saveDialog(exportFileName(s.ref))} testId="docker-snapshot-path" />
            </div>
            <div className="qzn-dk-actions">
              <Button size="sm" variant="secondary" loading={saving} onClick={() => void exportSnap(s.ref)} data-action="export">{t('srvDocker.export', 'Exporter')}</Button>
              <Button size="sm" variant="ghost" onClick={() => actions.removeSnapshot(s.id)} data-action="forget">{t('srvDocker.forget', 'Retirer')}</Button>
            </div>
          </li>
        ))}
      </ul>
    </section>
  );
}

function ExportImport() {
  const { t } = useTranslation();
  const { localImages, actions: library } = useImageLibraryStore();
  const { saving, loading, actions } = useDockerBackupsStore();
  const refs = localImages.map(imageRefOf).filter((r) => r && !r.startsWith('<none>'));
  const [picked, setPicked] = useState('');
  const chosen = picked || refs[0] || '';
  const [exportPath, setExportPath] = useState('');
  const [importPath, setImportPath] = useState('');
  const [confirming, setConfirming] = useState(false);
  const exportImage = async () => {
    const path = (exportPath || exportFileName(chosen)).trim();
    try {
      announceExport(path, await actions.saveImage(chosen, path));
    } catch (e) {
      fail(t('srvDocker.exportFailed', 'Échec export'), e);
    }
  };
  const restore = async () => {
    const ok = await askConfirmation(t('srvDocker.restoreAsk', 'Importer cette archive remplace toute image locale portant le même tag.'), { title: t('srvDocker.restoreTitle', 'Confirmer le restore'), okLabel: t('srvDocker.import', 'Importer'), kind: 'warning' });
    setConfirming(false);
    if (!ok) return;
    try {
      const out = await actions.loadImage(importPath.trim());
      showToast({ title: t('srvDocker.imported', 'Image importée'), description: out || null, variant: 'success' });
      await library.refreshLocalImages();
    } catch (e) {
      fail(t('srvDocker.restoreFailed', 'Échec restore'), e);
    }
  };
  return (
    <section className="qzn-srv-panel" data-testid="docker-export">
      <h5>{t('srvDocker.exportImage', 'Exporter une image')}</h5>
      {refs.length === 0 ? <p className="qzn-srv-muted">{t('srvDocker.noLocalImage', 'Aucune image locale')}</p> : (
        <div className="qzn-dk-form">
          <select className="qzn-input" aria-label={t('srvDocker.imageToExport', 'Image à exporter')} value={chosen} onChange={(e) => { setPicked(e.target.value); setExportPath(''); }} data-testid="docker-export-image">
            {refs.map((r) => <option key={r} value={r}>{r}</option>)}
          </select>
          <PathField label={t('srvDocker.tarFile', 'Fichier .tar')} value={exportPath || exportFileName(chosen)} onChange={setExportPath} pick={saveDialog(exportFileName(chosen))} testId="docker-export-path" />
          <Button size="sm" loading={saving} onClick={() => void exportImage()} data-testid="docker-export-run">{t('srvDocker.export', 'Exporter')}</Button>
        </div>
      )}
      <h5>{t('srvDocker.importImage', 'Importer une image')}</h5>
      <div className="qzn-dk-form">
        <PathField label={t('srvDocker.tarToImport', 'Archive .tar à importer')} value={importPath} onChange={setImportPath} pick={openDialog} testId="docker-import-path" />
        <Button size="sm" variant="secondary" disabled={!importPath.trim() || confirming} loading={loading} onClick={() => { setConfirming(true); void restore(); }} data-testid="docker-import-run">{t('srvDocker.import', 'Importer')}</Button>
      </div>
    </section>
  );
}

function VolumeJobs() {
  const { t } = useTranslation();
  const { jobs, actions } = useDockerBackupsStore();
  const [volume, setVolume] = useState('');
  const [source, setSource] = useState('');
  const [target, setTarget] = useState('');
  const [schedule, setSchedule] = useState<JobSchedule>('manual');
  const [formError, setFormError] = useState<string | null>(null);
  const inspect = async () => {
    try {
      setSource(await actions.inspectVolume(volume.trim()));
    } catch (e) {
      fail(t('srvDocker.inspectFailed', 'Inspection impossible'), e);
    }
  };
  const defaultTarget = `${volume.trim() || 'volume'}-${Date.now()}.tar`;
  const add = () => {
    if (!volume.trim() || !source.trim() || !target.trim()) return setFormError(t('srvDocker.jobRequired', JOB_REQUIRED));
    setFormError(null);
    actions.addJob({ volumeName: volume.trim(), sourcePath: source.trim(), targetPath: target.trim(), schedule });
    showToast({ title: t('srvDocker.jobCreated', 'Job de backup créé'), variant: 'success' });
    setVolume('');
    setSource('');
    setTarget('');
  };
  return (
    <section className="qzn-srv-panel" data-testid="docker-jobs">
      <h5>{t('srvDocker.newJob', 'Nouveau backup de volume')}</h5>
      <div className="qzn-dk-form">
        <div className="qzn-dk-pair">
          <input className="qzn-input" aria-label={t('srvDocker.volume', 'Volume')} placeholder={t('srvDocker.volume', 'Volume')} value={volume} onChange={(e) => setVolume(e.target.value)} data-testid="docker-job-volume" />
          <Button size="sm" variant="ghost" disabled={!volume.trim()} onClick={() => void inspect()}>{t('srvDocker.inspect', 'Inspecter')}</Button>
        </div>
        <input className="qzn-input" aria-label={t('srvDocker.source', 'Source')} placeholder={t('srvDocker.sourceHint', 'Source (point de montage)')} value={source} onChange={(e) => setSource(e.target.value)} data-testid="docker-job-source" />
        <PathField label={t('srvDocker.target', 'Cible (.tar)')} value={target} onChange={setTarget} pick={saveDialog(defaultTarget, typedPathHint)} testId="docker-job-target" />
        <select className="qzn-input" aria-label={t('srvDocker.schedule', 'Planification')} value={schedule} onChange={(e) => setSchedule(e.target.value as JobSchedule)}>
          <option value="manual">{t('srvDocker.schedules.manual', 'Manuel')}</option>
          <option value="daily">{t('srvDocker.schedules.daily', 'Quotidien')}</option>
          <option value="weekly">{t('srvDocker.schedules.weekly', 'Hebdomadaire')}</option>
        </select>
        <Button size="sm" onClick={add} data-testid="docker-job-add">{t('srvDocker.createJob', 'Créer le job')}</Button>
        {formError && <p className="qzn-dk-error" role="alert">{formError}</p>}
      </div>
      <ul className="qzn-dk-list">
        {jobs.map((j) => (
          <li key={j.id} className="qzn-dk-row" data-testid="docker-job">
            <span className="qzn-dk-dot" data-up={j.lastStatus === 'ok'} data-status={j.lastStatus} title={t(`srvDocker.jobStatus.${j.lastStatus}`, j.lastStatus)} />
            <div className="qzn-dk-main">
              <strong>{j.volumeName} · {t(`srvDocker.schedules.${j.schedule}`, j.schedule)}</strong>
              <small>{j.sourcePath} → {j.targetPath}</small>
              <small>{t('srvDocker.lastRun', 'Dernier run : {{when}}', { when: relativeTime(j.lastRunAt) })}</small>
            </div>
            <div className="qzn-dk-actions">
              <Button size="sm" variant="secondary" onClick={() => actions.markJobRun(j.id, 'ok')}>{t('srvDocker.markOk', 'Marquer OK')}</Button>
              <Button size="sm" variant="ghost" onClick={() => actions.removeJob(j.id)}>{t('srvDocker.forget', 'Retirer')}</Button>
            </div>
          </li>
        ))}
      </ul>
    </section>
  );
}

export function DockerBackups() {
  const { t } = useTranslation();
  const refreshLocalImages = useImageLibraryStore((s) => s.actions.refreshLocalImages);
  useEffect(() => {
    void refreshLocalImages();
  }, [refreshLocalImages]);
  const snapshots = useDockerBackupsStore((s) => s.snapshots);
  return (
    <section className="qzn-dk" data-testid="docker-backups">
      <header className="qzn-dk-head">
        <h2>{t('srvDocker.backupsTitle', 'Docker · Backups & Migration')}</h2>
        <DockerNav current="dockerbackups" />
      </header>
      <SnapshotPanel />
      {snapshots.length === 0 && <EmptyState title={t('srvDocker.noSnapshot', 'Aucun snapshot')} description={t('srvDocker.noSnapshotHint', 'Un snapshot fige un container en marche dans une image.')} />}
      <ExportImport />
      <VolumeJobs />
    </section>
  );
}
