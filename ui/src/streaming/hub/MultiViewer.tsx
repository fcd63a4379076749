// "Multistream Viewer": up to four channels side by side, as a grid, one
// featured with thumbnails, or picture in picture. Each tile shows the
// channel's placeholder page (no outside player is embedded).
import { Volume2, VolumeX, X } from 'lucide-react';
import { useEffect, useState, type FormEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { Button, EmptyState, Input } from '../../shell/kit';
import { askConfirmation } from '../../shell/confirm';
import { showToast } from '../../shell/toasts';
import { gridColumns, normaliseChannel, tileAddress } from './logic';
import { MAX_VIEWER_STREAMS, useStreamViewerStore, type ViewerLayout, type ViewerStream } from './viewerStore';

const LAYOUTS: { id: ViewerLayout; fr: string }[] = [
  { id: 'grid', fr: 'Grille' },
  { id: 'focus-main', fr: 'Focus' },
  { id: 'pip', fr: 'PiP' },
];

function useNarrow() {
  const get = () => typeof window !== 'undefined' && window.innerWidth < 720;
  const [narrow, setNarrow] = useState(get);
  useEffect(() => {
    const on = () => setNarrow(get());
    window.addEventListener('resize', on);
    return () => window.removeEventListener('resize', on);
  }, []);
  return narrow;
}

function Tile({ stream, focused, className = '' }: { stream: ViewerStream; focused: boolean; className?: string }) {
  const { t } = useTranslation();
  const { remove, toggleMute, setVolume, focus } = useStreamViewerStore((s) => s.actions);
  return (
    <div className={`qzn-mv-tile${focused ? ' focused' : ''} ${className}`} data-testid="viewer-tile" data-channel={stream.channel}>
      <span className="qzn-mv-tile-label">#{stream.channel}</span>
      <iframe src={tileAddress(stream.channel)} title={`Twitch · ${stream.channel}`} sandbox="allow-scripts allow-same-origin allow-popups allow-forms allow-presentation" />
      <div className="qzn-mv-tile-bar">
        <button type="button" className="qzn-hub-grow" style={{ textAlign: 'start', background: 'none' }} onClick={() => focus(stream.id)} title={t('streaming.hub.viewer.focus', 'Mettre en avant')}>
          #{stream.channel}
        </button>
        <input type="range" min={0} max={1} step={0.05} value={stream.muted ? 0 : stream.volume} aria-label={t('streaming.hub.viewer.volume', 'Volume')} onChange={(e) => setVolume(stream.id, Number(e.target.value))} style={{ width: 70 }} />
        <button type="button" onClick={() => toggleMute(stream.id)} aria-label={stream.muted ? t('streaming.hub.viewer.unmute', 'Activer le son') : t('streaming.hub.viewer.mute', 'Couper le son')} data-testid="viewer-mute">
          {stream.muted ? <VolumeX size={14} /> : <Volume2 size={14} />}
        </button>
        <button type="button" onClick={() => remove(stream.id)} aria-label={t('streaming.hub.viewer.remove', 'Retirer')} data-testid="viewer-remove">
          <X size={14} />
        </button>
      </div>
    </div>
  );
}

export function MultiViewer() {
  const { t } = useTranslation();
  const { streams, layout, focusedStreamId } = useStreamViewerStore();
  const { add, setLayout, clear } = useStreamViewerStore((s) => s.actions);
  const [channel, setChannel] = useState('');
  const narrow = useNarrow();
  const focused = streams.find((s) => s.id === focusedStreamId) ?? streams[0] ?? null;
  const others = streams.filter((s) => s.id !== focused?.id);

  const onAdd = (e: FormEvent) => {
    e.preventDefault();
    const refusal = add(channel);
    const tag = `#${normaliseChannel(channel)}`;
    if (refusal === 'full') showToast({ variant: 'warning', title: t('streaming.hub.viewer.full', 'Maximum {{max}} streams', { max: MAX_VIEWER_STREAMS }), description: t('streaming.hub.viewer.fullHint', 'Retire-en un avant d’en ajouter.') });
    else if (refusal === 'duplicate') showToast({ variant: 'warning', title: t('streaming.hub.viewer.duplicate', 'Stream déjà ajouté'), description: t('streaming.hub.viewer.duplicateHint', '{{tag}} est déjà dans la vue.', { tag }) });
    if (refusal === null) setChannel('');
  };
  const onClear = async () => {
    if (await askConfirmation(t('streaming.hub.viewer.clearConfirm', 'Retirer tous les streams ?'))) clear();
  };

  return (
    <section className="qzn-hub-panel" data-testid="multi-viewer" data-count={streams.length} data-layout={layout}>
      <div className="qzn-hub-row">
        <div className="qzn-hub-grow">
          <h3>{t('streaming.hub.viewer.title', 'Multistream Viewer')}</h3>
          <span className="qzn-hub-muted" data-testid="viewer-subtitle">
            {t('streaming.hub.viewer.subtitle', 'Regarder en simultané · {{count}}/{{max}}', { count: streams.length, max: MAX_VIEWER_STREAMS })}
          </span>
        </div>
        <div className="qzn-hub-chips">
          {LAYOUTS.map((l) => (
            <button key={l.id} type="button" className={l.id === layout ? 'active' : ''} data-layout={l.id} onClick={() => setLayout(l.id)}>
              {t(`streaming.hub.viewer.layouts.${l.id}`, l.fr)}
            </button>
          ))}
        </div>
        {streams.length > 0 && (
          <Button variant="ghost" size="sm" onClick={() => void onClear()} data-testid="viewer-clear">
            {t('streaming.hub.viewer.clear', 'Tout retirer')}
          </Button>
        )}
      </div>
      <form className="qzn-hub-row" onSubmit={onAdd}>
        <Input className="qzn-hub-grow" value={channel} onChange={(e) => setChannel(e.target.value)} placeholder={t('streaming.hub.viewer.channel', 'Nom de la chaîne')} aria-label={t('streaming.hub.viewer.channel', 'Nom de la chaîne')} data-testid="viewer-channel" />
        <Button type="submit" size="sm" disabled={!normaliseChannel(channel)} data-testid="viewer-add">
          {t('streaming.hub.viewer.add', 'Ajouter')}
        </Button>
      </form>
      {!streams.length ? (
        <EmptyState title={t('streaming.hub.viewer.empty', 'Ajoute jusqu’à {{max}} chaînes pour les regarder en même temps.', { max: MAX_VIEWER_STREAMS })} />
      ) : layout === 'grid' ? (
        <div className={`qzn-mv-stage grid cols-${gridColumns(streams.length, narrow)}`}>
          {streams.map((s) => (
            <Tile key={s.id} stream={s} focused={s.id === focused?.id} />
          ))}
        </div>
      ) : layout === 'focus-main' ? (
        <div className="qzn-mv-stage focus-main">
          {focused && <Tile stream={focused} focused />}
          <div className="qzn-mv-thumbs">
            {others.length ? others.map((s) => <Tile key={s.id} stream={s} focused={false} />) : <p className="qzn-hub-muted">{t('streaming.hub.viewer.focusEmpty', 'Ajoute d’autres chaînes pour voir les miniatures ici.')}</p>}
          </div>
        </div>
      ) : (
        <div className="qzn-mv-stage pip">
          {focused && <Tile stream={focused} focused />}
          {others[0] && <Tile stream={others[0]} focused={false} className="qzn-mv-inset" />}
        </div>
      )}
    </section>
  );
}
