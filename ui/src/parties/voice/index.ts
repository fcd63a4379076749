// The voice of a party channel, as the channel view mounts it:
// - `<PartyVoiceHost party={party} channel={channel}>{tabs}</PartyVoiceHost>`
//   once per open channel, around its tabs. `party` is the `Party` of
//   ../logic.ts, `channel` is `{ id: number; name: string; kind: string }`.
//   It holds the connection (participant list, heartbeat, peer connections)
//   and plays the remote voices, so switching between Texte, Vocal and
//   Stream keeps the call; unmounting it while inside leaves the channel.
// - `<PartyVoiceTab party={party} channel={channel} />` and
//   `<PartyStreamTab party={party} channel={channel} />` inside the host.
export { PartyVoiceHost } from './PartyVoiceHost';
export { PartyVoiceTab } from './PartyVoiceTab';
export { PartyStreamTab } from './PartyStreamTab';
