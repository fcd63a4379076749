// The document workspace: one printable HTML document, generated or written
// by hand, previewed with its page format and printed to PDF by the frame.
import { useEffect, useRef, useState } from 'react';
import i18next from 'i18next';
import { useTranslation } from 'react-i18next';
import { tr } from '../../shell/i18n/tr';
import { Button, TextArea } from '../../shell/kit';
import { showToast } from '../../shell/toasts';
import { editorApi, type Project } from './api';
import { documentOf, printableDocument } from './answers';
import { chatMessages, DOCUMENT_INSTRUCTION, PERSONAS } from './prompts';
import { PreviewFrame } from './PreviewFrame';
import { useProjectsStore } from './store';
import { askAssistant, ErrorLine, failTitles, Toolbar, useActionRunner, useCharterGate } from './workspace';

type Format = 'A4' | 'Letter';

/** A new document's first contents, in the interface's language. */
export function starterDocument(): string {
  const title = tr('projectEditor.starter.documentTitle', 'Mon document');
  const text = tr('projectEditor.starter.documentText', "Écris ton texte ici ou décris le document à l'assistant.");
  return `<!doctype html>
<html lang="${i18next.language || 'fr'}">
<head><meta charset="utf-8"><title>${title}</title></head>
<body>
  <h1>${title}</h1>
  <p>${text}</p>
</body>
</html>
`;
}

export function DocumentWorkspace({ project }: { project: Project }) {
  const { t } = useTranslation();
  const id = project.id;
  const { pass, dialog } = useCharterGate(id);
  const { error, busy, run } = useActionRunner();
  const touched = useProjectsStore((s) => s.actions.touched);
  const [html, setHtml] = useState('');
  const [format, setFormat] = useState<Format>('A4');
  const [description, setDescription] = useState('');
  const [ready, setReady] = useState(false);
  const frame = useRef<HTMLIFrameElement>(null);

  useEffect(() => {
    void run('load', failTitles.save(), async () => {
      let text = await editorApi.readOrNull(id, 'document.html');
      if (text === null) {
        text = starterDocument();
        await editorApi.write(id, 'document.html', text);
      }
      setHtml(text);
      try {
        const m = JSON.parse((await editorApi.readOrNull(id, 'pdf.json')) ?? '{}') as Record<string, unknown>;
        if (m.format === 'Letter') setFormat('Letter');
        if (typeof m.prompt === 'string') setDescription(m.prompt);
      } catch {
        /* defaults */
      }
    });
  }, [id, run]);

  const writeMeta = (next: { prompt: string; format: Format }) => editorApi.write(id, 'pdf.json', JSON.stringify(next, null, 2));

  const generate = () =>
    run('generate', failTitles.generate(), async () => {
      const prompt = description.trim();
      if (!prompt) return;
      const doc = documentOf(await askAssistant(chatMessages(PERSONAS[0].preamble, DOCUMENT_INSTRUCTION, prompt)));
      if (doc === null) throw new Error(tr('projectEditor.noDocument', "L'IA n'a pas renvoyé de document exploitable."));
      if (!(await pass('generate', `${prompt}\n${doc}`))) return;
      await editorApi.write(id, 'document.html', doc);
      await writeMeta({ prompt, format });
      setHtml(doc);
      touched(id);
      showToast({ title: tr('projectEditor.generated', 'Projet généré'), variant: 'success' });
    });

  const save = () =>
    run('save', failTitles.save(), async () => {
      if (!(await pass('save', html))) return;
      await editorApi.write(id, 'document.html', html);
      touched(id);
      showToast({ title: tr('projectEditor.saved', 'Fichier enregistré'), variant: 'success' });
    });

  const printPdf = () =>
    run('export', failTitles.export(), async () => {
      if (!(await pass('export', ''))) return;
      const target = frame.current?.contentWindow;
      if (!ready || !target) throw new Error(tr('projectEditor.previewNotReady', 'Aperçu non prêt — rafraîchis le rendu puis réessaie.'));
      target.postMessage('__print__', '*');
    });

  return (
    <div className="qzn-pe-doc" data-testid="document-workspace">
      {dialog}
      <div className="qzn-pe-assistant">
        <TextArea value={description} onChange={(e) => setDescription(e.target.value)} aria-label={t('projectEditor.describeDocument', 'Décris ton document')} placeholder={t('projectEditor.describeDocument', 'Décris ton document')} />
        <Button onClick={() => void generate()} loading={busy === 'generate'} disabled={!description.trim()}>{t('projectEditor.generate', 'Générer avec l’IA')}</Button>
      </div>
      <Toolbar>
        <select value={format} aria-label={t('projectEditor.pageFormat', 'Format de page')} onChange={(e) => {
          const next = e.target.value === 'Letter' ? 'Letter' : 'A4';
          setFormat(next);
          void writeMeta({ prompt: description.trim(), format: next }).catch(() => undefined);
        }}>
          <option value="A4">A4</option>
          <option value="Letter">{t('projectEditor.letter', 'Letter (US)')}</option>
        </select>
        <Button size="sm" onClick={() => void save()} loading={busy === 'save'}>{t('projectEditor.save', 'Enregistrer')}</Button>
        <Button size="sm" variant="secondary" onClick={() => void printPdf()}>{t('projectEditor.exportPdf', 'Exporter PDF')}</Button>
      </Toolbar>
      <ErrorLine error={error} />
      <div className="qzn-pe-panes qzn-pe-panes-2">
        <textarea className="qzn-pe-code" spellCheck={false} value={html} onChange={(e) => setHtml(e.target.value)} aria-label={'document.html'} />
        <PreviewFrame frameRef={frame} document={printableDocument(html, format)} sandbox="allow-scripts allow-modals" title={t('projectEditor.preview', 'Aperçu')} onLoad={() => setReady(true)} />
      </div>
    </div>
  );
}
