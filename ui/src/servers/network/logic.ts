// The rules of the network settings that need no screen: the WireGuard peer
// block of a maker's server, how an endpoint is shown, the machine's VPN
// address, and how the WireGuard application is opened.
import { desktopApi } from '../../shell/api';
import { framework } from '../../shell/bridge';
import { networkApi, type WgLocalStatus } from './api';

/** The key the server directory carries while a server is not set up. */
export const PLACEHOLDER_KEY = '__SERVER_PUBKEY_NOT_CONFIGURED__';

export const isPlaceholderKey = (key: string) => key.includes(PLACEHOLDER_KEY);

/** The [Peer] section of a WireGuard configuration that reaches `server`. */
export function peerBlock(server: { publicKey: string; endpoint: string }): string {
  return ['[Peer]', `PublicKey = ${server.publicKey}`, `Endpoint = ${server.endpoint}`, 'AllowedIPs = 0.0.0.0/0', 'PersistentKeepalive = 25'].join('\n');
}

/** The endpoint as shown on screen: the start of the host, then dots of a
 *  fixed length (the real length is not told either), then the port. */
export function maskedEndpoint(endpoint: string): string {
  const cut = endpoint.lastIndexOf(':');
  const hasPort = cut > 0 && /^\d+$/.test(endpoint.slice(cut + 1));
  const host = hasPort ? endpoint.slice(0, cut) : endpoint;
  const port = hasPort ? endpoint.slice(cut) : '';
  const kept = host.length > 6 ? host.slice(0, 3) : '';
  return `${kept}•••••${port}`;
}

/** The machine's VPN address: the first tunnel that has one. */
export function wireGuardAddress(status: WgLocalStatus | null): string | null {
  return status?.interfaces.find((i) => i.ip !== '')?.ip ?? null;
}

/** The WireGuard applications tried on Linux, in order. */
export const LINUX_WIREGUARD_APPS = ['wireguard-gui', 'wg-gui', 'nm-connection-editor'];

export type OpenedWireGuard = { app: string } | { installPage: string };

/** Opens the WireGuard application of this system; when none starts, the
 *  WireGuard installation page in the browser. */
export async function openWireGuard(platform: string): Promise<OpenedWireGuard> {
  if (platform === 'linux') {
    for (const app of LINUX_WIREGUARD_APPS) {
      try {
        await desktopApi.spawn(app);
        return { app };
      } catch {
        // Not installed here (or refused): the next one is tried.
      }
    }
  } else if (platform === 'windows' || platform === 'macos') {
    const [program, args] = platform === 'windows' ? ['cmd', ['/c', 'start "" wireguard.exe']] : ['bash', ['-c', 'open -a WireGuard']];
    try {
      const answer = (await desktopApi.execute(program as string, args as string[])) as { code?: unknown } | null;
      if (answer?.code === 0) return { app: 'WireGuard' };
    } catch {
      // Falls through to the installation page.
    }
  }
  const installPage = await networkApi.wireGuardInstallPage();
  await framework.openUrl(installPage);
  return { installPage };
}
