// The picture a linked page names for its preview (its og:image). The page
// chooses that address, so the viewer's browser never asks it itself: the
// back end's guarded image fetch brings the picture as a data URL, and
// nothing shows until it arrives, nor when the fetch is refused.
import { useEffect, useState } from 'react';
import { fetchImageDataUrl } from './api';

const isImageData = (src: unknown): src is string => typeof src === 'string' && src.startsWith('data:image/');

export function PreviewImage({ url }: { url: string | null | undefined }) {
  const [src, setSrc] = useState<string | null>(null);
  useEffect(() => {
    setSrc(null);
    if (!url || !/^https?:\/\//i.test(url)) return;
    let live = true;
    Promise.resolve(fetchImageDataUrl(url)).then(
      (data) => live && isImageData(data) && setSrc(data),
      () => undefined,
    );
    return () => {
      live = false;
    };
  }, [url]);
  return src ? <img src={src} alt="" loading="lazy" data-testid="preview-image" /> : null;
}
