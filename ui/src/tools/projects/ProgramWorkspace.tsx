// The program workspace: one small script (Python, JavaScript or Bash) with
// the assistant's explanation. The editor never runs it.
import { useCallback, useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { tr } from '../../shell/i18n/tr';
import { Button, TextArea } from '../../shell/kit';
import { showToast } from '../../shell/toasts';
import { editorApi, type Project } from './api';
import { programAnswer } from './answers';
import { chatMessages, PERSONAS, PROGRAM_LANGUAGES, programInstruction, type ProgramLanguage } from './prompts';
import { useProjectsStore } from './store';
import { askAssistant, ErrorLine, exportProject, failTitles, Toolbar, useActionRunner, useCharterGate } from './workspace';

const fileOf = (language: ProgramLanguage) => PROGRAM_LANGUAGES.find((l) => l.id === language) ?? PROGRAM_LANGUAGES[0];

export function ProgramWorkspace({ project }: { project: Project }) {
  const { t } = useTranslation();
  const id = project.id;
  const { pass, dialog } = useCharterGate(id);
  const { error, busy, run } = useActionRunner();
  const touched = useProjectsStore((s) => s.actions.touched);
  const [language, setLanguage] = useState<ProgramLanguage>('python');
  const [code, setCode] = useState('');
  const [description, setDescription] = useState('');
  const [explanation, setExplanation] = useState('');

  const writeMeta = useCallback(
    (meta: { prompt: string; language: ProgramLanguage; explanation: string }) => editorApi.write(id, 'program.json', JSON.stringify(meta, null, 2)),
    [id],
  );

  /** Loads the language's script, writing its starter when the file is missing. */
  const loadLanguage = useCallback(async (lang: ProgramLanguage) => {
    const spec = fileOf(lang);
    let text = await editorApi.readOrNull(id, spec.file);
    if (text === null) {
      text = spec.starter;
      await editorApi.write(id, spec.file, text);
    }
    setLanguage(lang);
    setCode(text);
  }, [id]);

  useEffect(() => {
    void run('load', failTitles.save(), async () => {
      let stored: ProgramLanguage = 'python';
      try {
        const m = JSON.parse((await editorApi.readOrNull(id, 'program.json')) ?? '{}') as Record<string, unknown>;
        if (PROGRAM_LANGUAGES.some((l) => l.id === m.language)) stored = m.language as ProgramLanguage;
        if (typeof m.prompt === 'string') setDescription(m.prompt);
        if (typeof m.explanation === 'string') setExplanation(m.explanation);
      } catch {
        /* no or broken program.json: the defaults */
      }
      await loadLanguage(stored);
    });
  }, [id, loadLanguage, run]);

  const generate = () =>
    run('generate', failTitles.generate(), async () => {
      const prompt = description.trim();
      if (!prompt) return;
      const answer = programAnswer(await askAssistant(chatMessages(PERSONAS[0].preamble, programInstruction(language), prompt)));
      if (answer.code === null) throw new Error(tr('projectEditor.noScript', "L'IA n'a pas renvoyé de script exploitable."));
      if (!(await pass('generate', `${prompt}\n${answer.code}`))) return;
      await editorApi.write(id, fileOf(language).file, answer.code);
      await writeMeta({ prompt, language, explanation: answer.explanation });
      setCode(answer.code);
      setExplanation(answer.explanation);
      touched(id);
      showToast({ title: tr('projectEditor.generated', 'Projet généré'), variant: 'success' });
    });

  const save = () =>
    run('save', failTitles.save(), async () => {
      if (!(await pass('save', code))) return;
      await editorApi.write(id, fileOf(language).file, code);
      touched(id);
      showToast({ title: tr('projectEditor.saved', 'Fichier enregistré'), variant: 'success' });
    });

  return (
    <div className="qzn-pe-program" data-testid="program-workspace">
      {dialog}
      <div className="qzn-pe-assistant">
        <select value={language} onChange={(e) => void run('load', failTitles.save(), () => loadLanguage(e.target.value as ProgramLanguage))} aria-label={t('projectEditor.language', 'Langage')} data-testid="program-language">
          {PROGRAM_LANGUAGES.map((l) => <option key={l.id} value={l.id}>{t(`projectEditor.languages.${l.id}`)}</option>)}
        </select>
        <TextArea value={description} onChange={(e) => setDescription(e.target.value)} aria-label={t('projectEditor.describeProgram', 'Décris ton programme')} placeholder={t('projectEditor.describeProgram', 'Décris ton programme')} data-testid="program-description" />
        <Button onClick={() => void generate()} loading={busy === 'generate'} disabled={!description.trim()} data-testid="program-generate">{t('projectEditor.generate', 'Générer avec l’IA')}</Button>
      </div>
      <p className="qzn-pe-note" role="note">{t('projectEditor.notRun', '⚠️ Ce premier jet n’EXÉCUTE pas le programme. Exporte-le puis lance-le toi-même, ou attends la sandbox d’exécution.')}</p>
      <Toolbar>
        <Button size="sm" onClick={() => void save()} loading={busy === 'save'} data-testid="program-save">{t('projectEditor.save', 'Enregistrer')}</Button>
        <Button size="sm" variant="secondary" onClick={() => void run('export', failTitles.export(), async () => void (await exportProject(id, pass)))} data-testid="program-export">{t('projectEditor.export', 'Exporter')}</Button>
      </Toolbar>
      <ErrorLine error={error} />
      <textarea className="qzn-pe-code" spellCheck={false} value={code} onChange={(e) => setCode(e.target.value)} aria-label={fileOf(language).file} data-testid="program-code"
        onKeyDown={(e) => {
          if (e.key.toLowerCase() === 's' && (e.ctrlKey || e.metaKey)) {
            e.preventDefault();
            void save();
          }
        }}
      />
      {explanation && <p className="qzn-pe-note">{explanation}</p>}
    </div>
  );
}
