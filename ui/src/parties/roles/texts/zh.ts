import type { fr } from './fr';

export const zh: typeof fr = {
  partyPerms: {
    defaultRole: { owner: '所有者', admin: '管理员', moderator: '版主', member: '成员' },
    bit: {
      admin: { label: '管理员', help: '覆盖所有权限' }, manageRoles: { label: '管理角色', help: '创建 / 修改 / 分配角色' },
      manageChannels: { label: '管理频道', help: '创建 / 重命名 / 删除频道' }, manageServer: { label: '管理服务器', help: '修改专用频道的 RCON 配置' },
      console: { label: '查看控制台', help: '打开实时 RCON 控制台（读取/命令）' }, kick: { label: '踢出', help: '将成员踢出对局' },
      write: { label: '发言', help: '在文字频道中发送消息' }, speak: { label: '说话', help: '在语音频道中说话' },
    },
    cap: { can_view: '查看', can_send: '发言', can_voice: '语音', can_stream: '直播' },
    rank: { admin: '管理员', mod: '版主', member: '成员', custom: '自定义', title: 'Qu3nzo 等级（对局成员）' },
    cell: '{{perm}} — {{role}}', updateRefused: '更新被拒绝', role: '角色', restricted: '受限', hostKeepsAdmin: '房主必须保留管理员权限', title: '权限 — #{{name}}',
    hint: '默认 = 所有人。为某项能力勾选一个或多个角色 → 只有拥有这些角色的人才能使用。所有者、管理员和“管理频道”始终可以通过。',
    noRoles: '没有角色。请在“角色”标签页中创建角色以限制访问。',
  },
};
