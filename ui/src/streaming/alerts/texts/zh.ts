import type { fr } from './fr';

export const zh: typeof fr = {
  streaming: {
    alerts: {
      menu: {
        title: '提醒',
        overlay: '提醒叠加层已开启',
        simulate: '模拟',
        random: '随机',
        clear: '清空队列（{{n}}）',
        edit: '编辑提醒',
      },
      editor: {
        title: '编辑提醒',
        kinds: '提醒类型',
        titleField: '标题',
        subtitleField: '副标题',
        tokens: '插入：',
        accent: '颜色',
        emoji: '表情',
        emoticon: '表情图',
        sound: '选择声音',
        soundDialog: '选择提醒音（≤ 5 秒）',
        play: '试听',
        noSound: '无声音',
        tooLong: '声音太长',
        tooLongBody: '{{d}} 秒 — 上限为 5 秒。',
        soundFailed: '无法读取声音',
        unreadable: '音频文件无法读取。',
        cost: '首次修改此类型需要 {{cost}} 宝石。',
        free: '已自定义的类型：修改免费。',
        shortTitle: '余额不足',
        short: '余额不足：自定义此提醒需要 {{cost}} 宝石（你有 {{balance}}）。',
        reset: '重置此类型',
      },
      kinds: {
        follow: '新关注',
        sub: '订阅',
        raid: '突袭',
        tip: '社区打赏',
      },
      titles: {
        follow: '{{user}} 关注了！',
        sub: '{{user}} 订阅了！',
        raid: '{{user}} 发起突袭！',
        tip: '{{user}} 送出 {{amount}} 宝石',
      },
      subtitles: {
        follow: '欢迎加入 Qu3nzo 大家庭。',
        subMonths: '累计 {{amount}} 个月',
        subFirst: '第一个月 — 谢谢！',
        raid: '{{amount}} 名观众涌入',
        raidNone: '欢迎大家！',
        tip: '感谢助力！',
      },
    },
  },
};
