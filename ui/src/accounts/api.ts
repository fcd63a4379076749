// Commands of the accounts area: tier, staff role and the account changes of
// the signed-in user, two-factor sign-in, personal data, linked game accounts
// and verification requests. The privacy choices are read and saved by the
// shell's settings store (shell/api.ts).
import { ACCOUNTS_REPLY_DECODERS, type AccountsCommandTypes, type SocialLinkRow } from '../generated/accounts.records';
import { GROUPS_REPLY_DECODERS, type GroupsCommandTypes } from '../generated/groups.records';
import { PARTIES_REPLY_DECODERS, type InstalledGameGroup, type PartiesCommandTypes } from '../generated/parties.records';
import { withFieldErrors } from '../shell/auth/fieldErrors';
import { typedCommandsOf } from '../shell/bridge/calls';

export type { Infraction, TrustView, TwoFactorOffer, TwoFactorStatus, VerificationRequest } from '../generated/accounts.records';

const typed = typedCommandsOf<AccountsCommandTypes>(ACCOUNTS_REPLY_DECODERS);
const groupsTyped = typedCommandsOf<GroupsCommandTypes>(GROUPS_REPLY_DECODERS);
const partiesTyped = typedCommandsOf<PartiesCommandTypes>(PARTIES_REPLY_DECODERS);

export const accountsApi = {
  /** [tier, trust score] as the back end holds them. */
  tier: () => typed.withToken('me_tier'),
  staffRole: () => typed.withToken('me_staff_role'),
  trust: () => typed.withToken('me_trust'),
  changePassword: (currentPassword: string, newPassword: string) =>
    withFieldErrors(typed.withToken('auth_change_password', { currentPassword, newPassword })),
  changeEmail: (currentPassword: string, newEmail: string) => withFieldErrors(typed.withToken('auth_change_email', { currentPassword, newEmail })),
};

export const twoFactorApi = {
  status: () => typed.withToken('auth_2fa_status'),
  generateSecret: (account: string) => typed.call('auth_2fa_generate_secret', { account }),
  enroll: (secretBase32: string, code: string) => typed.withToken('auth_2fa_enroll', { secretBase32, code }),
  setLoginRequired: (enabled: boolean) => typed.withToken('auth_2fa_set_login_required', { enabled }),
  setRecoveryEnabled: (enabled: boolean) => typed.withToken('auth_2fa_set_recovery_enabled', { enabled }),
  disable: () => typed.withToken('auth_2fa_disable_account'),
};

export const gdprApi = {
  exportData: () => typed.withToken('gdpr_export_user_data'),
  deleteAccount: (confirmPassword: string) => typed.withToken('gdpr_delete_account', { confirmPassword }),
};

/** A verified link to an outside game account. */
export type SocialLink = SocialLinkRow;

export const socialLinksApi = {
  list: () => typed.withToken('social_links_list'),
  unlink: (provider: string) => typed.withToken('social_links_unlink', { provider }),
  oauthStart: (provider: string) => typed.call('social_links_oauth_start', { provider }),
  /** Runs until the sign-in in the browser comes back (or times out). */
  steamLogin: () => typed.withToken('steam_openid_login'),
};

export const verificationApi = {
  submit: (reason: string, socialLink: string, category: string) => typed.withToken('verification_submit', { reason, socialLink, category }),
  myLatest: () => typed.withToken('verification_my_latest'),
  cancelMine: (id: number) => typed.withToken('verification_cancel_mine', { id }),
  listAdmin: (onlyPending = false, limit = 200) => typed.withToken('verification_list_admin', { onlyPending, limit }),
  pendingCount: () => typed.withToken('verification_pending_count'),
  approve: (id: number) => typed.withToken('verification_approve', { id }),
  reject: (id: number, rejectionReason: string) => typed.withToken('verification_reject', { id, rejectionReason }),
};

/** An official group suggested for one of the games recorded for the user. */
export type GameGroupMatch = InstalledGameGroup;

export const gameGroupsApi = {
  /** The suggestions; a failure reads as none (the block stays empty). */
  suggestions: () => partiesTyped.withToken('groups_match_installed_games').catch((): GameGroupMatch[] => []),
  join: (groupId: string) => groupsTyped.withToken('group_join_by_id', { groupId }),
};
