// For tests: a piece of a test run with the interface in another language.
import { initI18n } from './index';

/** Runs `run` with the interface in `language`, then back to French. */
export async function inLanguage<T>(language: string, run: () => T | Promise<T>): Promise<T> {
  const i18n = initI18n();
  await i18n.changeLanguage(language);
  try {
    return await run();
  } finally {
    await i18n.changeLanguage('fr');
  }
}
