// The prompt library: built-in and own system prompts, searched and filtered
// by tag, edited, duplicated, exported and imported as JSON files.
import { useMemo, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { errorText } from '../../shell/bridge';
import { Button } from '../../shell/kit';
import { saveTextFile } from '../../shell/saveFile';
import { showToast } from '../../shell/toasts';
import { exportFile, filterTemplates, IMPORT_NONE_VALID, IMPORT_NOT_A_LIST, parseImport, tagChoices, TAGS_MAX, usePromptLibraryStore } from '../stores/prompts';
import '../ai.css';

export function PromptLibrary() {
  const { t } = useTranslation();
  const { templates, selectedId, actions } = usePromptLibraryStore();
  const [query, setQuery] = useState('');
  const [tag, setTag] = useState<string | null>(null);
  const [tagDraft, setTagDraft] = useState('');
  const fileInput = useRef<HTMLInputElement>(null);
  const shown = useMemo(() => filterTemplates(templates, query, tag), [templates, query, tag]);
  const selected = templates.find((x) => x.id === selectedId) ?? null;

  const remove = (id: string) => {
    if (!actions.remove(id)) showToast({ variant: 'warning', title: t('ai.prompts.protected', 'Template intégré protégé') });
  };
  const doExport = async () => {
    const { name, content } = exportFile(templates);
    try {
      const outcome = await saveTextFile(name, JSON.stringify(content, null, 2), { title: t('ai.prompts.export', 'Exporter'), name: 'JSON', extensions: ['json'], type: 'application/json' });
      if (outcome !== 'cancelled') showToast({ variant: 'success', title: t('ai.prompts.exported', 'Templates exportés'), description: name });
    } catch (e) {
      showToast({ variant: 'danger', title: t('ai.prompts.exportFailed', 'Export impossible'), description: errorText(e), userError: true });
    }
  };
  const importError = (error: string) => {
    if (error === IMPORT_NOT_A_LIST) return t('ai.tables.importErrors.notAList', IMPORT_NOT_A_LIST);
    if (error === IMPORT_NONE_VALID) return t('ai.tables.importErrors.noneValid', IMPORT_NONE_VALID);
    return error;
  };
  const doImport = async (file: File | undefined) => {
    if (!file) return;
    const parsed = parseImport(await file.text());
    if (!parsed.ok) {
      showToast({ variant: 'danger', title: t('ai.prompts.importFailed', 'Import impossible'), description: importError(parsed.error), userError: true });
      return;
    }
    actions.importTemplates(parsed.templates);
    showToast({ variant: 'success', title: t('ai.prompts.imported', '{{count}} template(s) importé(s)', { count: parsed.templates.length }) });
  };
  const addTag = () => {
    if (!selected || selected.builtin) return;
    const v = tagDraft.trim();
    if (v && selected.tags.length < TAGS_MAX) actions.update(selected.id, { tags: [...selected.tags, v] });
    setTagDraft('');
  };
  return (
    <div className="qzn-ai-prompts" data-testid="prompt-library">
      <aside>
        <div className="qzn-ai-bar">
          <input className="qzn-input" type="search" value={query} placeholder={t('ai.prompts.search', 'Rechercher…')} aria-label={t('ai.prompts.search', 'Rechercher…')} onChange={(e) => setQuery(e.target.value)} data-testid="prompt-search" />
          <Button size="sm" onClick={() => actions.create()} data-testid="prompt-new">{t('ai.prompts.new', 'Nouveau template')}</Button>
        </div>
        <div className="qzn-chips" role="group" aria-label={t('ai.prompts.tags', 'Tags')}>
          {tagChoices(templates).map((x) => (
            <button key={x} type="button" aria-pressed={tag === x} onClick={() => setTag(tag === x ? null : x)}>#{x}</button>
          ))}
        </div>
        <ul className="qzn-plain-list" data-testid="prompt-list">
          {shown.map((x) => (
            <li key={x.id} aria-current={x.id === selectedId ? 'true' : undefined} data-builtin={x.builtin} data-testid="prompt-item">
              <button type="button" className="qzn-link" onClick={() => actions.select(x.id)}>{x.builtin ? t(`ai.tables.builtins.${x.id}`, x.title) : x.title}</button>
            </li>
          ))}
        </ul>
        <div className="qzn-ai-bar">
          <Button size="sm" variant="secondary" onClick={() => void doExport()} data-testid="prompt-export">{t('ai.prompts.export', 'Exporter')}</Button>
          <Button size="sm" variant="secondary" onClick={() => fileInput.current?.click()} data-testid="prompt-import">{t('ai.prompts.import', 'Importer')}</Button>
          <input ref={fileInput} type="file" accept=".json,application/json" hidden onChange={(e) => { void doImport(e.target.files?.[0]); e.target.value = ''; }} data-testid="prompt-import-file" />
          <Button size="sm" variant="ghost" onClick={() => actions.resetBuiltins()}>{t('ai.prompts.reset', 'Reset builtins')}</Button>
        </div>
      </aside>
      <div className="qzn-ai-main">
        {!selected ? (
          <p className="qzn-profile-muted">{t('ai.prompts.pick', 'Choisis un template ou crée le tien.')}</p>
        ) : (
          <div className="qzn-ai-editor" data-testid="prompt-editor">
            <input className="qzn-input" value={selected.builtin ? t(`ai.tables.builtins.${selected.id}`, selected.title) : selected.title} readOnly={selected.builtin} aria-label={t('ai.prompts.title', 'Titre')} onChange={(e) => actions.update(selected.id, { title: e.target.value })} data-testid="prompt-title" />
            <textarea className="qzn-input" rows={10} value={selected.systemPrompt} readOnly={selected.builtin} aria-label={t('ai.prompts.prompt', 'Prompt système')} onChange={(e) => actions.update(selected.id, { systemPrompt: e.target.value })} data-testid="prompt-body" />
            <div className="qzn-chips">
              {selected.tags.map((x) => (
                <button key={x} type="button" disabled={selected.builtin} onClick={() => actions.update(selected.id, { tags: selected.tags.filter((y) => y !== x) })}>#{x} {selected.builtin ? '' : '✕'}</button>
              ))}
              {!selected.builtin && selected.tags.length < TAGS_MAX && (
                <input className="qzn-input" value={tagDraft} placeholder={t('ai.prompts.addTag', 'Ajouter un tag (Entrée)')} aria-label={t('ai.prompts.addTag', 'Ajouter un tag (Entrée)')} onChange={(e) => setTagDraft(e.target.value)} onKeyDown={(e) => { if (e.key === 'Enter') { e.preventDefault(); addTag(); } }} />
              )}
            </div>
            <div className="qzn-ai-bar">
              <Button size="sm" variant="secondary" onClick={() => actions.duplicate(selected.id)} data-testid="prompt-duplicate">{t('ai.prompts.duplicate', 'Dupliquer')}</Button>
              <Button size="sm" variant="ghost" onClick={() => remove(selected.id)} data-testid="prompt-delete">{t('ai.prompts.delete', 'Supprimer')}</Button>
            </div>
          </div>
        )}
      </div>
    </div>
  );
}
