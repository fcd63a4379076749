export const en = {
  groupMatchmaking: {
    title: 'Group matchmaking',
    total: 'Total matches',
    live: 'In progress',
    ended: 'Ended',
    disputed: 'Disputed',
    recent: 'Latest matches',
    loading: 'Loading…',
    failed: 'Match history unavailable',
    noSession: 'Session expired, sign in again.',
  },
};
