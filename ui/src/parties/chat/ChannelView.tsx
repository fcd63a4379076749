// The party screen's middle column: the open channel with its tabs Texte,
// Vocal and Stream (the voice host keeps a call alive across them), the
// server tools of a dedicated channel (the servers area's, from its slot), or
// the system channel's placeholder.
import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { EmptyState } from '../../shell/kit';
import { preloadSlot, Slot } from '../../shell/slots';
import { EmojiText } from '../../groups/channels/emoji';
import type { Party } from '../logic';
import { useChannelCaps } from '../roles';
import { ChatView } from './ChatView';
import { channelName, channelSurface, TAB_LABEL, type ChannelTab, type PartyChannel } from './logic';
import { PartyStreamTab, PartyVoiceHost, PartyVoiceTab } from '../voice';

declare module '../../shell/slots' {
  interface SlotProps {
    /** The server tools of a party's dedicated channel, with their own header. */
    partyServerTools: { party: Party; channel: PartyChannel; mask: number };
  }
}

const TAB_KEY: Record<ChannelTab, string> = { text: 'tabText', voice: 'tabVoice', stream: 'tabStream' };

export function ChannelView({ party, channel, mask }: { party: Party; channel: PartyChannel | null; mask: number }) {
  const { t } = useTranslation();
  // The server tools load with the party, not when a server channel first opens.
  useEffect(() => void preloadSlot('partyServerTools'), []);
  if (!channel) return <section data-col="chat" aria-label={t('parties.screen.tabChat', 'Chat')}><EmptyState title={t('parties.view.noChannel', 'Aucun salon sélectionné')} /></section>;
  return <OpenChannel key={channel.id} party={party} channel={channel} mask={mask} />;
}

function OpenChannel({ party, channel, mask }: { party: Party; channel: PartyChannel; mask: number }) {
  const surface = channelSurface(channel.kind);
  const [tab, setTab] = useState<ChannelTab>(surface.mode === 'tabs' ? surface.first : 'text');
  const { t } = useTranslation();
  // Everything is allowed while unknown or on a failed read: the back end
  // still refuses. Read once for the tabs and the voice connection.
  const caps = useChannelCaps(surface.mode === 'tabs' ? channel.id : null);
  const slotChannel = { id: channel.id, name: channel.name, kind: channel.kind };
  const allowed: Record<ChannelTab, boolean> = { text: true, voice: caps.can_voice, stream: caps.can_stream };

  // A server channel's tools bring their own header.
  if (surface.mode === 'dedicated') {
    return (
      <section data-col="chat" aria-label={t('parties.screen.tabChat', 'Chat')} className="qzn-pch-view" data-testid="party-channel-view" data-channel-id={channel.id} data-kind={channel.kind}>
        <Slot name="partyServerTools" id="tools" props={{ party, channel, mask }} />
      </section>
    );
  }
  return (
    <section data-col="chat" aria-label={t('parties.screen.tabChat', 'Chat')} className="qzn-pch-view" data-testid="party-channel-view" data-channel-id={channel.id} data-kind={channel.kind}>
      <header className="qzn-pch-view-head">
        <h4>
          {channel.emoji && <EmojiText value={channel.emoji} size={18} />}
          <bdi style={channel.color ? { color: channel.color } : undefined}>{channelName(channel)}</bdi>
        </h4>
        {surface.mode === 'tabs' && (
          <div role="tablist" aria-label={t('parties.view.tabs', 'Onglets du salon')} className="qzn-pch-tabs">
            {(['text', 'voice', 'stream'] as const).map((k) => (
              <button key={k} type="button" role="tab" aria-selected={tab === k} disabled={!allowed[k]} title={allowed[k] ? undefined : t('parties.view.notAllowed', 'Non autorisé dans ce salon')} onClick={() => setTab(k)} data-tab={k}>
                {t(`parties.view.${TAB_KEY[k]}`, TAB_LABEL[k])}
              </button>
            ))}
          </div>
        )}
      </header>
      {surface.mode === 'system' ? (
        <EmptyState title={t('parties.view.system', 'Channel système — logs et annonces (à venir).')} />
      ) : (
        <PartyVoiceHost party={party} channel={slotChannel} caps={{ canVoice: caps.can_voice, canStream: caps.can_stream }}>
          {tab === 'text' && <ChatView channelId={channel.id} mask={mask} canSend={caps.can_send} />}
          {tab === 'voice' && <PartyVoiceTab party={party} channel={slotChannel} />}
          {tab === 'stream' && <PartyStreamTab party={party} channel={slotChannel} />}
        </PartyVoiceHost>
      )}
    </section>
  );
}
