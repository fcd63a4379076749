// "Mods" (Minecraft servers): search and install from Modrinth onto the
// server over SFTP, from CurseForge (with dependencies) onto this machine or
// the server, and manage the mods installed on this machine.
import { useState } from 'react';
import type { ServerCtx } from '../tools/types';
import { CurseForgePanel } from './CurseForgePanel';
import { LocalModsPanel } from './LocalModsPanel';
import { ModrinthPanel } from './ModrinthPanel';
import './mods.css';

type Tab = 'modrinth' | 'curseforge' | 'local';
const TABS: [Tab, string][] = [['modrinth', 'Modrinth'], ['curseforge', 'CurseForge'], ['local', 'Mods locaux']];

export function ModsSection({ ctx }: { ctx: ServerCtx }) {
  const [tab, setTab] = useState<Tab>('modrinth');
  return (
    <div className="qzn-mods" data-testid="mods-section">
      <div role="tablist" aria-label="Sources de mods" className="qzn-pch-tabs">
        {TABS.map(([t, label]) => (
          <button key={t} type="button" role="tab" aria-selected={tab === t} data-mods-tab={t} onClick={() => setTab(t)}>{label}</button>
        ))}
      </div>
      {tab === 'modrinth' && <ModrinthPanel ctx={ctx} />}
      {tab === 'curseforge' && <CurseForgePanel ctx={ctx} />}
      {tab === 'local' && <LocalModsPanel ctx={ctx} />}
    </div>
  );
}
