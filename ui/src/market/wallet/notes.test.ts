// What a wallet history row says under its kind: the server ledger's reason
// words are never shown as such; known ones read as their label in the
// interface's language, an unknown one as a generic label; notes typed by
// the user stay as typed.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { i18next, initI18n } from '../../shell/i18n';
import { txNoteText, type WalletTx } from './store';

const row = (id: string, note: string | null, kind: WalletTx['kind'] = 'starter'): WalletTx => ({ id, kind, amount: 5, ts: 0, counterparty: null, note });

beforeAll(() => {
  initI18n();
});
afterAll(() => i18next.changeLanguage('fr'));

describe('wallet history notes', () => {
  it.each([
    ['fr', row('db-1', 'daily_grant', 'daily'), 'Gems quotidiens'],
    ['en', row('db-1', 'daily_grant', 'daily'), 'Daily gems'],
    ['ja', row('db-2', 'channel_sub', 'spend'), 'チャンネルのサブスク'],
    ['en', row('db-3', 'tip_out_stream', 'tip_out'), 'Tip sent'],
    ['en', row('db-4', 'award_in'), 'Award received'],
    ['fr', row('db-5', 'quest_reward_v2'), 'Autre mouvement de gems'],
    ['ru', row('db-5', 'quest_reward_v2'), 'Другое движение гемов'],
    ['fr', row('tx-1', 'Bonus de bienvenue'), 'Bonus de bienvenue'],
    ['en', row('tx-1', 'Bonus de bienvenue'), 'Welcome bonus'],
    ['en', row('tx-2', 'Remboursement tx tx-9', 'refund'), 'Refund of tx tx-9'],
    ['en', row('tx-3', 'alert:tip', 'spend'), 'Alert customisation'],
    ['en', row('tx-4', 'gg wp'), 'gg wp'],
    ['en', row('db-6', null), null],
  ] as const)('in %s: %j reads %s', async (lang, tx, shown) => {
    await i18next.changeLanguage(lang);
    expect(txNoteText(tx)).toBe(shown);
  });

  it('never shows a ledger word with an underscore in any language', async () => {
    for (const lang of ['fr', 'en', 'es', 'de', 'it', 'pt', 'ar', 'ja', 'zh', 'ko', 'ru']) {
      await i18next.changeLanguage(lang);
      for (const reason of ['daily_grant', 'daily_bonus', 'duel_win', 'duel_loss', 'award_out', 'mystery_reason']) {
        expect(txNoteText(row('db-9', reason))).not.toMatch(/_/);
      }
    }
  });
});
