// What every project workspace shares: the content-charter gate with its
// rights warning, the AI call with the user's provider settings, the error
// line, and the folder dialogs.
import { useCallback, useRef, useState, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { errorText } from '../../shell/bridge';
import { tr } from '../../shell/i18n/tr';
import { Button, Dialog } from '../../shell/kit';
import { useAuthStore } from '../../shell/stores/auth';
import { useSettingsStore } from '../../shell/stores/settings';
import { showToast } from '../../shell/toasts';
import { editorApi, type ChatMessage } from './api';

export type GateAction = 'generate' | 'save' | 'import' | 'export';

/** The charter refused the content: its messages are the error text. */
export class CharterRefusal extends Error {}

interface Pending { warnings: string[]; answer: (go: boolean) => void }

/** The charter gate of one project: `pass` answers true to go on, false when
 *  the user cancels a rights warning, and throws when the check cannot run
 *  or the charter refuses. */
export function useCharterGate(projectId: string) {
  const { t } = useTranslation();
  const [pending, setPending] = useState<Pending | null>(null);
  const pass = useCallback(
    async (action: GateAction, content: string | null): Promise<boolean> => {
      let verdict;
      try {
        verdict = await editorApi.guard(useAuthStore.getState().user?.displayName ?? null, projectId, action, content);
      } catch {
        throw new Error(tr('projectEditor.gateUnavailable', 'Vérification charte/copyright indisponible — réessaie.'));
      }
      if (verdict.blocked) {
        showToast({ title: tr('projectEditor.charterRefusedToast', 'Contenu refusé par la charte'), variant: 'danger', userError: true, description: verdict.warnings.join(' ') });
        throw new CharterRefusal(tr('projectEditor.charterRefused', 'Refusé par la charte : {{warnings}}', { warnings: verdict.warnings.join(' ') }));
      }
      if (verdict.warnings.length === 0) return true;
      return new Promise<boolean>((resolve) => setPending({ warnings: verdict.warnings, answer: resolve }));
    },
    [projectId],
  );
  const settle = (go: boolean) => {
    pending?.answer(go);
    setPending(null);
  };
  const dialog = (
    <Dialog
      open={pending !== null}
      onClose={() => settle(false)}
      title={t('projectEditor.warningTitle', 'Avertissement copyright')}
      description={t('projectEditor.warningText', 'Ce contenu pourrait poser un problème de droits. En continuant, tu assumes l’entière responsabilité de ce que tu enregistres.')}
      footer={
        <>
          <Button variant="ghost" onClick={() => settle(false)} data-testid="charter-cancel">{t('projectEditor.cancel', 'Annuler')}</Button>
          <Button variant="danger" onClick={() => settle(true)} data-testid="charter-continue">{t('projectEditor.continueAnyway', 'Continuer sous ma responsabilité')}</Button>
        </>
      }
    >
      <ul className="qzn-pe-warnings" data-testid="charter-warnings">
        {pending?.warnings.map((w) => <li key={w}>{w}</li>)}
      </ul>
    </Dialog>
  );
  return { pass, dialog };
}

/** One chat call with the provider, model, temperature and token limit of
 *  the AI settings; the local engine must be running for "ollama". */
export async function askAssistant(messages: ChatMessage[]): Promise<string> {
  const s = useSettingsStore.getState();
  if (s.aiProvider === 'ollama' && !(await editorApi.ollamaReady())) throw new Error(tr('projectEditor.ollamaFirst', 'Connecte Ollama d’abord (Apps → Ollama).'));
  return editorApi.chat(s.aiProvider, s.aiModel, messages, s.aiTemperature, s.aiMaxTokens);
}

/** Runs one user action: its failure goes to the error line and a danger
 *  toast titled `failTitle` (a charter refusal has its own toast already). */
export function useActionRunner() {
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState<string | null>(null);
  const running = useRef(false);
  const run = useCallback(async (name: string, failTitle: string, body: () => Promise<void>) => {
    if (running.current) return;
    running.current = true;
    setBusy(name);
    setError(null);
    try {
      await body();
    } catch (e) {
      const text = errorText(e);
      setError(text);
      if (!(e instanceof CharterRefusal)) showToast({ title: failTitle, description: text, variant: 'danger', userError: true });
    } finally {
      running.current = false;
      setBusy(null);
    }
  }, []);
  return { error, setError, busy, run };
}

export function ErrorLine({ error }: { error: string | null }) {
  if (!error) return null;
  return <p className="qzn-pe-error" role="alert" data-testid="project-error">{error}</p>;
}

export function Toolbar({ children }: { children: ReactNode }) {
  return <div className="qzn-pe-toolbar">{children}</div>;
}

export const failTitles = {
  save: () => tr('projectEditor.saveFailed', 'Échec enregistrement'),
  generate: () => tr('projectEditor.generateFailed', 'Erreur de génération'),
  import: () => tr('projectEditor.importFailed', 'Échec de l’import'),
  export: () => tr('projectEditor.exportFailed', 'Échec de l’export'),
};

/** Export: the gate, then a destination folder from the dialog, then the
 *  copy; false when the user stopped at the gate or the dialog. */
export async function exportProject(projectId: string, pass: (a: GateAction, c: string | null) => Promise<boolean>): Promise<boolean> {
  if (!(await pass('export', ''))) return false;
  const dest = await editorApi.pickFolder(tr('projectEditor.exportTitle', 'Dossier de destination'));
  if (!dest) return false;
  const where = await editorApi.exportTo(projectId, dest);
  showToast({ title: tr('projectEditor.exported', 'Projet exporté'), description: where, variant: 'success' });
  return true;
}
