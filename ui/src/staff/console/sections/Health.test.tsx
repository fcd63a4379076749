import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { installBridgeDouble, type BridgeDouble } from '../../../shell/bridge/double';
import { initI18n } from '../../../shell/i18n';
import { useAuthStore } from '../../../shell/stores/auth';
import { useEnvStore } from '../../../shell/stores/env';
import { useToastStore } from '../../../shell/stores/toast';
import { useHealthStore } from '../health';
import { SECTIONS } from '../sectionMap';
import { HEALTH_EVERY_MS, HealthSection, METRICS_EVERY_MS } from './Health';

const section = SECTIONS.find((s) => s.id === 'health')!;
const metrics = { users_online: 1234, users_total: 56789, posts_total: 10, groups_total: 3, streams_live: 0, dau: 5, wau: 6, mau: 7 };
const storage = (use_percent: number) => ({ mount: '/srv', total_bytes: 100 * 1024 ** 3, used_bytes: 80 * 1024 ** 3, avail_bytes: 20 * 1024 ** 3, use_percent, media_bytes: -1, db_bytes: 1536 });
let bridge: BridgeDouble;

beforeAll(() => {
  initI18n();
});
beforeEach(() => {
  localStorage.clear();
  useToastStore.getState().actions.reset();
  useHealthStore.setState({ flags: [], broadcasts: [], seeded: false });
  useEnvStore.setState({ env: 'prod', hydrated: true });
  useAuthStore.setState({ token: 'tok', user: { id: '7', displayName: 'Zed', nickname: 'Zed' }, status: 'connected' });
  bridge = installBridgeDouble()
    .handle('admin_metrics_snapshot', () => metrics)
    .handle('admin_server_storage', () => storage(42))
    .handle('admin_system_health', () => ({ db_latency_ms: 4, db_pool_connections: 3, db_pool_idle: 2, users_online: 1234, posts_total: 10 }))
    .handle('admin_schema_diff', () => ({ current_env: 'prod', prod_schema: 'Quenzo', preprod_schema: 'Quenzo_pp', prod_tables: 2, preprod_tables: 2, table_diffs: [], column_diffs: [], in_sync: true }));
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.restoreAllMocks();
  useAuthStore.setState({ token: null, user: null, status: 'idle' });
});

describe('health section', () => {
  it('shows the figures in French grouping and the disk in its units', async () => {
    render(<HealthSection section={section} />);
    await waitFor(() => expect(screen.getByTestId('admin-health-users_total').textContent).toContain(new Intl.NumberFormat('fr-FR').format(56789)));
    const disk = screen.getByTestId('admin-health-storage');
    await waitFor(() => expect(disk.textContent).toContain('Montage /srv'));
    expect(disk.textContent).toContain('Utilisé 80,0 Go');
    expect(disk.textContent).toContain('Médias —');
    expect(disk.textContent).toContain('Base de données 1,5 Ko');
  });

  it.each([
    [42, '42%', 'qzn-admin-bar-ok'],
    [80, '80%', 'qzn-admin-bar-warning'],
    [140, '100%', 'qzn-admin-bar-danger'],
  ])('a disk at %i %% draws a %s bar (%s)', async (pct, width, tone) => {
    bridge.handle('admin_server_storage', () => storage(pct));
    render(<HealthSection section={section} />);
    const bar = await screen.findByRole('progressbar');
    expect((bar.firstChild as HTMLElement).style.width).toBe(width);
    expect(bar.className).toContain(tone);
  });

  it('polls every 15 s and 3 s while shown, and stops both timers when left', async () => {
    vi.useFakeTimers();
    const view = render(<HealthSection section={section} />);
    await act(async () => {
      await vi.advanceTimersByTimeAsync(0);
    });
    expect(bridge.callsOf('admin_metrics_snapshot')).toHaveLength(1);
    expect(bridge.callsOf('admin_system_health')).toHaveLength(1);
    await act(async () => {
      await vi.advanceTimersByTimeAsync(METRICS_EVERY_MS);
    });
    expect(bridge.callsOf('admin_metrics_snapshot')).toHaveLength(2);
    expect(bridge.callsOf('admin_system_health')).toHaveLength(1 + METRICS_EVERY_MS / HEALTH_EVERY_MS);
    view.unmount();
    const before = bridge.calls.length;
    await act(async () => {
      await vi.advanceTimersByTimeAsync(60_000);
    });
    expect(bridge.calls.length).toBe(before);
  });

  it('shows a metrics error in place', async () => {
    bridge.fail('admin_metrics_snapshot', 'Accès refusé : staff Qu3nzo requis.');
    render(<HealthSection section={section} />);
    expect(await screen.findByText('Accès refusé : staff Qu3nzo requis.')).toBeTruthy();
  });

  it('opens the flag and broadcast tabs empty in production', async () => {
    render(<HealthSection section={section} />);
    fireEvent.click(screen.getByRole('tab', { name: /Feature flags/ }));
    expect(screen.getByText('Aucun flag')).toBeTruthy();
    fireEvent.click(screen.getByRole('tab', { name: /Broadcasts/ }));
    expect(screen.getByText('Aucun broadcast')).toBeTruthy();
    expect(screen.getByTestId('admin-health-totals').textContent).toContain('0/0 flags actifs');
  });

  it('compares the schemas and lists the differences', async () => {
    bridge.handle('admin_schema_diff', () => ({
      current_env: 'prod', prod_schema: 'Quenzo', preprod_schema: 'Quenzo_pp', prod_tables: 3, preprod_tables: 2, in_sync: false,
      table_diffs: [{ kind: 'missing_in_preprod', table: 'media_review_queue' }],
      column_diffs: [{ kind: 'type_mismatch', table: 'users', column: 'tier', prod_type: "enum('a','b')", preprod_type: 'varchar(16)' }],
    }));
    render(<HealthSection section={section} />);
    fireEvent.click(screen.getByRole('tab', { name: /Environnement/ }));
    expect(await screen.findByText("1 divergence de table, 1 de colonne. La preprod n'est pas à jour.")).toBeTruthy();
    expect(screen.getByText('Tables (1)')).toBeTruthy();
    expect(screen.getByText(/media_review_queue · manquant en preprod/)).toBeTruthy();
    expect(screen.getByText("prod: enum('a','b') · preprod: varchar(16)")).toBeTruthy();
  });
});
