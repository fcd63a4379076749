export const en = {
  adminDisplay: {
    desktopOnly: 'Desktop only',
    current: 'Current window: {{width}} × {{height}}',
    reset: 'Reset',
    applied: 'Resolution applied',
    failed: 'Could not resize',
    restored: 'Default size restored',
    groups: { mobiles: 'Phones', tablets: 'Tablets', desktops: 'Computers' },
  },
};
