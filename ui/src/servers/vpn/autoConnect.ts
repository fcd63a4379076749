// The tunnel that follows a squad's voice session: joining a party's voice
// channel starts it when the user asked for it in "Zader EDA".
import { showToast } from '../../shell/toasts';
import { tr } from '../../shell/i18n/tr';
import { useVpnStore } from './store';

export async function connectVpnForVoice(): Promise<void> {
  const outcome = await useVpnStore.getState().actions.connectForVoice();
  const after = useVpnStore.getState();
  if (outcome === 'connected') {
    const label = after.presets.find((p) => p.id === after.activePresetId)?.label ?? '';
    showToast({ variant: 'success', title: tr('squadVpn.connected', 'VPN connecté'), description: tr('squadVpn.tunnelOf', 'Tunnel : {{label}}', { label }) });
  } else if (outcome === 'failed') {
    showToast({ variant: 'danger', title: tr('squadVpn.tunnelFailed', 'Échec tunnel VPN'), description: after.error, userError: true });
  }
}
