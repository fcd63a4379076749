// Looks a text up outside components (toasts raised by stores and helpers):
// the interface's language once the dictionaries are loaded, the French text
// before that (and in tests that load none).
import i18next from 'i18next';

export function tr(key: string, french: string, values: Record<string, string | number> = {}): string {
  if (i18next.isInitialized) return i18next.t(key, french, values);
  return french.replace(/\{\{(\w+)\}\}/g, (_m, name: string) => String(values[name] ?? ''));
}
