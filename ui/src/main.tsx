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
import { framework, takeLaunchKey } from './shell/bridge';
import { installGlobalErrorCapture } from './shell/errorCapture';
import { initI18n } from './shell/i18n';
import { installProbe } from './shell/probe';
import { installMockGate } from './shell/mockGate';
import { App } from './shell/App';

takeLaunchKey();
installProbe();
installGlobalErrorCapture();
installMockGate();
initI18n();

const RELOAD_KEY = 'qu3nzo:lastPreloadReload';
// A chunk that fails to load gets one page reload per 10 s; a second failure
// is left to the error boundary.
window.addEventListener('vite:preloadError', (event) => {
  event.preventDefault();
  const last = Number(sessionStorage.getItem(RELOAD_KEY) ?? 0) || 0;
  if (Date.now() - last < 10_000) return;
  sessionStorage.setItem(RELOAD_KEY, String(Date.now()));
  window.location.reload();
});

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
