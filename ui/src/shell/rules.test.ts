import { describe, expect, it } from 'vitest';
import { featureEnabled, promotionDecision, pseudoTrustScore, trustLevel, activityScore } from '../accounts';
import { geoscopeLabel, inGeoscopeWithLocation, matchesGeoscope } from './geoscope';
import { countryCode, flagEmoji, initials, pagerItems, parseUsernameStyle, htmlToPlainText } from './kit/display';
import { sanitizeForumHtml, sanitizeHtml, sanitizeStyledHtml } from './kit/sanitize';
import { isNewerVersion } from './stores/update';
import { compactCount, footerQuery, matchSettings, matchTargets } from './layout/search';
import { breakpointOf } from '../app/layout/navModel';

const DAY = 24 * 3600_000;

describe('tiers and trust', () => {
  it.each([
    [{ tier: 'normal', activity: 30, trust: 39 }, null],
    [{ tier: 'normal', activity: 30, trust: 40 }, 'promote'],
    [{ tier: 'contributor', activity: 0, trust: 50, lastPromotionAt: Date.now() - 3 * DAY }, null],
    [{ tier: 'contributor', activity: 0, trust: 50, lastPromotionAt: Date.now() - 8 * DAY }, 'demote'],
    [{ tier: 'contributor', activity: 0, trust: 50, lastPromotionAt: Date.now() - 8 * DAY, subscriptionActive: true }, null],
    [{ tier: 'official', activity: 0, trust: 0 }, null],
  ] as const)('promotion %j → %s', (input, expected) => {
    expect(promotionDecision({ subscriptionActive: false, lastPromotionAt: null, ...input })).toBe(expected);
  });

  it('scores activity of the last 7 days only', () => {
    const now = Date.now();
    expect(activityScore([{ kind: 'post', createdAt: now }, { kind: 'like', createdAt: now - 7 * DAY }, { kind: 'follow', createdAt: now - DAY }], now)).toBe(12);
  });

  it('names trust levels at their thresholds', () => {
    expect([trustLevel(79), trustLevel(80), trustLevel(19), trustLevel(20)]).toEqual(['confirme', 'pillier', 'new', 'standard']);
  });

  it('lets overrides win over the tier', () => {
    expect(featureEnabled('canMonetizeStream', 'normal', {})).toBe(false);
    expect(featureEnabled('canMonetizeStream', 'normal', { canMonetizeStream: true })).toBe(true);
  });

  it('gives a stable demonstration score between 10 and 90', () => {
    const s = pseudoTrustScore('user-42');
    expect(s).toBe(pseudoTrustScore('user-42'));
    expect(s).toBeGreaterThanOrEqual(10);
    expect(s).toBeLessThanOrEqual(90);
  });
});

describe('geographic scope', () => {
  it('matches places without accents or case', () => {
    expect(matchesGeoscope({ city: 'montreal' }, { kind: 'city', city: 'Montréal', country: null })).toBe(true);
    const france = { kind: 'country' as const, country: 'France', city: null };
    expect(matchesGeoscope({ location: 'Lyon, France' } as never, france)).toBe(false);
    expect(inGeoscopeWithLocation({ location: 'Lyon, France' }, france)).toBe(true);
    expect(geoscopeLabel({ kind: 'world', city: null, country: null })).toBe('Monde entier');
  });
});

