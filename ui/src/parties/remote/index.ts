// Remote play of screen-share parties, as the party screens mount it:
// - `<RemotePlayProvider party={party}>` around the party screen's columns
//   holds the guest's or the host's side for as long as the party is open;
// - `<RemotePlayLink link={voice.mesh} active={voice.inChannel} />` inside a
//   channel's voice host lends it that channel's voice connection;
// - `<RemoteCapture />` over the host's screen tile captures a guest's
//   keyboard and mouse;
// - `<ControlsTab party={party} />` is the administration's "Contrôles" tab.
export { RemotePlayProvider, RemotePlayLink, useRemotePlay } from './RemotePlay';
export { RemoteCapture } from './RemoteCapture';
export { ControlsTab } from './ControlsTab';
