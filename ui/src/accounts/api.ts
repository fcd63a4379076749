// Commands of the accounts area: tier, staff role, privacy and the account
// changes of the signed-in user.
import type { AccountsCommand } from '../generated/accounts';
import { withFieldErrors } from '../shell/auth/fieldErrors';
import { commandsOf } from '../shell/bridge/calls';

const accounts = commandsOf<AccountsCommand>();

export const accountsApi = {
  /** [tier, trust score] as the back end holds them. */
  tier: () => accounts.withToken<[unknown, unknown]>('me_tier'),
  staffRole: () => accounts.withToken<unknown>('me_staff_role'),
  trust: () => accounts.withToken<Record<string, unknown>>('me_trust'),
  privacy: () => accounts.withToken<Record<string, unknown>>('privacy_get'),
  privacyUpdate: (data: Record<string, unknown>) => accounts.withToken('privacy_update', { data }),
  changePassword: (currentPassword: string, newPassword: string) =>
    withFieldErrors(accounts.withToken('auth_change_password', { currentPassword, newPassword })),
  changeEmail: (currentPassword: string, newEmail: string) => withFieldErrors(accounts.withToken('auth_change_email', { currentPassword, newEmail })),
};
