import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { installBridgeDouble } from '../../../shell/bridge/double';
import { initI18n } from '../../../shell/i18n';
import { useAuthStore } from '../../../shell/stores/auth';
import { useToastStore } from '../../../shell/stores/toast';
import { SECTIONS } from '../sectionMap';
import { useActionLog } from '../stores';
import { AdsSection } from './Ads';
import { AuditSection } from './Audit';
import { InvestigationsSection } from './Investigations';
import { OffersSection } from './Offers';
import { StatsSection } from './Stats';
import { TicketsSection } from './Tickets';

const section = (id: string) => SECTIONS.find((s) => s.id === id)!;
const toasts = () => useToastStore.getState().toasts.map((x) => [x.title, x.description]);

beforeAll(() => {
  initI18n();
});
beforeEach(() => {
  useToastStore.getState().actions.reset();
  useActionLog.getState().actions.clear();
  useAuthStore.setState({ token: 'tok', user: { id: '1', displayName: 'Root', nickname: 'Root' }, status: 'connected' });
});
afterEach(() => {
  cleanup();
  useAuthStore.setState({ token: null, user: null, status: 'idle' });
});

const reportRow = (over: Record<string, unknown>) => ({
  id: '5', contentKind: 'post', contentId: '77', reporterUserId: 2, reporterUsername: 'ana', targetUserId: 3, targetUsername: 'bob',
  category: 'spam', reason: '', status: 'open', createdAt: '2026-01-01T00:00:00Z', gravity: 0, trustPenalty: 0, ...over,
});

describe('tickets section', () => {
  it.each([
    ['gravity 2', '2', 'Résoudre · -10 trust', ['Ticket résolu', 'bob : -10 trust']],
    ['gravity 0', '0', 'Résoudre', ['Ticket résolu', 'Aucune pénalité appliquée']],
  ])('resolves at %s and replaces the row', async (_name, gravity, button, toast) => {
    const bridge = installBridgeDouble()
      .handle('reports_list', () => [reportRow({})])
      .handle('report_resolve', (a) => reportRow({ status: 'resolved', gravity: a!.gravity, trustPenalty: Number(gravity) * 5 }));
    render(<TicketsSection section={section('tickets')} />);
    fireEvent.click(await screen.findByText(/Spam/));
    expect(screen.getByText('(aucun motif fourni)')).toBeTruthy();
    fireEvent.change(screen.getByTestId('admin-report-5-gravity'), { target: { value: gravity } });
    expect(screen.getByTestId('admin-report-5-resolve').textContent).toBe(button);
    fireEvent.click(screen.getByTestId('admin-report-5-resolve'));
    await waitFor(() => expect(toasts()).toEqual([toast]));
    expect(bridge.callsOf('report_resolve')).toEqual([{ token: 'tok', reportId: 5, note: '', gravity: Number(gravity) }]);
    // The open filter no longer holds the resolved report.
    expect(screen.queryByTestId('admin-report-5')).toBeNull();
    expect(useActionLog.getState().entries[0].kind).toBe('report');
  });

  it('puts reports without a target last in the per-user view', async () => {
    installBridgeDouble().handle('reports_list', () => [reportRow({ id: '1', targetUserId: null }), reportRow({ id: '2' }), reportRow({ id: '3' }), reportRow({ id: '4' })]);
    render(<TicketsSection section={section('tickets')} />);
    fireEvent.click(await screen.findByTestId('admin-reports-view'));
    const groups = screen.getAllByTestId(/^admin-report-group-/).map((g) => g.dataset.testid);
    expect(groups).toEqual(['admin-report-group-3', 'admin-report-group-none']);
    expect(screen.getByText(/Récidiviste/)).toBeTruthy();
  });

  it('claims and moves a support ticket with its note', async () => {
    const ticket = { id: '8', reporterId: 4, reporterUsername: 'cid', ticketType: 'bug', subject: 'Bug', body: 'b', status: 'open', assigneeId: null, assigneeUsername: null, createdAt: '', updatedAt: '' };
    const bridge = installBridgeDouble()
      .handle('reports_list', () => [])
      .handle('support_tickets_list', () => [ticket])
      .handle('support_ticket_claim', () => ({ ...ticket, status: 'in_progress', assigneeUsername: 'Root' }))
      .handle('support_ticket_set_status', (a) => ({ ...ticket, status: a!.newStatus, assigneeUsername: 'Root' }));
    render(<TicketsSection section={section('tickets')} />);
    fireEvent.click(screen.getByTestId('admin-tickets-tab-support'));
    fireEvent.click(await screen.findByTestId('admin-ticket-8-claim'));
    expect(await screen.findByText('pris · Root')).toBeTruthy();
    fireEvent.change(screen.getByTestId('admin-ticket-8-status'), { target: { value: 'resolved' } });
    fireEvent.change(screen.getByTestId('admin-ticket-8-note'), { target: { value: ' fixed ' } });
    fireEvent.click(screen.getByTestId('admin-ticket-8-apply'));
    await waitFor(() => expect(screen.getByTestId('admin-ticket-8-state').textContent).toBe('Résolu'));
    expect(bridge.callsOf('support_ticket_set_status')).toEqual([{ token: 'tok', ticketId: 8, newStatus: 'resolved', note: 'fixed' }]);
  });
});

