import type { fr } from './fr';

export const zh: typeof fr = {
  partyRemote: {
    kind: { gamepad: '手柄', keyboard: '键盘', mouse: '鼠标' },
    systemKeyboard: '系统键盘', systemMouse: '系统鼠标', user: '用户 {{id}}', userNumber: '用户 #{{id}}', save: '保存',
    hostOnly: '驱动、总开关和注入状态都属于房主的电脑：只有房主能看到。',
    devices: {
      allowedToast: '已允许', blockedToast: '已阻止', refused: '操作被拒绝', slotRefused: '位置被拒绝', mergeRefused: '合并被拒绝', title: '设备与位置',
      none: '暂时没有设备登记：访客打开对局时会登记自己的键盘、鼠标和手柄。',
      allowed: '已允许', blocked: '已阻止', pending: '等待中', slotOf: '{{name}} 的位置', allowFirst: '请先允许该设备', mergeOf: '{{name}} 的合并',
      mergeHint: '共享另一位玩家的位置', solo: '单独', block: '阻止', reallow: '重新允许', allow: '允许',
    },
    driver: {
      installed: 'ViGEmBus 已安装', installFailed: '自动安装失败', tryManual: '请用下方按钮手动下载。', title: '虚拟手柄驱动',
      checking: '正在检查驱动…', ready: 'ViGEmBus 已就绪 — 访客的手柄会作为虚拟 Xbox 360 手柄注入。',
      missing: '缺少 ViGEmBus：无法注入访客的手柄（键盘和鼠标可用）。', install: '自动安装（winget）',
      manual: '手动下载', recheck: '重新检查',
    },
    kill: {
      cut: '已切断访客输入', restored: '已恢复访客输入', toggleRefused: '切换被拒绝', shortcutSaved: '快捷键已保存', shortcutOff: '快捷键已关闭',
      shortcutRefused: '快捷键被拒绝', title: '全局总开关', unknown: '状态未知', active: '已启用（输入已切断）', inactive: '未启用', restore: '恢复', cutButton: '切断',
      shortcut: '系统快捷键', shortcutExample: '例如：CommandOrControl+Shift+K', shortcutHint: '即使游戏处于焦点，快捷键也有效；留空则移除。',
    },
    live: {
      title: '实时事件', none: '暂未收到任何输入。', buttons: '按钮', axes: '轴', keys: '按键', mouse: '鼠标',
      events_one: '{{count}} 个事件', events_other: '{{count}} 个事件', from: ' · 来自 {{name}}',
    },
    health: {
      relaunchCancelled: '已取消以管理员身份重启', title: '注入状态', injected: '已注入：<n>{{n}}</n>', errors: '错误：<n>{{n}}</n>', lastError: '最近的错误：{{error}}',
      dropped: '收到了输入但没有注入：请允许访客的设备并为其分配位置（P1 至 P8）。',
      elevation: '输入已发出，但只要 Qu3nzo 不是以管理员身份运行，系统就会忽略发往以管理员身份运行的游戏的输入。', relaunch: '以管理员身份重启',
    },
    audit: { title: '审计日志（保留 24 小时）', refresh: '刷新', none: '最近 24 小时没有记录任何操作。' },
    capture: {
      notAllowed: '请让房主允许你的键盘/鼠标以便互动。', slots: '键盘 {{keyboard}} · 鼠标 {{mouse}}', click: '点击以捕获你的键盘/鼠标',
      captured: '已捕获输入', escape: '{{slots}} · 按 Esc 退出', release: '按 Esc 释放', joinVoice: '加入语音以将你的输入发送给房主。',
      lockRefused: '浏览器拒绝锁定指针。',
    },
  },
};
