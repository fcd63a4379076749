// The ai area as the shell sees it: the AI hub, the prompt library and the
// floating companion.
import { defineArea, lazyScreen } from '../shell/areas/define';
import { registerSlot } from '../shell/slots';

export const ai = defineArea({
  name: 'ai',
  screens: {
    AIHub: lazyScreen(() => import('./screens/AIHub'), 'AIHub'),
    PromptLibrary: lazyScreen(() => import('./screens/PromptLibrary'), 'PromptLibrary'),
    AICompanion: lazyScreen(() => import('./screens/AICompanion'), 'AICompanion'),
  },
  views: {
    aihub: { title: 'AI Hub', screen: 'AIHub' },
    aiimage: { title: 'AI Hub · Image', screen: 'AIHub' },
    aivideo: { title: 'AI Hub · Vidéo', screen: 'AIHub' },
    aiwhisper: { title: 'AI Hub · Whisper', screen: 'AIHub' },
    ollama: { title: 'AI Hub · Ollama', screen: 'AIHub' },
    promptlibrary: { title: 'AI Prompt Library', screen: 'PromptLibrary' },
  },
});

// Its sections of the settings screen, by their id in the settings menu.
registerSlot('settings', { id: 'ai', load: () => import('./settings/AiSettingsSection').then((m) => m.AiSettingsSection) });
registerSlot('settings', { id: 'translation', load: () => import('./translation/TranslationSection').then((m) => m.TranslationSection) });

// The "Traduire" line under the posts, comments and messages of the other areas.
registerSlot('inlineTranslate', { id: 'translate', load: () => import('./translation/InlineTranslate').then((m) => m.InlineTranslate) });

// What the other areas read of this one.

// Stores
export { useCompanionStore } from './stores/companion';
