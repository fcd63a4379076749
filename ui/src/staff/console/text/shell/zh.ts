export const zh = {
  adminShell: {
    title: '管理后台',
    restricted: '访问受限',
    subtitle: '访问受限 · 仅限 Qu3nzo 工作人员',
    subtitleMobile: '仅限工作人员',
    deniedTitle: '需要 Qu3nzo 工作人员权限',
    deniedBody: '管理后台仅供 Qu3nzo 工作人员使用（审核、管理员、超级管理员、所有者）。',
    menuFooter: '阶段 16 · {{count}} 个版块',
    menuLabel: '控制台版块',
    env: {
      toPreprod: '环境：prod → Preprod',
      toProd: '环境：preprod → Prod',
      confirmPreprod: '打开 PREPROD 窗口？生产环境窗口会同时保持打开。',
      confirmProd: '打开 PROD 窗口？预发布环境窗口会同时保持打开。',
      launched: '{{env}} 窗口已启动',
      failed: '无法启动 {{env}}',
    },
    log: {
      button: '审计日志',
      title: '本地操作',
      clear: '清空',
      confirmClear: '清除 {{count}} 条审计记录？',
      empty: '没有记录的操作 — 触发某个版块的辅助功能来测试。',
      target: '目标：{{target}}',
      close: '关闭',
    },
    placeholder: {
      title: '版块准备中',
      body: '实际界面将在第 {{step}} 步加入（v13 计划）。此外壳已准备好容纳各组件。',
      testAction: '记录一条测试操作',
      testSummary: '测试 {{label}} · 通用操作',
    },
    sec: {
      users: {
        label: '用户',
        short: '用户',
        description: '账户、等级、工作人员角色、信任、封禁和处罚。',
      },
      groups: {
        label: '群组与协会',
        short: '群组',
        description: '群组、可见性、所有权和官方认证申请。',
      },
      content: {
        label: '内容审核',
        short: '内容',
        description: '发布前队列、举报、申诉和处罚。',
      },
      banishments: {
        label: '封禁',
        short: '封禁',
        description: '按玩家列出的所有封禁：频道、群组、账户。',
      },
      tickets: {
        label: '工单',
        short: '工单',
        description: '真实举报和支持工单。',
      },
      streams: {
        label: '直播审核',
        short: '直播',
        description: '直播、全局聊天和突袭拦截。',
      },
      health: {
        label: '系统健康',
        short: '健康',
        description: '实时指标、存储、功能开关、广播和环境。',
      },
      backups: {
        label: '备份与日志',
        short: '备份',
        description: '快照、日志和审计记录导出。',
      },
      policy: {
        label: '审核政策',
        short: '政策',
        description: '内容类别、模拟器和违禁词。',
      },
      antiabuse: {
        label: '反滥用',
        short: '反机器人',
        description: '影子封禁账户、女巫攻击团伙和机器人评分。',
      },
      ads: {
        label: '广告主',
        short: '广告',
        description: '广告主审核和类别目录。',
      },
      offers: {
        label: '广告推广',
        short: '推广',
        description: '向主播提供的推广。',
      },
      audit: {
        label: '审计日志（实时）',
        short: '审计',
        description: '服务器上工作人员操作的审计记录。',
      },
      stats: {
        label: '统计',
        short: '统计',
        description: '活跃度、趋势和用户路径。',
      },
      financing: {
        label: '财务',
        short: '财务',
        description: '广告收入、提现和订阅。',
      },
      minigames: {
        label: '小游戏',
        short: '游戏',
        description: '小游戏的对局、玩家和分数。',
      },
      investigations: {
        label: '调查',
        short: '调查',
        description: '违规、案卷、追溯扫描和媒体审核。',
      },
      media: {
        label: '媒体存储',
        short: '媒体',
        description: '已发布的媒体和每位用户的存储。',
      },
      bugs: {
        label: '错误报告',
        short: '错误',
        description: '自动捕获的错误。',
      },
      display: {
        label: '显示',
        short: '显示',
        description: '预设窗口尺寸，用于检查页面布局。',
      },
    },
  },
};
