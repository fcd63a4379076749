// Settings > Traduction: the interface language, the content-translation
// preferences, and the local engine (the local model server and the models
// installed on it). No text leaves the machine on the local roads.
import { useCallback, useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { errorText, framework } from '../../shell/bridge';
import { LANGUAGES, pickLanguage, type LanguageCode } from '../../shell/i18n';
import { showToast } from '../../shell/toasts';
import { translationApi, type LanguageOption, type PullProgress, type RuntimeStatus } from './api';
import { useTranslationPrefs } from './prefs';
import './translation.css';

/** Models offered for translation on the local server, lightest first. */
export const TRANSLATION_MODELS = ['qwen2.5:1.5b', 'qwen2.5:3b', 'llama3.2:3b', 'gemma2:2b', 'mistral'];
const DOWNLOAD_PAGE = 'https://ollama.com/download';

function ContentPrefs() {
  const { t } = useTranslation();
  const prefs = useTranslationPrefs();
  const [languages, setLanguages] = useState<LanguageOption[]>([]);
  useEffect(() => {
    let alive = true;
    translationApi.languages().then((l) => alive && setLanguages(l), () => undefined);
    return () => {
      alive = false;
    };
  }, []);
  const targets = languages.filter((l) => l.code !== 'auto');
  return (
    <>
      <h3>{t('translation.settings.content', 'Traduction du contenu')}</h3>
      <label className="qzn-check">
        <input type="checkbox" checked={prefs.alwaysTranslateEnabled} onChange={(e) => prefs.actions.setAlwaysTranslate(e.target.checked)} data-testid="translation-always" />
        {t('translation.settings.always', 'Toujours traduire')}
      </label>
      <p className="qzn-muted">{t('translation.settings.alwaysHint', 'Traduit automatiquement le contenu écrit dans une autre langue que la langue cible.')}</p>
      <div className="qzn-row">
        <label>
          {t('translation.settings.source', 'Langue source par défaut')}{' '}
          <select className="qzn-input" value={prefs.sourceLang} onChange={(e) => prefs.actions.setSourceLang(e.target.value)} data-testid="translation-source">
            <option value="auto">{t('translation.settings.autoDetect', 'Détection automatique')}</option>
            {targets.map((l) => <option key={l.code} value={l.code}>{l.label}</option>)}
          </select>
        </label>
        <label>
          {t('translation.settings.target', 'Langue cible')}{' '}
          <select className="qzn-input" value={prefs.targetLang} onChange={(e) => prefs.actions.setTargetLang(e.target.value)} data-testid="translation-target">
            {(targets.length ? targets : [{ code: prefs.targetLang, label: prefs.targetLang }]).map((l) => <option key={l.code} value={l.code}>{l.label}</option>)}
          </select>
        </label>
      </div>
      <p className="qzn-muted">{t('translation.settings.autoHint', 'La détection automatique reconnaît les écritures arabe, CJK, cyrillique et latine.')}</p>
      <label className="qzn-check">
        <input type="checkbox" checked={prefs.showOriginal} onChange={(e) => prefs.actions.setShowOriginal(e.target.checked)} data-testid="translation-show-original" />
        {t('translation.settings.showOriginal', 'Afficher l\'original')}
      </label>
    </>
  );
}

function LocalEngine() {
  const { t } = useTranslation();
  const ollamaModel = useTranslationPrefs((s) => s.ollamaModel);
  const setOllamaModel = useTranslationPrefs((s) => s.actions.setOllamaModel);
  const [status, setStatus] = useState<RuntimeStatus | null>(null);
  const [installed, setInstalled] = useState<string[]>([]);
  const [pulling, setPulling] = useState<PullProgress | null>(null);
  const [installing, setInstalling] = useState(false);
  const refresh = useCallback(async () => {
    try {
      const s = await translationApi.ollamaStatus();
      setStatus(s);
      setInstalled(s?.running ? await translationApi.ollamaModels().catch(() => []) : []);
    } catch (e) {
      setStatus({ running: false, version: null, error: errorText(e) });
    }
  }, []);
  useEffect(() => {
    void refresh();
  }, [refresh]);
  useEffect(() => {
    const stopProgress = translationApi.onPullProgress((p) => setPulling(p));
    const stopDone = translationApi.onPullDone(() => {
      setPulling(null);
      void refresh();
    });
    return () => {
      stopProgress();
      stopDone();
    };
  }, [refresh]);

  const install = async () => {
    setInstalling(true);
    try {
      await translationApi.ollamaInstall();
      await refresh();
    } catch (e) {
      showToast({ variant: 'danger', title: t('translation.settings.installFailed', 'Installation impossible'), description: errorText(e), durationMs: 5000 });
    } finally {
      setInstalling(false);
    }
  };
  const pull = async (model: string) => {
    if (pulling) return;
    setPulling({ model, status: '', completed: 0, total: 0, percent: 0 });
    try {
      await translationApi.ollamaPull(model);
      showToast({ variant: 'success', title: t('translation.settings.pulled', 'Modèle téléchargé'), description: t('translation.settings.pulledDesc', { model, defaultValue: '{{model}} prêt pour la traduction.' }), durationMs: 3000 });
    } catch (e) {
      showToast({ variant: 'danger', title: t('translation.settings.pullFailed', 'Téléchargement impossible'), description: errorText(e), durationMs: 5000 });
    } finally {
      setPulling(null);
      void refresh();
    }
  };
  const remove = async (model: string) => {
    try {
      await translationApi.ollamaDelete(model);
      showToast({ variant: 'success', title: t('translation.settings.deleted', 'Modèle supprimé'), durationMs: 2000 });
    } catch (e) {
      showToast({ variant: 'danger', title: t('translation.settings.deleteFailed', 'Suppression impossible'), description: errorText(e), durationMs: 4000 });
    } finally {
      void refresh();
    }
  };

  return (
    <>
      <h3>{t('translation.settings.engine', 'Moteur local')}</h3>
      {status?.running ? (
        <p data-testid="translation-engine-status">
          <strong>{t('translation.settings.running', 'Ollama est actif')}</strong>{' '}
          <span className="qzn-muted">{t('translation.settings.version', { version: status.version ?? '?', count: installed.length, defaultValue: 'Version {{version}} · {{count}} modèle installé.' })}</span>
        </p>
      ) : (
        <div data-testid="translation-engine-status">
          <p className="qzn-muted">{t('translation.settings.offline', 'Ollama n\'est pas joignable. Installez-le puis lancez le démon')} <code>(ollama serve)</code></p>
          <div className="qzn-row">
            <button type="button" className="qzn-btn qzn-btn-primary" disabled={installing} onClick={() => void install()} data-testid="translation-ollama-install">
              {installing ? t('translation.settings.installing', 'Installation…') : t('translation.settings.install', 'Installer Ollama')}
            </button>
            <button type="button" className="qzn-btn qzn-btn-secondary" onClick={() => void framework.openUrl(DOWNLOAD_PAGE)}>{t('translation.settings.manual', 'Installer manuellement')}</button>
          </div>
        </div>
      )}
      {installed.length > 0 && (
        <label>
          {t('translation.settings.model', 'Modèle utilisé pour la traduction')}{' '}
          <select className="qzn-input" value={ollamaModel} onChange={(e) => setOllamaModel(e.target.value)} data-testid="translation-ollama-model">
            {!installed.includes(ollamaModel) && <option value={ollamaModel}>{ollamaModel}</option>}
            {installed.map((m) => <option key={m} value={m}>{m}</option>)}
          </select>
        </label>
      )}
      <ul data-testid="translation-catalogue">
        {TRANSLATION_MODELS.map((m) => {
          const has = installed.includes(m);
          const mine = pulling?.model === m;
          return (
            <li key={m}>
              <span>{m}</span>
              {mine && <progress max={100} value={pulling.percent} aria-label={m} />}
              {has ? (
                <button type="button" className="qzn-btn qzn-btn-secondary" onClick={() => void remove(m)}>{t('translation.settings.delete', 'Supprimer')}</button>
              ) : (
                <button type="button" className="qzn-btn qzn-btn-secondary" disabled={!status?.running || !!pulling} onClick={() => void pull(m)}>{t('translation.settings.installModel', 'Installer')}</button>
              )}
            </li>
          );
        })}
      </ul>
      <p className="qzn-muted">{t('translation.settings.private', 'Aucun texte ne quitte ta machine.')}</p>
    </>
  );
}

export function TranslationSection() {
  const { t, i18n } = useTranslation();
  return (
    <div className="qzn-settings-section qzn-translation-section" data-testid="translation-section">
      <h3>{t('translation.settings.interface', 'Langue de l\'interface')}</h3>
      <select className="qzn-input" aria-label={t('translation.settings.interface', 'Langue de l\'interface')} value={i18n.language} onChange={(e) => pickLanguage(e.target.value as LanguageCode)} data-testid="translation-interface-lang">
        {LANGUAGES.map((l) => <option key={l.code} value={l.code}>{`${l.flag} ${l.label}`}</option>)}
      </select>
      <ContentPrefs />
      <LocalEngine />
    </div>
  );
}
