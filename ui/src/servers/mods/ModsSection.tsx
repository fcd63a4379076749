// "Mods" (Minecraft servers): search and install from Modrinth onto the
// server over SFTP, from CurseForge (with dependencies) onto this machine or
// the server, and manage the mods installed on this machine.
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import type { ServerCtx } from '../tools/types';
import { CurseForgePanel } from './CurseForgePanel';
import { LocalModsPanel } from './LocalModsPanel';
import { ModrinthPanel } from './ModrinthPanel';
import './mods.css';

type Tab = 'modrinth' | 'curseforge' | 'local';
const TABS: [Tab, string][] = [['modrinth', 'Modrinth'], ['curseforge', 'CurseForge'], ['local', 'Mods locaux']];

export function ModsSection({ ctx }: { ctx: ServerCtx }) {
  const { t } = useTranslation();
  const [tab, setTab] = useState<Tab>('modrinth');
  return (
    <div className="qzn-mods" data-testid="mods-section">
      <div role="tablist" aria-label={t('srvMods.tabsLabel', 'Sources de mods')} className="qzn-pch-tabs">
        {TABS.map(([id, label]) => (
          <button key={id} type="button" role="tab" aria-selected={tab === id} data-mods-tab={id} onClick={() => setTab(id)}>{t(`srvMods.tabs.${id}`, label)}</button>
        ))}
      </div>
      {tab === 'modrinth' && <ModrinthPanel ctx={ctx} />}
      {tab === 'curseforge' && <CurseForgePanel ctx={ctx} />}
      {tab === 'local' && <LocalModsPanel ctx={ctx} />}
    </div>
  );
}
