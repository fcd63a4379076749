// The back end's sentences about the Docker engine (its status hint and the
// answers of the install and start commands), shown in the interface's
// language. The command to type is shown bare, without the back end's
// backticks. Any other sentence is shown as it came.
import { tr } from '../../shell/i18n/tr';
import { fr } from './texts';

type Said = keyof typeof fr.srvDocker.backend;

const SENTENCES: Record<string, Said> = {
  'Docker introuvable dans le PATH.': 'notInPath',
  "Docker installé, démon injoignable — vérifie qu'il est démarré.": 'unreachable',
  'Démon Docker arrêté — `sudo systemctl start docker`.': 'stopped',
  'Docker est déjà installé.': 'alreadyInstalled',
  'Docker est déjà en marche.': 'alreadyRunning',
  'Installe Docker avec le gestionnaire de paquets (paquet docker.io), puis clique « Revérifier ».': 'installAdvice',
};

export function dockerSentence(text: string): string {
  const said = Object.hasOwn(SENTENCES, text.trim()) ? SENTENCES[text.trim()] : null;
  return said ? tr(`srvDocker.backend.${said}`, fr.srvDocker.backend[said]) : text;
}
