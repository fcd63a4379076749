// Crops an avatar, wallpaper or banner picture with a locked aspect ratio
// before upload. The result is in whole source pixels.
import { useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { framework } from '../../shell/bridge';
import { Button, Dialog } from '../../shell/kit';
import { CROP_RATIO, fitImage, initialFrame, normaliseFrame, resizeFrame, STAGE, toSource, type CropKind, type Fit, type Handle, type Rect } from './crop';

const TITLES: Record<CropKind, [string, string]> = { avatar: ['crop.titleAvatar', "Recadrer l'avatar"], banner: ['crop.titleBanner', 'Recadrer la bannière'], wallpaper: ['crop.titleWallpaper', 'Recadrer le wallpaper'] };
const HINTS: Record<CropKind, [string, string]> = { avatar: ['crop.hintAvatar', 'Ratio 1:1.'], banner: ['crop.hintBanner', 'Ratio 6:1 (1280×213).'], wallpaper: ['crop.hintWallpaper', 'Ratio 16:9.'] };
const CORNERS: Handle[] = ['nw', 'ne', 'sw', 'se'];
const SIDES: Handle[] = ['n', 's', 'e', 'w'];

export function CropModal({ open, path, src, kind, busy, onCancel, onConfirm }: {
  open: boolean; path: string | null; src?: string | null; kind: CropKind; busy: boolean; onCancel(): void; onConfirm(rect: Rect): void;
}) {
  const { t } = useTranslation();
  const ratio = CROP_RATIO[kind];
  const [image, setImage] = useState<{ w: number; h: number; fit: Fit } | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [frame, setFrame] = useState<Rect | null>(null);
  const drag = useRef<{ handle: Handle | 'move'; x: number; y: number; start: Rect } | null>(null);
  const url = src ?? (path ? framework.localFileUrl(path) : null);

  useEffect(() => {
    if (!open || !url) return;
    setImage(null);
    setError(null);
    const img = new Image();
    img.onload = () => {
      if (img.naturalWidth < 16 || img.naturalHeight < 16) {
        setError(t('crop.tooSmall', 'Image trop petite (min 16×16 px).'));
        return;
      }
      const fit = fitImage(img.naturalWidth, img.naturalHeight);
      setImage({ w: img.naturalWidth, h: img.naturalHeight, fit });
      setFrame(initialFrame(fit, ratio));
    };
    img.onerror = () => setError(t('crop.loadFailed', "Impossible de charger l'image."));
    img.src = url;
  }, [open, url, ratio]);

  useEffect(() => {
    const move = (e: PointerEvent) => {
      const d = drag.current;
      if (!d || !image) return;
      const dx = e.clientX - d.x;
      const dy = e.clientY - d.y;
      setFrame(d.handle === 'move' ? normaliseFrame({ ...d.start, x: d.start.x + dx, y: d.start.y + dy }, image.fit, ratio) : resizeFrame(d.start, d.handle, dx, dy, image.fit, ratio));
    };
    const up = () => (drag.current = null);
    window.addEventListener('pointermove', move);
    window.addEventListener('pointerup', up);
    return () => {
      window.removeEventListener('pointermove', move);
      window.removeEventListener('pointerup', up);
    };
  }, [image, ratio]);

  const begin = (handle: Handle | 'move') => (e: React.PointerEvent) => {
    if (!frame) return;
    e.stopPropagation();
    e.preventDefault();
    drag.current = { handle, x: e.clientX, y: e.clientY, start: frame };
  };
  const source = image && frame ? toSource(frame, image.fit, image.w, image.h) : null;
  const handles = kind === 'avatar' ? CORNERS : [...CORNERS, ...SIDES];
  return (
    <Dialog open={open} onClose={() => !busy && onCancel()} closeOnBackdrop={!busy} title={t(...TITLES[kind])} description={t(...HINTS[kind])} size="xl"
      footer={
        <>
          <span className="qzn-crop-info">{source && image ? t('crop.info', 'Crop : {{w}} × {{h}} px · source {{sw}} × {{sh}}', { w: source.w, h: source.h, sw: image.w, sh: image.h }) : ''}</span>
          <Button variant="ghost" onClick={onCancel} disabled={busy}>{t('crop.cancel', 'Annuler')}</Button>
          <Button onClick={() => source && onConfirm(source)} disabled={!source || busy} data-testid="crop-confirm">{busy ? t('crop.busy', 'Upload…') : t('crop.confirm', 'Valider')}</Button>
        </>
      }>
      <div className="qzn-crop-stage" style={{ width: STAGE.w, height: STAGE.h, maxWidth: '100%' }} data-testid="crop-stage">
        {error && <p role="alert">{error}</p>}
        {image && url && frame && (
          <div className="qzn-crop-image" style={{ width: image.fit.shownW, height: image.fit.shownH, backgroundImage: `url("${url}")` }}>
            <div className={`qzn-crop-frame ${kind === 'avatar' ? 'round' : ''}`} style={{ left: frame.x, top: frame.y, width: frame.w, height: frame.h }} onPointerDown={begin('move')}>
              {handles.map((h) => <i key={h} className={`qzn-crop-handle h-${h}`} onPointerDown={begin(h)} />)}
            </div>
          </div>
        )}
      </div>
    </Dialog>
  );
}
