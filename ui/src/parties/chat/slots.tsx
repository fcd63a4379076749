// What the channel screens mount from the neighbouring folders: the channel
// permission editor (roles) and the voice and stream tabs with the voice host
// that keeps a call alive across tabs (voice).
import type { ReactNode } from 'react';
import { Dialog, EmptyState } from '../../shell/kit';
import type { Party } from '../logic';

export interface SlotChannel { id: number; name: string; kind: string }

export function ChannelPermsEditor({ channelName, onClose }: { partyId: number; channelId: number; channelName: string; onClose: () => void }) {
  return (
    <Dialog open onClose={onClose} title={`Permissions — ${channelName}`}>
      <EmptyState title="Bientôt disponible" />
    </Dialog>
  );
}

export function PartyVoiceHost({ children }: { party: Party; channel: SlotChannel; children?: ReactNode }) {
  return <>{children}</>;
}

export function PartyVoiceTab(_: { party: Party; channel: SlotChannel }) {
  return <EmptyState title="Le vocal de la partie arrive bientôt." />;
}

export function PartyStreamTab(_: { party: Party; channel: SlotChannel }) {
  return <EmptyState title="Le partage d'écran de la partie arrive bientôt." />;
}
