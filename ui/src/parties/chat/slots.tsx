// What the channel view mounts from the voice folder: the voice and stream
// tabs with the voice host that keeps a call alive across tabs.
import type { ReactNode } from 'react';
import { EmptyState } from '../../shell/kit';
import type { Party } from '../logic';

export interface SlotChannel { id: number; name: string; kind: string }

export function PartyVoiceHost({ children }: { party: Party; channel: SlotChannel; children?: ReactNode }) {
  return <>{children}</>;
}

export function PartyVoiceTab(_: { party: Party; channel: SlotChannel }) {
  return <EmptyState title="Le vocal de la partie arrive bientôt." />;
}

export function PartyStreamTab(_: { party: Party; channel: SlotChannel }) {
  return <EmptyState title="Le partage d'écran de la partie arrive bientôt." />;
}
