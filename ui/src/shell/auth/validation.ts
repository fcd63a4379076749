// The sign-in forms' rules. The tree-shakable form of the schema library
// keeps the page's first chunk to what these rules use.
import { z } from 'zod/mini';

type T = (key: string, fallback: string) => string;

// Addresses may hold letters of any script (élise@…, νίκος@…): the form
// refuses only what the client would refuse too, a text with no single "@"
// between a name and a domain, or with spaces; the client then says what it
// thinks of the rest.
const email = (t: T) =>
  z.string().check(
    z.minLength(1, t('login.errEmailRequired', 'Email requis')),
    z.email({ pattern: z.regexes.unicodeEmail, error: t('login.errEmailInvalid', 'Format email invalide') }),
  );

export const emailSchema = (t: T) => z.object({ email: email(t) });

export const loginSchema = (t: T) =>
  z.object({
    email: email(t),
    password: z.string().check(z.minLength(8, t('login.errPasswordMin', 'Au moins 8 caractères'))),
  });

export const passwordRule = (t: T) =>
  z
    .string()
    .check(
      z.minLength(8, t('login.errPasswordMin', 'Au moins 8 caractères')),
      z.regex(/[A-Z]/, t('register.errUpper', 'Au moins une majuscule')),
      z.regex(/[0-9]/, t('register.errDigit', 'Au moins un chiffre')),
    );

export const registerSchema = (t: T) =>
  z
    .object({
      email: email(t),
      pseudo: z
        .string()
        .check(
          z.minLength(3, t('register.errPseudoMin', 'Au moins 3 caractères')),
          z.maxLength(20, t('register.errPseudoMax', 'Au plus 20 caractères')),
          z.regex(/^[A-Za-z0-9_-]+$/, t('register.errPseudoChars', 'Lettres, chiffres, _ et - uniquement')),
        ),
      password: passwordRule(t),
      confirm: z.string().check(z.minLength(1, t('register.errConfirm', 'Les mots de passe ne correspondent pas'))),
      captcha: z.string().check(z.minLength(1, t('register.errCaptchaRequired', 'Réponds au captcha'))),
    })
    .check(z.refine((v) => v.password === v.confirm, { path: ['confirm'], message: t('register.errConfirm', 'Les mots de passe ne correspondent pas') }));

/** First error per field, for display under the inputs. */
export function fieldErrors(error: z.core.$ZodError): Record<string, string> {
  const out: Record<string, string> = {};
  for (const issue of error.issues) {
    const k = String(issue.path[0] ?? '');
    if (!(k in out)) out[k] = issue.message;
  }
  return out;
}

export interface Captcha { question: string; answer: number }

export function newCaptcha(random: () => number = Math.random): Captcha {
  const a = 1 + Math.floor(random() * 9);
  const b = 1 + Math.floor(random() * 9);
  if (random() < 0.5) return { question: `${a} + ${b}`, answer: a + b };
  const hi = Math.max(a, b);
  const lo = Math.min(a, b);
  return { question: `${hi} − ${lo}`, answer: hi - lo };
}
