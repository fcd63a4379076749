import { Camera, ClipboardList, Gauge, PenTool, ShieldCheck, Swords, Trophy, Video } from 'lucide-react';
import type { ReactNode } from 'react';
import { SCOPES } from '../layout/navModel';
import { useNavigationStore } from '../../shell/stores/navigation';
import { showToast } from '../../shell/toasts';
import { tr } from '../../shell/i18n/tr';
import { useTranslation } from 'react-i18next';

export interface AppEntry {
  id: string;
  name: string;
  hint: string;
  icon: ReactNode;
  target: { kind: 'scope'; scope: string } | { kind: 'view'; view: string } | { kind: 'dialog'; dialog: string };
}

export const APPS: AppEntry[] = [
  { id: 'editor', name: 'Editor', hint: 'Créer', icon: <PenTool size={22} />, target: { kind: 'view', view: 'editor' } },
  { id: 'matchmaking', name: 'Matchmaking', hint: 'Entraînement classé', icon: <Swords size={22} />, target: { kind: 'view', view: 'matchmaking' } },
  { id: 'anticheat', name: 'Anti-Cheat', hint: 'Intégrité', icon: <ShieldCheck size={22} />, target: { kind: 'view', view: 'anticheat' } },
  { id: 'leagues', name: 'Ligues', hint: 'Ladder · Tournois', icon: <Trophy size={22} />, target: { kind: 'view', view: 'leagues' } },
  { id: 'tickets', name: 'Tickets', hint: 'Support · tâches · incidents', icon: <ClipboardList size={22} />, target: { kind: 'view', view: 'tickets' } },
  { id: 'gamesnap', name: 'Dido Deru Razeze', hint: 'Capture écran · détection jeu · galerie', icon: <Camera size={22} />, target: { kind: 'view', view: 'gamesnap' } },
  { id: 'tierhub', name: 'Tier Hub', hint: 'Tiers · trust · features', icon: <Gauge size={22} />, target: { kind: 'view', view: 'tierhub' } },
  { id: 'rustplus', name: 'Rust+', hint: 'Serveurs · équipe · caméras', icon: <Video size={22} />, target: { kind: 'view', view: 'rustplus' } },
];

export function openApp(app: AppEntry) {
  const nav = useNavigationStore.getState().actions;
  if (app.target.kind === 'scope') nav.setScope(app.target.scope);
  else if (app.target.kind === 'view') nav.setMainView(app.target.view);
  else if (app.target.dialog === 'bomberman') showToast({ title: tr('apps.bombermanTitle', 'Bomberman bientôt disponible'), description: tr('apps.bombermanDesc', 'Le mini-jeu arrive dans une prochaine itération.') });
}

export function AppsScope({ apps = APPS }: { apps?: AppEntry[] }) {
  const { t } = useTranslation();
  if (!apps.length) {
    return (
      <section className="qzn-empty" data-testid="apps-scope">
        <p>{t('apps.allScopes', 'Toutes les apps sont désormais des scopes.')}</p>
        <ul className="qzn-apps-shortcuts">
          {SCOPES.filter((s) => !s.staffOnly).map((s) => (
            <li key={s.id}><kbd>{s.key}</kbd> {t(`scope.${s.id}`, s.label)}</li>
          ))}
        </ul>
      </section>
    );
  }
  return (
    <section className="qzn-apps" data-testid="apps-scope">
      {apps.map((app) => (
        <button key={app.id} type="button" data-app={app.id} onClick={() => openApp(app)}>
          {app.icon}
          <strong>{t(`apps.names.${app.id}`, app.name)}</strong>
          <small>{t(`apps.${app.id}Hint`, app.hint)}</small>
        </button>
      ))}
    </section>
  );
}
