// "Scanner un QR Qu3nzo": a pasted link or token, the clipboard, the camera
// or a picture; the token is resolved by the back end (one scan counted) and
// its target opened.
import { useEffect, useRef, useState } from 'react';
import jsQR from 'jsqr';
import { errorText } from '../../shell/bridge';
import { Button, Dialog, Input } from '../../shell/kit';
import { showToast } from '../../shell/toasts';
import { qrApi } from '../api';
import { extractQrToken, openQrTarget } from './qr';
import { useQrScannerStore } from './scannerStore';
import { useJournalTexts } from './texts';


interface Detector { detect(source: CanvasImageSource): Promise<{ rawValue: string }[]> }
type DetectorClass = new (o: { formats: string[] }) => Detector;
const barcodeDetector = (): DetectorClass | null => ((globalThis as { BarcodeDetector?: DetectorClass }).BarcodeDetector ?? null);

/** Reads a code from the pixels of a canvas, plain and inverted. */
function decodeCanvas(canvas: HTMLCanvasElement): string | null {
  const ctx = canvas.getContext('2d', { willReadFrequently: true });
  if (!ctx || !canvas.width || !canvas.height) return null;
  const img = ctx.getImageData(0, 0, canvas.width, canvas.height);
  return jsQR(img.data, img.width, img.height, { inversionAttempts: 'attemptBoth' })?.data ?? null;
}

async function decodeSource(source: CanvasImageSource & { width?: number; height?: number; videoWidth?: number; videoHeight?: number }, canvas: HTMLCanvasElement): Promise<string | null> {
  const Cls = barcodeDetector();
  if (Cls) {
    try {
      const found = await new Cls({ formats: ['qr_code'] }).detect(source);
      if (found[0]?.rawValue) return found[0].rawValue;
    } catch {
      // Falls back to the decoder below.
    }
  }
  canvas.width = source.videoWidth || source.width || 0;
  canvas.height = source.videoHeight || source.height || 0;
  canvas.getContext('2d')?.drawImage(source, 0, 0, canvas.width, canvas.height);
  return decodeCanvas(canvas);
}

export default function QrScanner() {
  const tj = useJournalTexts();
  const open = useQrScannerStore((s) => s.open);
  const setOpen = useQrScannerStore((s) => s.setOpen);
  const [text, setText] = useState('');
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const [camera, setCamera] = useState(false);
  const video = useRef<HTMLVideoElement>(null);
  const canvas = useRef<HTMLCanvasElement>(null);
  const stream = useRef<MediaStream | null>(null);
  const file = useRef<HTMLInputElement>(null);
  const stopCamera = () => {
    stream.current?.getTracks().forEach((t) => t.stop());
    stream.current = null;
    setCamera(false);
  };
  const close = () => {
    stopCamera();
    setText('');
    setError(null);
    setOpen(false);
  };
  useEffect(() => () => stopCamera(), []);

  const openText = async (value: string) => {
    const token = extractQrToken(value);
    if (!token) return setError(tj('scanner.unknown'));
    setBusy(true);
    setError(null);
    try {
      const found = await qrApi.lookup(token);
      if (!openQrTarget({ entityType: found.entity_type, entityId: found.entity_id })) throw new Error(tj('scanner.unknown'));
      close();
      showToast({ variant: 'success', title: tj('scanner.opened') });
    } catch (e) {
      setError(errorText(e));
    } finally {
      setBusy(false);
    }
  };
  const paste = async () => {
    try {
      const value = await navigator.clipboard.readText();
      setText(value);
      await openText(value);
    } catch {
      setError(tj('scanner.clipboard'));
    }
  };
  const startCamera = async () => {
    if (!navigator.mediaDevices?.getUserMedia) return setError(tj('scanner.noCamera'));
    try {
      stream.current = await navigator.mediaDevices.getUserMedia({ video: { facingMode: 'environment' } });
    } catch {
      return setError(tj('scanner.cameraDenied'));
    }
    setError(null);
    setCamera(true);
  };
  // Every shown frame is tried until a code is read or the camera stops.
  useEffect(() => {
    if (!camera || !video.current || !stream.current) return;
    const el = video.current;
    el.srcObject = stream.current;
    void el.play().catch(() => undefined);
    let live = true;
    let frame = 0;
    const tick = async () => {
      if (!live) return;
      if (el.readyState >= 2 && canvas.current) {
        const value = await decodeSource(el, canvas.current);
        if (value && live) {
          live = false;
          stopCamera();
          return void openText(value);
        }
      }
      frame = requestAnimationFrame(() => void tick());
    };
    frame = requestAnimationFrame(() => void tick());
    return () => {
      live = false;
      cancelAnimationFrame(frame);
    };
  }, [camera]);
  const readImage = async (f: File | undefined) => {
    if (!f || !canvas.current) return;
    try {
      const bitmap = await createImageBitmap(f);
      const value = await decodeSource(bitmap, canvas.current);
      if (!value) return setError(tj('scanner.noCode'));
      setText(value);
      await openText(value);
    } catch {
      setError(tj('scanner.noCode'));
    }
  };
  const hasCamera = typeof navigator !== 'undefined' && !!navigator.mediaDevices;
  return (
    <Dialog open={open} onClose={close} title={tj('scanner.title')} size="sm">
      <div className="qzn-qr-scanner" data-testid="qr-scanner">
        <form onSubmit={(e) => { e.preventDefault(); void openText(text); }}>
          <Input label={tj('scanner.label')} placeholder={tj('scanner.placeholder')} value={text} onChange={(e) => setText(e.target.value)} data-testid="qr-scanner-input" />
          <div className="qzn-qr-actions">
            <Button size="sm" type="submit" loading={busy} data-testid="qr-scanner-open">{tj('scanner.open')}</Button>
            <Button size="sm" variant="secondary" onClick={() => void paste()}>{tj('scanner.paste')}</Button>
            {hasCamera && !camera && <Button size="sm" variant="secondary" onClick={() => void startCamera()}>{tj('scanner.camera')}</Button>}
            {camera && <Button size="sm" variant="ghost" onClick={stopCamera}>{tj('scanner.stop')}</Button>}
            <Button size="sm" variant="secondary" onClick={() => file.current?.click()}>{tj('scanner.image')}</Button>
          </div>
        </form>
        <input ref={file} type="file" accept="image/*" hidden onChange={(e) => void readImage(e.target.files?.[0])} />
        {camera && <video ref={video} className="qzn-qr-video" muted playsInline />}
        <canvas ref={canvas} hidden />
        {error && <p className="qzn-qr-error" role="alert" data-testid="qr-scanner-error">{error}</p>}
      </div>
    </Dialog>
  );
}
