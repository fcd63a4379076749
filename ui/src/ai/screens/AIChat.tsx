// The chat with the chosen provider: conversations on the left (kept on this
// machine), the messages, and the agent switch that lets the model act.
import { useEffect, useRef, useState, type KeyboardEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { Button, IconButton } from '../../shell/kit';
import { useSettingsStore } from '../../shell/stores/settings';
import { useGemsWalletStore } from '../../market';
import { aiApi } from '../api';
import { CHAT_PROVIDERS, chatModels, pickModel, providerLabel } from '../providers';
import { useAiChatStore, type ChatMessage } from '../stores/chat';

function Message({ m }: { m: ChatMessage }) {
  const { t } = useTranslation();
  if (m.role === 'tool' && m.tool) {
    return (
      <li className="qzn-ai-msg qzn-ai-msg-tool" data-testid="ai-tool-action" data-status={m.tool.status} data-tool={m.tool.toolName}>
        <strong>{m.tool.status === 'done' ? '✓' : '✕'} {m.tool.toolName}</strong> <span>{m.tool.description}</span>
        {m.tool.imageUrl && <img src={m.tool.imageUrl} alt={t('ai.chat.toolImage', 'Image générée')} />}
      </li>
    );
  }
  return (
    <li className={`qzn-ai-msg qzn-ai-msg-${m.role}`} data-testid={`ai-msg-${m.role}`}>
      {m.content || <span className="qzn-ai-typing">…</span>}
    </li>
  );
}

export function AIChat() {
  const { t } = useTranslation();
  const { conversations, activeConversationId, historyByConversation, loading, error, dbReady, actions } = useAiChatStore();
  const provider = useSettingsStore((s) => s.aiProvider);
  const model = useSettingsStore((s) => s.aiModel);
  const temperature = useSettingsStore((s) => s.aiTemperature);
  const maxTokens = useSettingsStore((s) => s.aiMaxTokens);
  const balance = useGemsWalletStore((s) => s.balance);
  const [models, setModels] = useState<string[]>([]);
  const [text, setText] = useState('');
  const [agent, setAgent] = useState(provider === 'quenzo');
  const [renaming, setRenaming] = useState<string | null>(null);
  const [title, setTitle] = useState('');
  const end = useRef<HTMLLIElement>(null);

  useEffect(() => {
    void actions.load();
  }, []);
  useEffect(() => {
    let alive = true;
    setAgent(provider === 'quenzo');
    void chatModels(provider, aiApi.listModels).then((list) => {
      if (!alive) return;
      setModels(list);
      const keep = pickModel(list, useSettingsStore.getState().aiModel);
      if (keep !== useSettingsStore.getState().aiModel) useSettingsStore.getState().actions.set('aiModel', keep);
    });
    return () => {
      alive = false;
    };
  }, [provider]);
  const messages = activeConversationId ? (historyByConversation[activeConversationId] ?? []) : [];
  useEffect(() => {
    end.current?.scrollIntoView?.({ block: 'end' });
  }, [messages.length, messages[messages.length - 1]?.content]);

  const send = async () => {
    if (!text.trim() || loading) return;
    if (!activeConversationId) await actions.create(provider);
    const body = text;
    setText('');
    // A question the wallet cannot pay (or that is not taken) comes back to the field.
    const taken = await actions.send(body, { provider, model: useSettingsStore.getState().aiModel, temperature, maxTokens }, agent);
    if (!taken) setText((now) => now || body);
  };
  const onKey = (e: KeyboardEvent<HTMLTextAreaElement>) => {
    if (e.key === 'Enter' && !e.shiftKey) {
      e.preventDefault();
      void send();
    }
  };
  return (
    <div className="qzn-ai-chat" data-testid="ai-chat" data-db-ready={dbReady} data-loading={loading}>
      <aside className="qzn-ai-convs">
        <Button size="sm" onClick={() => void actions.create(provider)} data-testid="ai-new-conversation">{t('ai.chat.new', 'Nouvelle conversation')}</Button>
        <ul className="qzn-plain-list" data-testid="ai-conversations">
          {conversations.map((c) => (
            <li key={c.id} aria-current={c.id === activeConversationId ? 'true' : undefined} data-testid="ai-conversation">
              {renaming === c.id ? (
                <input
                  className="qzn-input"
                  autoFocus
                  value={title}
                  aria-label={t('ai.chat.rename', 'Renommer')}
                  onChange={(e) => setTitle(e.target.value)}
                  onKeyDown={(e) => {
                    if (e.key === 'Enter') void actions.rename(c.id, title).then(() => setRenaming(null));
                    if (e.key === 'Escape') setRenaming(null);
                  }}
                  onBlur={() => setRenaming(null)}
                />
              ) : (
                <button type="button" className="qzn-link" onClick={() => void actions.open(c.id)} onDoubleClick={() => { setRenaming(c.id); setTitle(c.title); }}>{c.title}</button>
              )}
              <IconButton label={t('ai.chat.rename', 'Renommer')} variant="ghost" onClick={() => { setRenaming(c.id); setTitle(c.title); }}>✎</IconButton>
              <IconButton label={t('ai.chat.delete', 'Supprimer')} variant="ghost" onClick={() => void actions.remove(c.id)}>🗑</IconButton>
            </li>
          ))}
        </ul>
      </aside>
      <div className="qzn-ai-main">
        <div className="qzn-ai-bar">
          <select className="qzn-input" aria-label={t('ai.chat.provider', 'Fournisseur')} value={provider} data-testid="ai-chat-provider" onChange={(e) => useSettingsStore.getState().actions.set('aiProvider', e.target.value)}>
            {CHAT_PROVIDERS.map((p) => <option key={p.id} value={p.id}>{providerLabel(p.id)}</option>)}
          </select>
          <select className="qzn-input" aria-label={t('ai.chat.model', 'Modèle')} value={model} data-testid="ai-chat-model" onChange={(e) => useSettingsStore.getState().actions.set('aiModel', e.target.value)}>
            {models.map((m) => <option key={m} value={m}>{m}</option>)}
          </select>
          <label className="qzn-check">
            <input type="checkbox" checked={agent} onChange={(e) => setAgent(e.target.checked)} data-testid="ai-agent-toggle" />
            {t('ai.chat.agent', 'Agent')}
          </label>
          {provider !== 'ollama' && <small className="qzn-profile-muted" data-testid="ai-chat-balance">{t('ai.chat.balance', '{{balance}} gems · 10 par demande', { balance })}</small>}
        </div>
        <ul className="qzn-plain-list qzn-ai-msgs" data-testid="ai-messages" aria-live="polite">
          {messages.length === 0 && <li className="qzn-profile-muted">{t('ai.chat.empty', 'Pose une question pour commencer.')}</li>}
          {messages.map((m) => <Message key={m.id} m={m} />)}
          <li ref={end} aria-hidden="true" />
        </ul>
        {error && <p className="qzn-ai-error" role="alert" data-testid="ai-chat-error">{error}</p>}
        <div className="qzn-ai-compose">
          <textarea
            className="qzn-input"
            rows={3}
            value={text}
            placeholder={t('ai.chat.placeholder', 'Écris ton message… (Entrée pour envoyer, Maj+Entrée pour une ligne)')}
            aria-label={t('ai.chat.message', 'Message')}
            onChange={(e) => setText(e.target.value)}
            onKeyDown={onKey}
            data-testid="ai-chat-input"
          />
          <Button onClick={() => void send()} loading={loading} disabled={!text.trim() || !model} data-testid="ai-chat-send">{t('ai.chat.send', 'Envoyer')}</Button>
        </div>
      </div>
    </div>
  );
}
