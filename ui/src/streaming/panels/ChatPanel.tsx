// "Chat live": the stream's chat as the streamer reads it, with the
// moderation filters (Mod), channel points (Points) and local
// subscriptions (Subs).
import { useEffect, useLayoutEffect, useMemo, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { EyeOff, Volume2, VolumeX, X } from 'lucide-react';
import { StyledUserName } from '../../shell/kit';
import { showToast } from '../../shell/toasts';
import { isBadgeImage, useSubBadge } from './badges';
import { OWN_PLATFORM, nameColour, systemMessage, useStreamChatStore, type ChatMessage } from './chatStore';
import { sendStudioChat, studioChatStreamId } from './chatSession';
import { COMMAND_HELP, runChatCommand } from './commands';
import { emoteParts, useEmotesStore } from './emotes';
import { POINTS_PER_TICK, usePointsStore, walletOf } from './points';
import { SUB_TIERS, useSubsStore } from './subs';
import { usePanelsUiStore } from './ui';
import { useCostreamStore } from './costream';
import { formatDate, formatTime } from '../../shell/i18n/time';

export const SEND_MAX = 500;
type Tab = 'chat' | 'mod' | 'points' | 'subs';

function Content({ text }: { text: string }) {
  const emotes = useEmotesStore((s) => s.emotes);
  return (
    <>
      {emoteParts(text, emotes).map((p, i) =>
        p.kind === 'text' ? <span key={i}>{p.text}</span> : p.emote.imageUrl ? <img key={i} className="qzn-chat-emote" src={p.emote.imageUrl} alt={p.text} title={p.text} /> : <span key={i} title={p.text}>{p.emote.emoji}</span>,
      )}
    </>
  );
}

function SubBadge({ months, subscriber }: { months?: number; subscriber: boolean }) {
  const badge = useSubBadge(months);
  if (badge) return isBadgeImage(badge.emoji) ? <img className="qzn-chat-badge" src={badge.emoji} alt={badge.label} title={badge.label} /> : <span title={badge.label}>{badge.emoji}</span>;
  return subscriber ? <span aria-hidden>⭐</span> : null;
}

export function ChatLine({ m, compact = false }: { m: ChatMessage; compact?: boolean }) {
  const { t } = useTranslation();
  const muted = useStreamChatStore((s) => s.mutedUsers.includes(m.user.toLowerCase()));
  const a = useStreamChatStore((s) => s.actions);
  return (
    <li className="qzn-chat-line" data-testid="studio-chat-line" data-hidden={m.hiddenReason} data-id={m.id}>
      {m.isBroadcaster && <span title={t('streamPanels.chat.broadcaster', 'Streamer')}>📺</span>}
      {m.isMod && <span title={t('streamPanels.chat.moderator', 'Modérateur')}>🛡️</span>}
      <SubBadge months={m.subMonths} subscriber={m.isSubscriber} />
      {m.streamerName && <span className="qzn-chat-tag"><bdi>@{m.streamerName}</bdi></span>}
      <StyledUserName username={m.displayName} style={m.usernameStyle} fallbackColor={m.color ?? (m.displayName ? nameColour(m.displayName) : '#9ca3af')} className="qzn-chat-name" />
      <span className="qzn-chat-text">
        <Content text={m.content} />
      </span>
      {m.hiddenReason && <em className="qzn-chat-reason">{t(`streamPanels.chat.hidden.${m.hiddenReason}`, m.hiddenReason)}</em>}
      {!compact && !m.isBroadcaster && m.user !== 'qu3nzo' && (
        <span className="qzn-chat-actions">
          <button type="button" className="qzn-studio-icon" title={muted ? t('streamPanels.chat.unmute', 'Démuter') : t('streamPanels.chat.mute', 'Muter')} onClick={() => (muted ? a.unmute(m.user) : a.mute(m.user))}>
            {muted ? <Volume2 size={12} /> : <VolumeX size={12} />}
          </button>
          {!m.hidden && (
            <button type="button" className="qzn-studio-icon" title={t('streamPanels.chat.hide', 'Masquer')} onClick={() => a.hide(m.id)}>
              <EyeOff size={12} />
            </button>
          )}
        </span>
      )}
    </li>
  );
}

function ChatTab() {
  const { t } = useTranslation();
  const messages = useStreamChatStore((s) => s.messages);
  const status = useStreamChatStore((s) => s.platforms[OWN_PLATFORM].status);
  const mode = useStreamChatStore((s) => s.coChatMode);
  const a = useStreamChatStore((s) => s.actions);
  const participants = useCostreamStore((s) => s.participants);
  const joined = useMemo(() => participants.filter((p) => p.status === 'joined'), [participants]);
  const [shown, setShown] = useState<string | null>(null);
  const [draft, setDraft] = useState('');
  const list = useRef<HTMLUListElement>(null);
  const nearEnd = useRef(true);
  const multi = joined.length > 1;
  const visible = multi && mode === 'separate' && shown ? messages.filter((m) => (m.streamerName ?? '') === shown) : messages;
  useLayoutEffect(() => {
    const el = list.current;
    if (el && nearEnd.current) el.scrollTop = el.scrollHeight;
  }, [visible.length]);
  const send = async () => {
    const text = draft.trim();
    if (!text) return;
    if (text.startsWith('/')) {
      const out = runChatCommand(text);
      showToast({ variant: out.variant, title: out.title, description: out.description });
      setDraft('');
      return;
    }
    if (!studioChatStreamId()) {
      showToast({ variant: 'warning', title: t('streamPanels.chat.notConnected', 'Pas connecté'), description: t('streamPanels.chat.notConnectedBody', "Connecte-toi à un stream d'abord.") });
      return;
    }
    try {
      await sendStudioChat(text);
      setDraft('');
    } catch (e) {
      showToast({ variant: 'danger', title: t('streamPanels.chat.sendFailed', 'Envoi impossible'), description: e instanceof Error ? e.message : String(e) });
    }
  };
  return (
    <div className="qzn-chat-tab">
      {multi && (
        <div className="qzn-studio-row">
          <button type="button" className="qzn-studio-chip" aria-pressed={mode === 'merged'} onClick={() => a.setCoChatMode('merged')}>{t('streamPanels.chat.merged', 'Fusionné')}</button>
          <button type="button" className="qzn-studio-chip" aria-pressed={mode === 'separate'} onClick={() => a.setCoChatMode('separate')}>{t('streamPanels.chat.separate', 'Séparé')}</button>
          {mode === 'separate' &&
            joined.map((p) => (
              <button key={p.streamId} type="button" className="qzn-studio-chip" aria-pressed={shown === p.name} onClick={() => setShown(p.name)}>{p.name}</button>
            ))}
        </div>
      )}
      <ul
        className="qzn-chat-list"
        ref={list}
        data-testid="studio-chat-list"
        onScroll={(e) => {
          const el = e.currentTarget;
          nearEnd.current = el.scrollHeight - el.scrollTop - el.clientHeight <= 40;
        }}
      >
        {visible.length === 0 && <li className="qzn-muted qzn-chat-empty">{t('streamPanels.chat.empty', 'Aucun message — connecte-toi à une chaîne pour démarrer.')}</li>}
        {visible.map((m) => (
          <ChatLine key={m.id} m={m} />
        ))}
      </ul>
      {status === 'open' && (
        <form
          className="qzn-chat-send"
          onSubmit={(e) => {
            e.preventDefault();
            void send();
          }}
        >
          {multi && mode === 'separate' && shown && <span className="qzn-chat-tag"><bdi>@{shown}</bdi></span>}
          <input
            value={draft}
            maxLength={SEND_MAX}
            onChange={(e) => setDraft(e.target.value.slice(0, SEND_MAX))}
            placeholder={multi && mode === 'separate' && shown ? t('streamPanels.chat.placeholderTo', 'Message à @{{name}}…', { name: shown }) : t('streamPanels.chat.placeholder', 'Écris dans le chat…')}
            aria-label={t('streamPanels.chat.placeholder', 'Écris dans le chat…')}
            data-testid="studio-chat-input"
          />
          <button type="submit" className="qzn-studio-add" data-testid="studio-chat-send">{t('streamPanels.chat.send', 'Envoyer')}</button>
        </form>
      )}
      <footer className="qzn-chat-foot">
        <span className="qzn-muted">{t('streamPanels.chat.footer', 'Qu3nzo native · DB polling 2s')}</span>
        <button type="button" className="qzn-studio-add" onClick={() => a.clear()} data-testid="studio-chat-clear">{t('streamPanels.chat.clear', 'Vider')}</button>
      </footer>
    </div>
  );
}

function ModTab() {
  const { t } = useTranslation();
  const banWords = useStreamChatStore((s) => s.banWords);
  const slowmodeMs = useStreamChatStore((s) => s.slowmodeMs);
  const muted = useStreamChatStore((s) => s.mutedUsers);
  const a = useStreamChatStore((s) => s.actions);
  const [word, setWord] = useState('');
  const sec = Math.round(slowmodeMs / 1000);
  return (
    <div className="qzn-chat-mod">
      <h4>{t('streamPanels.mod.banWords', 'Mots bannis')}</h4>
      <form
        className="qzn-studio-row"
        onSubmit={(e) => {
          e.preventDefault();
          a.addBanWord(word);
          setWord('');
        }}
      >
        <input value={word} onChange={(e) => setWord(e.target.value)} placeholder={t('streamPanels.mod.banWordPlaceholder', 'Ajouter un mot…')} data-testid="studio-banword-input" />
        <button type="submit" className="qzn-studio-add">{t('streamPanels.mod.add', 'Ajouter')}</button>
      </form>
      <div className="qzn-studio-row">
        {banWords.map((w) => (
          <span key={w} className="qzn-studio-chip">
            {w}
            <button type="button" className="qzn-studio-icon" title={t('streamPanels.mod.remove', 'Retirer')} onClick={() => a.removeBanWord(w)}><X size={12} /></button>
          </span>
        ))}
      </div>
      <label className="qzn-studio-field">
        {t('streamPanels.mod.slow', 'Slowmode : {{n}} s', { n: sec })}
        <input type="range" min={0} max={60} step={1} value={sec} onChange={(e) => a.setSlowmodeMs(Number(e.target.value) * 1000)} data-testid="studio-slowmode" />
      </label>
      <h4>{t('streamPanels.mod.muted', 'Utilisateurs mutés')}</h4>
      {muted.length === 0 ? (
        <p className="qzn-muted">{t('streamPanels.mod.noMuted', 'Aucun. Survole un message → icône volume pour muter.')}</p>
      ) : (
        <div className="qzn-studio-row">
          {muted.map((u) => (
            <span key={u} className="qzn-studio-chip">
              {u}
              <button type="button" className="qzn-studio-icon" title={t('streamPanels.chat.unmute', 'Démuter')} onClick={() => a.unmute(u)}><Volume2 size={12} /></button>
            </span>
          ))}
        </div>
      )}
      <h4>{t('streamPanels.mod.commands', 'Commandes du chat')}</h4>
      <p className="qzn-muted">{t('streamPanels.mod.commandsHint', 'À taper dans la zone de saisie du chat. Réservées au streameur.')}</p>
      <ul className="qzn-chat-help">
        {COMMAND_HELP.map(([cmd, key]) => (
          <li key={cmd}>
            <code>{cmd}</code> {t(key)}
          </li>
        ))}
      </ul>
    </div>
  );
}

function PointsTab({ channel }: { channel: string }) {
  const { t } = useTranslation();
  const p = usePointsStore();
  if (!channel) return <p className="qzn-muted">{t('streamPanels.points.needChannel', 'Connecte-toi à une chaîne pour gagner et dépenser des points.')}</p>;
  const wallet = walletOf(p, channel);
  const redeem = (rewardId: string, label: string, cost: number) => {
    if (wallet.balance < cost) {
      showToast({ variant: 'warning', title: t('streamPanels.points.short', 'Solde insuffisant'), description: t('streamPanels.points.shortBody', '{{cost}} pts requis.', { cost }) });
      return;
    }
    if (!p.actions.redeem(channel, rewardId)) return;
    showToast({ variant: 'success', title: t('streamPanels.points.unlocked', 'Récompense débloquée'), description: label });
    useStreamChatStore.getState().actions.receive(systemMessage(channel, `:rocket: Récompense débloquée : ${label} (-${cost} pts) :clap:`));
  };
  const recent = p.redemptions.filter((r) => r.channel === channel.toLowerCase()).slice(0, 10);
  return (
    <div className="qzn-chat-points">
      <p className="qzn-chat-balance" data-testid="studio-points-balance">{t('streamPanels.points.balance', '{{n}} pts', { n: wallet.balance })}</p>
      <label className="qzn-studio-check">
        <input type="checkbox" checked={p.earnEnabled} onChange={(e) => p.actions.setEarnEnabled(e.target.checked)} />
        {t('streamPanels.points.earn', 'Gain auto pendant la connexion : +{{n}} pts / min', { n: POINTS_PER_TICK })}
      </label>
      <ul className="qzn-chat-rewards">
        {p.rewards.map((r) => (
          <li key={r.id}>
            <div>
              <strong>{t(`streamPanels.points.rewards.${r.id}.label`, r.label)}</strong>
              <span className="qzn-muted">{t(`streamPanels.points.rewards.${r.id}.desc`, r.description)}</span>
            </div>
            <button type="button" className="qzn-studio-add" onClick={() => redeem(r.id, r.label, r.cost)}>{t('streamPanels.points.cost', '{{n}} pts', { n: r.cost })}</button>
          </li>
        ))}
      </ul>
      {recent.length > 0 && (
        <ul className="qzn-chat-help">
          {recent.map((r) => (
            <li key={r.id}>{`${formatTime(r.ts, { timeStyle: 'medium' })} · ${r.rewardLabel} (-${r.cost})`}</li>
          ))}
        </ul>
      )}
    </div>
  );
}

function SubsTab({ channel }: { channel: string }) {
  const { t } = useTranslation();
  const sub = useSubsStore((s) => (channel ? s.subs[channel.toLowerCase()] : undefined));
  const a = useSubsStore((s) => s.actions);
  const tier = SUB_TIERS[0]!;
  if (!channel) return <p className="qzn-muted">{t('streamPanels.points.needChannel', 'Connecte-toi à une chaîne pour gagner et dépenser des points.')}</p>;
  const subscribe = () => {
    const s = a.subscribe(channel, tier.tier);
    useStreamChatStore.getState().actions.receive(systemMessage(channel, `:heart_acid: Abonnement ${tier.label} activé (mois ${s.monthsTotal}) :gg:`, { subMonths: s.monthsTotal, isSubscriber: true }));
  };
  return (
    <div className="qzn-chat-subs">
      <div className="qzn-chat-tier" style={{ borderColor: tier.accent }}>
        <strong style={{ color: tier.accent }}>{tier.label}</strong>
        <span className="qzn-muted">{t('streamPanels.subs.cost', '{{n}} gems / mois', { n: tier.gems })}</span>
        {sub && <span>{t('streamPanels.subs.until', 'Mois {{n}} · jusqu’au {{date}}', { n: sub.monthsTotal, date: formatDate(sub.expiresAt, { dateStyle: 'short' }) })}</span>}
        <button type="button" className="qzn-studio-add" onClick={subscribe} data-testid="studio-subscribe">
          {sub ? t('streamPanels.subs.extend', 'Prolonger (+1 mois)') : t('streamPanels.subs.subscribe', "S'abonner")}
        </button>
        {sub && (
          <button type="button" className="qzn-studio-add" onClick={() => a.unsubscribe(channel)}>{t('streamPanels.subs.unsubscribe', 'Se désabonner')}</button>
        )}
      </div>
      <p className="qzn-muted">{t('streamPanels.subs.notice', "V1 simulée — le coût en gems n'est pas débité (économie non-monétaire).")}</p>
      <button type="button" className="qzn-studio-add" onClick={() => a.pruneExpired()}>{t('streamPanels.subs.prune', 'Retirer les abonnements expirés')}</button>
    </div>
  );
}

const STATUS_BADGE: Partial<Record<string, [string, string]>> = {
  connecting: ['streamPanels.chat.statusConnecting', 'conn.'],
  open: ['streamPanels.chat.statusOpen', 'live'],
  error: ['streamPanels.chat.statusError', 'err'],
};

export function ChatPanel() {
  const { t } = useTranslation();
  const slot = useStreamChatStore((s) => s.platforms[OWN_PLATFORM]);
  const balance = usePointsStore((s) => (slot.channel ? walletOf(s, slot.channel).balance : 0));
  const subscribed = useSubsStore((s) => !!(slot.channel && s.subs[slot.channel]));
  const close = usePanelsUiStore((s) => s.actions.closeSide);
  const [tab, setTab] = useState<Tab>('chat');
  useEffect(() => setTab('chat'), [slot.channel]);
  const badge = STATUS_BADGE[slot.status];
  const tabs: [Tab, string][] = [
    ['chat', t('streamPanels.chat.tabChat', 'Chat')],
    ['mod', t('streamPanels.chat.tabMod', 'Mod')],
    ['points', balance > 0 ? `${t('streamPanels.chat.tabPoints', 'Points')} ${balance}` : t('streamPanels.chat.tabPoints', 'Points')],
    ['subs', subscribed ? `${t('streamPanels.chat.tabSubs', 'Subs')} ✓` : t('streamPanels.chat.tabSubs', 'Subs')],
  ];
  return (
    <aside className="qzn-studio-panel qzn-side" data-testid="studio-chat-panel" data-status={slot.status}>
      <header className="qzn-studio-panel-head">
        <h3>{t('streamPanels.chat.title', 'Chat live')}</h3>
        {badge && <span className="qzn-side-badge" data-status={slot.status}>{t(badge[0], badge[1])}</span>}
        <button type="button" className="qzn-studio-icon" title={t('streamPanels.close', 'Fermer')} onClick={close}><X size={14} /></button>
      </header>
      {slot.status === 'error' && slot.errorMessage && <p className="qzn-side-error" role="alert">{slot.errorMessage}</p>}
      <div className="qzn-side-tabs" role="tablist">
        {tabs.map(([id, label]) => (
          <button key={id} type="button" role="tab" aria-selected={tab === id} onClick={() => setTab(id)} data-testid={`studio-chat-tab-${id}`}>{label}</button>
        ))}
      </div>
      {tab === 'chat' && <ChatTab />}
      {tab === 'mod' && <ModTab />}
      {tab === 'points' && <PointsTab channel={slot.channel} />}
      {tab === 'subs' && <SubsTab channel={slot.channel} />}
    </aside>
  );
}
