import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import '@fontsource/geist-sans/latin-400.css';
import '@fontsource/geist-sans/latin-700.css';
import '@fontsource/geist-sans/latin-900.css';
import '@fontsource-variable/geist-mono';
import '@fontsource-variable/fraunces';
import '@fontsource-variable/fraunces/wght-italic.css';
import './styles/tokens.css';
import './styles/app.css';
import { framework, takeLaunchKey, watchLaunchKey } from './shell/bridge';
import { watchRelaunch } from './shell/auth/relaunch';
import { installGlobalErrorCapture } from './shell/errorCapture';
import { initI18n } from './shell/i18n';
import { installProbe } from './shell/probe';
import { installMockGate } from './shell/mockGate';
import { installChunkReloadGuard } from './shell/chunkReload';
import { App } from './app/App';

// The bundler's module-preload fallback runs before this module: browsers
// without `modulepreload` get the preloaded chunks fetched by hand.
takeLaunchKey();
watchLaunchKey();
watchRelaunch();
installProbe();
installGlobalErrorCapture();
installChunkReloadGuard();
installMockGate();
initI18n();

framework
  .windowLabel()
  .catch(() => 'main')
  .then((label) => {
    createRoot(document.getElementById('root')!).render(
      <StrictMode>
        <App windowLabel={label || 'main'} />
      </StrictMode>,
    );
  });