describe('audit section', () => {
  it.each([
    ['actorId', '12a', 'actor_id doit être un entier'],
    ['targetUser', '4.5', 'target_user doit être un entier'],
  ])('refuses a non-integer %s before calling the server', async (name, value, message) => {
    const bridge = installBridgeDouble().handle('admin_audit_log_list', () => []);
    render(<AuditSection section={section('audit')} />);
    expect(await screen.findByText('Aucune entrée correspondante.')).toBeTruthy();
    fireEvent.change(screen.getByTestId(`admin-audit-filter-${name}`), { target: { value } });
    fireEvent.click(screen.getByTestId('admin-audit-filter-apply'));
    expect(screen.getByRole('alert').textContent).toBe(message);
    expect(bridge.callsOf('admin_audit_log_list')).toHaveLength(1);
  });

  it('sends the filters as numbers and lists the rows', async () => {
    const bridge = installBridgeDouble().handle('admin_audit_log_list', (a) => (a!.action ? [{ id: 3, actor_id: 1, actor_pseudo: 'root', target_user: 9, action: 'ban_user', before_value: null, after_value: 'banned', note: null, created_at: 'x' }] : []));
    render(<AuditSection section={section('audit')} />);
    fireEvent.change(screen.getByTestId('admin-audit-filter-action'), { target: { value: 'ban_user' } });
    fireEvent.change(screen.getByTestId('admin-audit-filter-targetUser'), { target: { value: ' 9 ' } });
    fireEvent.click(screen.getByTestId('admin-audit-filter-apply'));
    expect(await screen.findByTestId('admin-audit-row-3')).toBeTruthy();
    expect(bridge.callsOf('admin_audit_log_list').at(-1)).toEqual({ token: 'tok', action: 'ban_user', actorId: null, targetUser: 9, limit: 100 });
  });
});

describe('offers section', () => {
  it('shows the first broken rule and creates a valid offer', async () => {
    const bridge = installBridgeDouble().handle('ad_offer_list_admin', () => []).handle('ad_offer_create', () => 1);
    render(<OffersSection section={section('offers')} />);
    expect(await screen.findByText('Aucune offre dans ce filtre')).toBeTruthy();
    fireEvent.click(screen.getByTestId('admin-offer-new'));
    fireEvent.change(screen.getByTestId('admin-offer-title'), { target: { value: 'Promo' } });
    fireEvent.click(screen.getByTestId('admin-offer-submit'));
    expect(screen.getByTestId('admin-offer-error').textContent).toBe('Le nom de l’annonceur est requis.');
    fireEvent.change(screen.getByTestId('admin-offer-advertiser_name'), { target: { value: 'Acme' } });
    fireEvent.change(screen.getByTestId('admin-offer-category'), { target: { value: 'saas' } });
    fireEvent.change(screen.getByTestId('admin-offer-rate_view'), { target: { value: '0,02' } });
    fireEvent.change(screen.getByTestId('admin-offer-starts_at'), { target: { value: '2026-03-01T10:00' } });
    fireEvent.change(screen.getByTestId('admin-offer-ends_at'), { target: { value: '2026-03-02T10:00' } });
    fireEvent.click(screen.getByTestId('admin-offer-submit'));
    await waitFor(() => expect(bridge.callsOf('ad_offer_create')).toHaveLength(1));
    expect(bridge.callsOf('ad_offer_create')[0]).toMatchObject({ input: { title: 'Promo', rate_view_cents: 2, rate_pass_cents: 0, share_pct: 30 } });
  });
});

