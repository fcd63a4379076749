// Holds the voice connection of one open party channel for all of its tabs:
// the chat, voice and stream tabs come and go while the call, and the remote
// voices playing in hidden players, stay.
import { createContext, useContext, type ReactNode } from 'react';
import { RemoteAudio } from '../../shell/voice/RemoteAudio';
import type { Remote } from '../../shell/voice/mesh';
import { RemotePlayLink } from '../remote';
import type { Party } from '../logic';
import type { VoiceCaps, VoiceChannel } from './logic';
import { usePartyVoice, type PartyVoice } from './usePartyVoice';
import { useVoiceUserGain } from './volumes';

const PartyVoiceContext = createContext<PartyVoice | null>(null);

/** The connection of the channel whose tabs are shown, or null outside a host. */
export const usePartyVoiceContext = () => useContext(PartyVoiceContext);

function PeerAudio({ remote, deafened }: { remote: Remote; deafened: boolean }) {
  const gain = useVoiceUserGain(remote.userId);
  return <RemoteAudio stream={remote.stream} deafened={deafened} personalVolume={gain} userId={remote.userId} />;
}

export function PartyVoiceHost({ party, channel, caps, children }: { party: Party; channel: VoiceChannel; caps: VoiceCaps; children?: ReactNode }) {
  const voice = usePartyVoice(party, channel, caps);
  return (
    <PartyVoiceContext.Provider value={voice}>
      {children}
      <RemotePlayLink link={voice.mesh} active={voice.inChannel} />
      {voice.inChannel && voice.mesh.remotes.map((r) => <PeerAudio key={r.userId} remote={r} deafened={voice.deafened} />)}
    </PartyVoiceContext.Provider>
  );
}
