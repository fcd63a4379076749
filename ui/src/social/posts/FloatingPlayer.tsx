// The floating player: a video, embed or audio track in a corner of the
// window, dragged by its title bar to another corner.
import { useTranslation } from 'react-i18next';
import { useEffect, useRef, useState } from 'react';
import { Music, X } from 'lucide-react';
import { nearestCorner, useMediaPlayerStore, type Corner } from '../stores/mediaPlayer';

const WIDTH = 320;
const EDGE = 16;
const heightOf = (kind: string) => (kind === 'audio' ? 96 : 180);

function cornerPosition(c: Corner, h: number) {
  return { x: c.endsWith('l') ? EDGE : window.innerWidth - WIDTH - EDGE, y: c.startsWith('t') ? EDGE : window.innerHeight - h - EDGE };
}

export function FloatingPlayer() {
  const { t } = useTranslation();
  const current = useMediaPlayerStore((s) => s.current);
  const corner = useMediaPlayerStore((s) => s.pipCorner);
  const actions = useMediaPlayerStore((s) => s.actions);
  const [drag, setDrag] = useState<{ x: number; y: number } | null>(null);
  const [, setSize] = useState(0);
  const offset = useRef({ dx: 0, dy: 0 });
  useEffect(() => {
    const onResize = () => setSize((n) => n + 1);
    window.addEventListener('resize', onResize);
    return () => window.removeEventListener('resize', onResize);
  }, []);
  if (!current) return null;
  const h = heightOf(current.kind);
  const at = drag ?? cornerPosition(corner, h);
  const clamp = (x: number, y: number) => ({ x: Math.min(window.innerWidth - WIDTH - EDGE, Math.max(EDGE, x)), y: Math.min(window.innerHeight - h - EDGE, Math.max(EDGE, y)) });
  const start = (cx: number, cy: number) => {
    offset.current = { dx: cx - at.x, dy: cy - at.y };
    setDrag(at);
    const move = (x: number, y: number) => setDrag(clamp(x - offset.current.dx, y - offset.current.dy));
    const onMouse = (e: MouseEvent) => move(e.clientX, e.clientY);
    const onTouch = (e: TouchEvent) => e.touches[0] && move(e.touches[0].clientX, e.touches[0].clientY);
    const end = () => {
      window.removeEventListener('mousemove', onMouse);
      window.removeEventListener('touchmove', onTouch);
      window.removeEventListener('mouseup', end);
      window.removeEventListener('touchend', end);
      setDrag((d) => {
        if (d) actions.setPipCorner(nearestCorner(d.x + WIDTH / 2, d.y + h / 2, window.innerWidth, window.innerHeight));
        return null;
      });
    };
    window.addEventListener('mousemove', onMouse);
    window.addEventListener('touchmove', onTouch);
    window.addEventListener('mouseup', end);
    window.addEventListener('touchend', end);
  };
  return (
    <div className={`qzn-floating-player kind-${current.kind}${drag ? ' dragging' : ''}`} data-testid="floating-player" style={{ left: at.x, top: at.y, width: WIDTH, height: h }}>
      <div className="qzn-floating-bar" onMouseDown={(e) => start(e.clientX, e.clientY)} onTouchStart={(e) => e.touches[0] && start(e.touches[0].clientX, e.touches[0].clientY)}>
        <span>{current.title}</span>
        <button type="button" aria-label={t('gallery.closePlayer', 'Fermer le lecteur')} title={t('gallery.closePlayer', 'Fermer le lecteur')} onMouseDown={(e) => e.stopPropagation()} onClick={actions.close}><X size={14} /></button>
      </div>
      {current.kind === 'embed' && <iframe src={current.src} title={current.title} allow="autoplay; picture-in-picture; fullscreen" />}
      {current.kind === 'video' && <video src={current.src} controls autoPlay />}
      {current.kind === 'audio' && (
        <div className="qzn-floating-audio">
          {current.poster ? <img src={current.poster} alt="" /> : <Music size={32} />}
          <div><small>{current.author}</small><audio src={current.src} controls autoPlay /></div>
        </div>
      )}
    </div>
  );
}

export default FloatingPlayer;
