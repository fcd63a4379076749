import { z } from 'zod';

type T = (key: string, fallback: string) => string;

export const loginSchema = (t: T) =>
  z.object({
    email: z.string().min(1, t('login.errEmailRequired', 'Email requis')).email(t('login.errEmailInvalid', 'Format email invalide')),
    password: z.string().min(8, t('login.errPasswordMin', 'Au moins 8 caractères')),
  });

export const passwordRule = (t: T) =>
  z
    .string()
    .min(8, t('login.errPasswordMin', 'Au moins 8 caractères'))
    .regex(/[A-Z]/, t('register.errUpper', 'Au moins une majuscule'))
    .regex(/[0-9]/, t('register.errDigit', 'Au moins un chiffre'));

export const registerSchema = (t: T) =>
  z
    .object({
      email: z.string().min(1, t('login.errEmailRequired', 'Email requis')).email(t('login.errEmailInvalid', 'Format email invalide')),
      pseudo: z
        .string()
        .min(3, t('register.errPseudoMin', 'Au moins 3 caractères'))
        .max(20, t('register.errPseudoMax', 'Au plus 20 caractères'))
        .regex(/^[A-Za-z0-9_-]+$/, t('register.errPseudoChars', 'Lettres, chiffres, _ et - uniquement')),
      password: passwordRule(t),
      confirm: z.string().min(1, t('register.errConfirm', 'Les mots de passe ne correspondent pas')),
      captcha: z.string().min(1, t('register.errCaptchaRequired', 'Réponds au captcha')),
    })
    .refine((v) => v.password === v.confirm, { path: ['confirm'], message: t('register.errConfirm', 'Les mots de passe ne correspondent pas') });

/** First error per field, for display under the inputs. */
export function fieldErrors(error: z.ZodError): Record<string, string> {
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
