// Texts of the server tools of a dedicated channel: the header, the section
// tabs and what sections needing the console show without it.
import { SECTION_LABEL } from '../sections';

export const fr = {
  srvTools: {
    kindLocal: 'Local (VPN)',
    kindDedicated: 'Dédié',
    tabsLabel: 'Sections du serveur',
    // The French names are the section table's own.
    sections: { ...SECTION_LABEL },
    rconRequired: {
      title: 'Connexion RCON requise',
      admin: "Configure la console dans l'onglet RCON.",
      member: "La console RCON n'est pas encore configurée. Demande à un admin de la party de l'activer.",
      go: "Aller à l'onglet RCON",
    },
  },
};