describe('display helpers', () => {
  it('builds flags, codes and initials', () => {
    expect(flagEmoji('fr')).toBe('🇫🇷');
    expect(flagEmoji('france')).toBe('🏳️');
    expect(countryCode("Côte d'Ivoire")).toBe('CI');
    expect(countryCode('Atlantide')).toBeNull();
    expect([initials('Neo'), initials('jean claude van'), initials('  ')]).toEqual(['NE', 'JV', '?']);
  });

  it.each([[8, 5, [1, '…', 4, 5, 6, '…', 8]], [7, 4, [1, 2, 3, 4, 5, 6, 7]], [10, 1, [1, 2, '…', 10]]] as const)('pager of %i pages on page %i', (total, page, items) => {
    expect(pagerItems(page, total)).toEqual(items);
  });

  it('parses styled names and drops bad colours', () => {
    expect(parseUsernameStyle('{"v":1,"runs":[{"t":"K","c":"#f00","b":true},{"t":"","c":"#0f0"},{"t":"ai","c":"red"}]}')).toEqual([{ t: 'K', c: '#f00', b: true }, { t: 'ai' }]);
    expect(parseUsernameStyle('{"v":1,"runs":[]}')).toBeNull();
  });

  it('sanitises user HTML by profile', () => {
    const yt = '<iframe src="https://www.youtube-nocookie.com/embed/abc123"></iframe>';
    const evil = '<iframe src="https://evil.example/x"></iframe>';
    expect(sanitizeForumHtml(yt)).toContain('youtube-nocookie.com/embed/abc123');
    expect(sanitizeForumHtml(evil)).not.toContain('iframe');
    expect(sanitizeHtml(yt)).not.toContain('iframe');
    expect(sanitizeStyledHtml('<span style="color: red; position: fixed">x</span>')).toBe('<span style="color: red">x</span>');
    expect(sanitizeHtml('<a href="javascript:alert(1)">x</a><script>alert(1)</script>')).not.toMatch(/javascript|script/);
    expect(sanitizeHtml('<a href="https://qu3nzo.app">x</a>')).toContain('rel="noopener noreferrer nofollow"');
    expect(htmlToPlainText('<p>a&nbsp;&amp;   <b>b</b></p>')).toBe('a & b');
  });
});

describe('small rules', () => {
  it.each([['v1.2.10', '1.2.9', true], ['1.2', '1.2.0', false], ['1.3.a', '1.3.0', false]] as const)('%s newer than %s: %s', (a, b, r) => {
    expect(isNewerVersion(a, b)).toBe(r);
  });

  it('formats search counts, footers and settings matches', () => {
    expect([compactCount(999), compactCount(1500), compactCount(12_345)]).toEqual(['999', '1.5k', '12k']);
    expect(footerQuery('#fps')).toBe('« fps »');
    expect(footerQuery('@kai', (q) => `“${q}”`)).toBe('“kai”');
    expect(matchSettings('RGPD').map((e) => e.label)).toEqual(['Données & RGPD']);
    expect(matchSettings('donnees').map((e) => e.label)).toEqual(['Données & RGPD']);
    expect(matchSettings('gdpr')).toEqual([]);
    // In English the shown names are searched too.
    expect(matchSettings('gdpr', (e) => (e.tab === 'gdpr' ? 'Data & GDPR' : e.label)).map((e) => e.tab)).toEqual(['gdpr']);
    const targets = [
      { id: 'minigames', label: 'Mini-Games', kind: 'scope' as const, french: 'Mini-Games' },
      { id: 'amis', label: 'Friends', kind: 'tab' as const, french: 'Amis' },
    ];
    expect(matchTargets('friend', targets).map((x) => x.id)).toEqual(['amis']);
    expect(matchTargets('AMIS', targets).map((x) => x.id)).toEqual(['amis']);
    expect(matchTargets('mini', targets).map((x) => x.id)).toEqual(['minigames']);
    expect(matchTargets(' ', targets)).toEqual([]);
  });

  it('maps widths to breakpoints', () => {
    expect([breakpointOf(1920), breakpointOf(1280), breakpointOf(800), breakpointOf(500), breakpointOf(300), breakpointOf(undefined)]).toEqual(['xl', 'lg', 'md', 'sm', 'xs', 'lg']);
  });
});

describe('account review banner', () => {
  it('rounds the appeal delay up to whole hours', async () => {
    const { slaHours } = await import('../staff/ReviewBanner');
    expect([slaHours(3601), slaHours(3600), slaHours(0), slaHours(undefined)]).toEqual([2, 1, 0, 0]);
  });
});