describe('investigations section', () => {
  it('opens a dossier by id without a name search', async () => {
    const bridge = installBridgeDouble()
      .handle('admin_violations_list', () => [])
      .handle('admin_user_dossier', (a) => ({
        user_id: a!.userId, pseudo: 'bob', email: null, tier: 'normal', joined_at: '2026-01-01T00:00:00Z', last_login_at: null, bio: null,
        violations: [], admin_actions: [], reports: [], groups: [], recent_posts: [], totals: { violations: 0, admin_actions: 0, reports: 0, posts: 3, comments: 0, groups: 0 },
      }));
    render(<InvestigationsSection section={section('investigations')} />);
    expect(await screen.findByText('Aucune violation détectée sur la fenêtre choisie. Rien à modérer.')).toBeTruthy();
    fireEvent.click(screen.getByTestId('admin-inv-tab-dossier'));
    fireEvent.change(screen.getByTestId('admin-dossier-id'), { target: { value: ' 42 ' } });
    fireEvent.click(screen.getByTestId('admin-dossier-open'));
    expect(await screen.findByTestId('admin-dossier')).toBeTruthy();
    expect(screen.getByText('Inscrit 2026-01-01T00:00:00Z · Dernière session jamais')).toBeTruthy();
    expect(screen.getByText('Aucune violation. Propre.')).toBeTruthy();
    expect(bridge.callsOf('admin_user_dossier')).toEqual([{ token: 'tok', userId: 42 }]);
    expect(bridge.callsOf('admin_investigations_user_search')).toEqual([]);
  });

  it('scans a queued medium and shows the verdict', async () => {
    const item = { id: 11, media_url: 'https://m.test/a.png', media_type: 'image', source_type: 'post', source_ref: '5', user_id: 3, user_pseudo: 'bob', scan_status: 'pending', scan_provider: null, decision: null, note: null, original_deleted: false, created_at: '' };
    installBridgeDouble()
      .handle('admin_violations_list', () => [])
      .handle('admin_media_totals', () => ({ pending: 1, flagged: 0, clean: 0, skipped: 0, total: 1 }))
      .handle('admin_media_review_list', () => [item])
      .handle('admin_media_scan_url', () => ({ provider: 'sha256+nsfw-stub', status: 'not_scanned', categories: [], note: 'sha256=…' }));
    render(<InvestigationsSection section={section('investigations')} />);
    fireEvent.click(screen.getByTestId('admin-inv-tab-media'));
    fireEvent.click(await screen.findByTestId('admin-media-11-scan'));
    expect((await screen.findByTestId('admin-media-message')).textContent).toBe('Scan : not_scanned');
  });
});

describe('tickets section errors', () => {
  it('shows a refused report list in place', async () => {
    installBridgeDouble().fail('reports_list', 'Accès refusé : modérer le contenu nécessite un rôle staff.');
    render(<TicketsSection section={section('tickets')} />);
    expect((await screen.findByRole('alert')).textContent).toBe('Accès refusé : modérer le contenu nécessite un rôle staff.');
  });
});

describe('advertisers section', () => {
  it('lists the advertisers waiting for review, as stored, and approves one', async () => {
    const row = { id: 4, owner_user_id: 9, company_name: 'Acme SAS', contact_email: 'ads@acme.test', siret: null, sector: 'Gaming', kyc_status: 'submitted', status: 'pending_review', reviewed_by: null, reviewed_at: null, review_notes: null, created_at: '' };
    const bridge = installBridgeDouble()
      .handle('ad_advertiser_list', () => [row])
      .handle('ad_category_catalog', () => ({ allowed: [], blocked: [] }))
      .handle('ad_advertiser_review', () => null);
    render(<AdsSection section={section('ads')} />);
    fireEvent.click(await screen.findByTestId('admin-advertiser-4-approve'));
    await waitFor(() => expect(bridge.callsOf('ad_advertiser_review')).toHaveLength(1));
    expect(bridge.callsOf('ad_advertiser_list')[0]?.status).toBe('pending_review');
    expect(screen.getByTestId('admin-advertiser-4').textContent).toContain('En attente');
  });
});

describe('stats section', () => {
  const breakdown = { since_hours: 24, total_events: 3, unique_users: 1, by_page: [], by_feature: [], by_tier: [], by_page_feature: [], timeline: [], timeline_grain: 'hour' };
  it("opens a user's journey, asked by his numeric id", async () => {
    const bridge = installBridgeDouble()
      .handle('activity_breakdown', () => breakdown)
      .handle('activity_users', () => [{ user_id: 4, pseudo: 'ana', tier: null, events: 3, pages: 1, last_seen: '2026-12-29 08:00' }])
      .handle('activity_user_detail', (a) => {
        // The back end reads the id as a number and refuses a text.
        if (typeof a?.targetUserId !== 'number') throw new Error('invalid type: string, expected i32');
        return { user_id: 4, pseudo: 'ana', since_hours: 168, total_events: 3, by_page: [], by_feature: [], recent: [{ page: 'app:feed', feature: null, at: '2026-12-29 08:00' }] };
      });
    render(<StatsSection section={section('stats')} />);
    fireEvent.click(await screen.findByText('Parcours utilisateurs'));
    fireEvent.click(await screen.findByText('ana'));
    await waitFor(() => expect(screen.getByText('2026-12-29 08:00 · app:feed')).toBeTruthy());
    expect(bridge.callsOf('activity_user_detail')).toEqual([{ token: 'tok', targetUserId: 4, sinceHours: 168 }]);
    expect(screen.queryByText('Vue nominative réservée à la modération.')).toBeNull();
  });
});
