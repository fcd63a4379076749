import type { fr } from './fr';

export const en: typeof fr = {
  partyPerms: {
    defaultRole: { owner: 'Owner', admin: 'Admin', moderator: 'Moderator', member: 'Member' },
    bit: {
      admin: { label: 'ADMIN', help: 'Overrides every permission' }, manageRoles: { label: 'Manage roles', help: 'Create / edit / assign roles' },
      manageChannels: { label: 'Manage channels', help: 'Create / rename / delete channels' }, manageServer: { label: 'Manage server', help: 'Edit the RCON settings of a dedicated channel' },
      console: { label: 'See console', help: 'Open the live RCON console (read/commands)' }, kick: { label: 'Kick', help: 'Kick a member out of the party' },
      write: { label: 'Write', help: 'Send messages in text channels' }, speak: { label: 'Speak', help: 'Speak in voice channels' },
    },
    cap: { can_view: 'View', can_send: 'Write', can_voice: 'Voice', can_stream: 'Stream' },
    rank: { admin: 'Admin', mod: 'Mod', member: 'Member', custom: 'Custom', title: 'Qu3nzo rank (party member)' },
    cell: '{{perm}} — {{role}}', updateRefused: 'Update refused', role: 'Role', restricted: 'restricted', hostKeepsAdmin: 'The host must keep ADMIN', title: 'Permissions — #{{name}}',
    hint: 'Default = everyone. Tick one or more roles for a capability → only their holders get it. Owner, admin and “Manage channels” always get through.',
    noRoles: 'No roles. Create roles in the “Roles” tab to restrict access.',
  },
};
