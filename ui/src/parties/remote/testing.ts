// Rows of the remote-play commands as the back end answers them, for the tests.
import type { ShareDevice } from '../../generated/servers.records';

export const deviceRow = (o: Partial<ShareDevice> = {}): ShareDevice => ({
  id: 1, party_id: 3, user_id: 7, user_pseudo: 'bob', device_kind: 'keyboard', device_local_id: 'system', device_label: 'Clavier système',
  status: 'pending', player_slot: null, merged_with: null, updated_at: '2025-01-02T10:11:12Z', ...o,
});
