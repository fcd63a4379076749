// Rows of the remote-play commands as the back end answers them, for the tests.
export const deviceRow = (o: Record<string, unknown> = {}): Record<string, unknown> => ({
  id: 1, party_id: 3, user_id: 7, user_pseudo: 'bob', device_kind: 'keyboard', device_local_id: 'system', device_label: 'Clavier système',
  status: 'pending', player_slot: null, merged_with: null, updated_at: '2025-01-02T10:11:12Z', ...o,
});
