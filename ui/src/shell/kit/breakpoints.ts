// Width classes of the window, shared by the layout and the kit.
export type Breakpoint = 'xs' | 'sm' | 'md' | 'lg' | 'xl';
export function breakpointOf(width: number | undefined): Breakpoint {
  const w = width ?? 1280;
  if (w >= 1920) return 'xl';
  if (w >= 1280) return 'lg';
  if (w >= 768) return 'md';
  if (w >= 480) return 'sm';
  return 'xs';
}
