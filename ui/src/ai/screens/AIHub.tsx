// The AI hub: chat, image, video, speech-to-text, the local model server and
// the prompt library, the last tab kept between visits.
import { lazy, Suspense, useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { Spinner } from '../../shell/kit';
import { useNavigationStore } from '../../shell/stores/navigation';
import '../ai.css';

const AIChat = lazy(() => import('./AIChat').then((m) => ({ default: m.AIChat })));
const AIImageGen = lazy(() => import('../studios/AIImageGen').then((m) => ({ default: m.AIImageGen })));
const AIVideoGen = lazy(() => import('../studios/AIVideoGen').then((m) => ({ default: m.AIVideoGen })));
const AIWhisper = lazy(() => import('../studios/AIWhisper').then((m) => ({ default: m.AIWhisper })));
const OllamaCore = lazy(() => import('../studios/OllamaCore').then((m) => ({ default: m.OllamaCore })));
const PromptLibrary = lazy(() => import('./PromptLibrary').then((m) => ({ default: m.PromptLibrary })));

export const HUB_TABS = ['chat', 'image', 'video', 'whisper', 'ollama', 'prompts'] as const;
export type HubTab = (typeof HUB_TABS)[number];
const TAB_KEY = 'qu3nzo.aihub.tab';
const VIEW_TABS: Record<string, HubTab> = { aiimage: 'image', aivideo: 'video', aiwhisper: 'whisper', ollama: 'ollama', promptlibrary: 'prompts' };

const storedTab = (): HubTab => {
  try {
    const v = localStorage.getItem(TAB_KEY);
    return (HUB_TABS as readonly string[]).includes(v ?? '') ? (v as HubTab) : 'chat';
  } catch {
    return 'chat';
  }
};

export function AIHub() {
  const { t } = useTranslation();
  const view = useNavigationStore((s) => s.mainView);
  const [tab, setTab] = useState<HubTab>(() => (view && VIEW_TABS[view]) || storedTab());
  useEffect(() => {
    if (view && VIEW_TABS[view]) setTab(VIEW_TABS[view]);
  }, [view]);
  const choose = (next: HubTab) => {
    setTab(next);
    try {
      localStorage.setItem(TAB_KEY, next);
    } catch {
      /* the tab is only a convenience */
    }
  };
  const labels: Record<HubTab, string> = {
    chat: t('ai.hub.chat', 'Chat'),
    image: t('ai.hub.image', 'Image'),
    video: t('ai.hub.video', 'Vidéo'),
    whisper: t('ai.hub.whisper', 'Transcription'),
    ollama: t('ai.hub.ollama', 'Ollama'),
    prompts: t('ai.hub.prompts', 'Prompts'),
  };
  return (
    <section className="qzn-ai-hub" data-testid="ai-hub" data-tab={tab}>
      <header className="qzn-ai-hub-head">
        <h2>{t('ai.hub.title', 'AI Hub')}</h2>
        <nav role="tablist" aria-label={t('ai.hub.title', 'AI Hub')} className="qzn-ai-tabs">
          {HUB_TABS.map((id) => (
            <button key={id} type="button" role="tab" aria-selected={tab === id} data-testid={`ai-tab-${id}`} onClick={() => choose(id)}>{labels[id]}</button>
          ))}
        </nav>
      </header>
      <div className="qzn-ai-hub-body" role="tabpanel">
        <Suspense fallback={<Spinner />}>
          {tab === 'chat' && <AIChat />}
          {tab === 'image' && <AIImageGen />}
          {tab === 'video' && <AIVideoGen />}
          {tab === 'whisper' && <AIWhisper />}
          {tab === 'ollama' && <OllamaCore />}
          {tab === 'prompts' && <PromptLibrary />}
        </Suspense>
      </div>
    </section>
  );
}
