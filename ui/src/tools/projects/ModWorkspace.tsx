// The game-mod workspace: the assistant writes a mod's whole file tree for
// the chosen game, one fenced block per file; nothing of it is ever run.
import { useCallback, useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { tr } from '../../shell/i18n/tr';
import { Button, Input, TextArea } from '../../shell/kit';
import { showToast } from '../../shell/toasts';
import { editorApi, type Project } from './api';
import { modFiles } from './answers';
import { chatMessages, modInstruction, PERSONAS } from './prompts';
import { useProjectsStore } from './store';
import { askAssistant, ErrorLine, exportProject, failTitles, Toolbar, useActionRunner, useCharterGate } from './workspace';

export const GAME_SUGGESTIONS = ['Minecraft', 'Valheim', 'Stardew Valley', 'Terraria', 'Skyrim', 'GTA V'];

export function ModWorkspace({ project }: { project: Project }) {
  const { t } = useTranslation();
  const id = project.id;
  const { pass, dialog } = useCharterGate(id);
  const { error, busy, run } = useActionRunner();
  const touched = useProjectsStore((s) => s.actions.touched);
  const [game, setGame] = useState('');
  const [description, setDescription] = useState('');
  const [note, setNote] = useState('');
  const [files, setFiles] = useState<string[]>([]);
  const [shown, setShown] = useState<{ path: string; text: string } | null>(null);

  const listFiles = useCallback(async () => setFiles(await editorApi.files(id)), [id]);
  useEffect(() => {
    void run('load', failTitles.generate(), async () => {
      const meta = await editorApi.readOrNull(id, 'mod.json');
      try {
        const m = meta ? (JSON.parse(meta) as Record<string, unknown>) : {};
        if (typeof m.targetGame === 'string') setGame(m.targetGame);
        if (typeof m.prompt === 'string') setDescription(m.prompt);
        if (typeof m.note === 'string') setNote(m.note);
      } catch {
        /* a broken mod.json starts the form empty */
      }
      await listFiles();
    });
  }, [id, listFiles, run]);

  const generate = () =>
    run('generate', failTitles.generate(), async () => {
      const target = game.trim();
      if (!target) throw new Error(tr('projectEditor.gameFirst', 'Indique d’abord le jeu cible.'));
      const prompt = description.trim();
      const answer = await askAssistant(chatMessages(PERSONAS[0].preamble, modInstruction(target), prompt || target));
      const mod = modFiles(answer);
      if (mod.files.length === 0) throw new Error(tr('projectEditor.noModFiles', "L'IA n'a pas renvoyé de fichiers exploitables (format path= attendu)."));
      if (!(await pass('generate', [prompt, ...mod.files.map((f) => f.content)].join('\n')))) return;
      for (const f of mod.files) await editorApi.write(id, f.path, f.content);
      await editorApi.write(id, 'mod.json', JSON.stringify({ targetGame: target, prompt, note: mod.note }, null, 2));
      setNote(mod.note);
      touched(id);
      await listFiles();
      showToast({ title: tr('projectEditor.modGenerated', 'Mod généré ({{count}} fichiers)', { count: mod.files.length }), variant: 'success' });
    });

  const writeInstall = () =>
    run('save', failTitles.save(), async () => {
      const text = `# Installation — ${game.trim()}\n\n${note}`;
      if (!(await pass('save', text))) return;
      await editorApi.write(id, 'INSTALLATION.md', text);
      touched(id);
      await listFiles();
      showToast({ title: tr('projectEditor.saved', 'Fichier enregistré'), variant: 'success' });
    });

  const exportAll = () =>
    run('export', failTitles.export(), async () => {
      if (files.filter((f) => f !== 'mod.json').length === 0) throw new Error(tr('projectEditor.modFirst', 'Génère ton mod avant d’exporter.'));
      await exportProject(id, pass);
    });

  return (
    <div className="qzn-pe-mod" data-testid="mod-workspace">
      {dialog}
      <div className="qzn-pe-assistant">
        <Input list={`games-${id}`} value={game} onChange={(e) => setGame(e.target.value)} aria-label={t('projectEditor.targetGame', 'Jeu cible')} placeholder={t('projectEditor.targetGame', 'Jeu cible')} data-testid="mod-game" />
        <datalist id={`games-${id}`}>{GAME_SUGGESTIONS.map((g) => <option key={g} value={g} />)}</datalist>
        <TextArea value={description} onChange={(e) => setDescription(e.target.value)} aria-label={t('projectEditor.describeMod', 'Décris ton mod')} placeholder={t('projectEditor.describeMod', 'Décris ton mod')} data-testid="mod-description" />
        <Button onClick={() => void generate()} loading={busy === 'generate'} data-testid="mod-generate">{t('projectEditor.generate', 'Générer avec l’IA')}</Button>
      </div>
      <Toolbar>
        <Button size="sm" variant="secondary" onClick={() => void writeInstall()} disabled={!note} data-testid="mod-install-notes">{t('projectEditor.installNotes', 'Écrire INSTALLATION.md')}</Button>
        <Button size="sm" variant="secondary" onClick={() => void exportAll()} loading={busy === 'export'} data-testid="mod-export">{t('projectEditor.export', 'Exporter')}</Button>
      </Toolbar>
      <ErrorLine error={error} />
      {note && <p className="qzn-pe-note">{note}</p>}
      <div className="qzn-pe-panes qzn-pe-panes-2">
        <ul className="qzn-pe-side" data-testid="mod-files">
          {files.map((f) => (
            <li key={f}>
              <button type="button" className={shown?.path === f ? 'is-on' : ''} onClick={async () => setShown({ path: f, text: (await editorApi.readOrNull(id, f)) ?? '' })}>{f}</button>
            </li>
          ))}
        </ul>
        <pre className="qzn-pe-code">{shown?.text ?? ''}</pre>
      </div>
    </div>
  );
}
