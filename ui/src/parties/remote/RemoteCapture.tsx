// Over the host's screen in a screen-share party, a guest with an allowed
// keyboard or mouse clicks to lock the pointer; while captured, his keys,
// buttons, movement and wheel go to the host. Escape, or losing the pointer
// lock (the window losing focus included), releases, and what was held is
// let go on the host.
import { useEffect, useRef, useState } from 'react';
import { Keyboard } from 'lucide-react';
import { slotName } from './logic';
import { useRemotePlay } from './RemotePlay';
import { InputCapture } from './senders';
import './remote.css';
import { useTranslation } from 'react-i18next';

/** The wheel's vertical movement in pixels, whatever unit the event uses. */
const wheelPixels = (e: WheelEvent) => e.deltaY * (e.deltaMode === 1 ? 40 : e.deltaMode === 2 ? 800 : 1);

export function RemoteCapture() {
  const { t } = useTranslation();
  const remote = useRemotePlay();
  const guest = remote?.role === 'guest' ? remote.guest : null;
  const box = useRef<HTMLDivElement>(null);
  const [captured, setCaptured] = useState(false);
  const [refused, setRefused] = useState(false);
  const session = useRef<InputCapture | null>(null);
  const keyboard = guest?.slots.keyboard ?? null;
  const mouse = guest?.slots.mouse ?? null;
  const slots = useRef({ keyboard, mouse });
  slots.current = { keyboard, mouse };
  const send = useRef(guest?.send);
  send.current = guest?.send;
  const allowed = keyboard !== null || mouse !== null;

  useEffect(() => {
    const onChange = () => setCaptured(!!box.current && document.pointerLockElement === box.current);
    const onError = () => setRefused(true);
    document.addEventListener('pointerlockchange', onChange);
    document.addEventListener('pointerlockerror', onError);
    return () => {
      document.removeEventListener('pointerlockchange', onChange);
      document.removeEventListener('pointerlockerror', onError);
      if (box.current && document.pointerLockElement === box.current) document.exitPointerLock?.();
    };
  }, []);

  // A capture session lives while the pointer is locked on the tile.
  useEffect(() => {
    if (!captured) return;
    const cap = new InputCapture((m) => send.current?.(m), slots.current);
    session.current = cap;
    cap.start();
    const release = () => {
      setCaptured(false);
      if (document.pointerLockElement === box.current) document.exitPointerLock?.();
    };
    const keydown = (e: KeyboardEvent) => {
      const v = cap.keyDown(e.code, e.repeat);
      if (v === 'pass') return;
      e.preventDefault();
      e.stopPropagation();
      if (v === 'release') release();
    };
    const keyup = (e: KeyboardEvent) => {
      if (cap.keyUp(e.code) === 'pass') return;
      e.preventDefault();
      e.stopPropagation();
    };
    const move = (e: MouseEvent) => cap.move(e.movementX, e.movementY);
    const button = (down: boolean) => (e: MouseEvent) => {
      if (cap.button(e.button, down) !== 'pass') e.preventDefault();
    };
    const mousedown = button(true);
    const mouseup = button(false);
    const wheel = (e: WheelEvent) => {
      e.preventDefault();
      cap.scroll(wheelPixels(e));
    };
    const menu = (e: Event) => e.preventDefault();
    const opts = { capture: true } as const;
    document.addEventListener('keydown', keydown, opts);
    document.addEventListener('keyup', keyup, opts);
    document.addEventListener('mousemove', move, opts);
    document.addEventListener('mousedown', mousedown, opts);
    document.addEventListener('mouseup', mouseup, opts);
    document.addEventListener('wheel', wheel, { capture: true, passive: false });
    document.addEventListener('contextmenu', menu, opts);
    window.addEventListener('blur', release);
    return () => {
      document.removeEventListener('keydown', keydown, opts);
      document.removeEventListener('keyup', keyup, opts);
      document.removeEventListener('mousemove', move, opts);
      document.removeEventListener('mousedown', mousedown, opts);
      document.removeEventListener('mouseup', mouseup, opts);
      document.removeEventListener('wheel', wheel, opts);
      document.removeEventListener('contextmenu', menu, opts);
      window.removeEventListener('blur', release);
      cap.stop();
      session.current = null;
    };
  }, [captured]);

  // The host may change or withdraw a slot during a capture.
  useEffect(() => {
    session.current?.setSlots({ keyboard, mouse });
    if (captured && keyboard === null && mouse === null) {
      setCaptured(false);
      if (document.pointerLockElement === box.current) document.exitPointerLock?.();
    }
  }, [keyboard, mouse, captured]);

  if (!guest) return null;
  if (!allowed) {
    return <div className="qzn-rp-capture is-off" data-testid="remote-capture" data-state="not-allowed"><p>{t('partyRemote.capture.notAllowed', "Demande au host d'autoriser ton clavier/souris pour interagir.")}</p></div>;
  }
  const start = () => {
    setRefused(false);
    const el = box.current;
    if (!el?.requestPointerLock) {
      setRefused(true);
      return;
    }
    try {
      const pending = el.requestPointerLock() as unknown;
      if (pending instanceof Promise) pending.catch(() => setRefused(true));
    } catch {
      setRefused(true);
    }
  };
  const slotText = keyboard !== null && mouse !== null && keyboard !== mouse
    ? t('partyRemote.capture.slots', 'Clavier {{keyboard}} · Souris {{mouse}}', { keyboard: slotName(keyboard), mouse: slotName(mouse) })
    : slotName((keyboard ?? mouse) as number);
  return (
    <div ref={box} className={`qzn-rp-capture${captured ? ' is-on' : ''}`} data-testid="remote-capture" data-state={captured ? 'captured' : 'idle'}
      role="button" tabIndex={0} aria-label={t('partyRemote.capture.click', 'Clique pour capturer ton clavier/souris')} onClick={captured ? undefined : start}
      onKeyDown={(e) => !captured && (e.key === 'Enter' || e.key === ' ') && start()}>
      {captured ? (
        <span className="qzn-rp-badge" data-testid="remote-capture-active"><strong>{t('partyRemote.capture.captured', 'Inputs capturés')}</strong> {t('partyRemote.capture.escape', '{{slots}} · Esc pour quitter', { slots: slotText })}</span>
      ) : (
        <span className="qzn-rp-hint">
          <Keyboard size={18} aria-hidden />
          <strong>{t('partyRemote.capture.click', 'Clique pour capturer ton clavier/souris')}</strong>
          <small>{t('partyRemote.capture.release', 'Échap pour relâcher')}</small>
          {!guest.linked && <small>{t('partyRemote.capture.joinVoice', 'Rejoins le vocal pour envoyer tes inputs au host.')}</small>}
          {refused && <small className="qzn-rp-warn" role="alert">{t('partyRemote.capture.lockRefused', 'Le navigateur refuse de verrouiller le pointeur.')}</small>}
        </span>
      )}
    </div>
  );
}
