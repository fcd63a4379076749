import type { fr } from './fr';

export const it: typeof fr = {
  partyPerms: {
    defaultRole: { owner: 'Proprietario', admin: 'Admin', moderator: 'Moderatore', member: 'Membro' },
    bit: {
      admin: { label: 'ADMIN', help: 'Scavalca tutti i permessi' }, manageRoles: { label: 'Gestire ruoli', help: 'Creare / modificare / assegnare ruoli' },
      manageChannels: { label: 'Gestire canali', help: 'Creare / rinominare / eliminare canali' }, manageServer: { label: 'Gestire server', help: 'Modificare la configurazione RCON di un canale dedicato' },
      console: { label: 'Vedere console', help: 'Aprire la console RCON live (lettura/comandi)' }, kick: { label: 'Espellere', help: 'Cacciare un membro dalla partita' },
      write: { label: 'Scrivere', help: 'Inviare messaggi nei canali di testo' }, speak: { label: 'Parlare', help: 'Parlare nei canali vocali' },
    },
    cap: { can_view: 'Vedere', can_send: 'Scrivere', can_voice: 'Vocale', can_stream: 'Trasmettere' },
    rank: { admin: 'Admin', mod: 'Mod', member: 'Membro', custom: 'Personalizzato', title: 'Grado Qu3nzo (membro della partita)' },
    cell: '{{perm}} — {{role}}', updateRefused: 'Aggiornamento rifiutato', role: 'Ruolo', restricted: 'limitato', hostKeepsAdmin: "L'host deve mantenere ADMIN", title: 'Permessi — #{{name}}',
    hint: 'Predefinito = tutti. Spunta uno o più ruoli per una capacità → solo chi li ha potrà usarla. Owner, admin e «Gestire canali» passano sempre.',
    noRoles: 'Nessun ruolo. Crea dei ruoli nella scheda «Ruoli» per limitare l’accesso.',
  },
};
