// The crop dialog over a picture of a given size (the page's image loader is
// replaced, jsdom decodes none): the refusal of tiny pictures, the footer of
// the initial frame, the confirmed rectangle, and no closing while busy.
import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { initI18n } from '../../shell/i18n';
import { CropModal } from './CropModal';

let size = { w: 0, h: 0 };
class FakeImage {
  naturalWidth = 0;
  naturalHeight = 0;
  onload: (() => void) | null = null;
  onerror: (() => void) | null = null;
  set src(_v: string) {
    setTimeout(() => {
      this.naturalWidth = size.w;
      this.naturalHeight = size.h;
      if (size.w > 0) this.onload?.();
      else this.onerror?.();
    }, 0);
  }
}
const RealImage = globalThis.Image;

beforeEach(() => {
  initI18n();
  globalThis.Image = FakeImage as unknown as typeof Image;
});
afterEach(() => {
  cleanup();
  globalThis.Image = RealImage;
});

describe('crop dialog', () => {
  it.each([
    [{ w: 15, h: 400 }, 'Image trop petite (min 16×16 px).'],
    [{ w: 0, h: 0 }, "Impossible de charger l'image."],
  ])('a %o picture shows "%s"', async (s, text) => {
    size = s;
    render(<CropModal open path={null} src="data:x" kind="avatar" busy={false} onCancel={() => undefined} onConfirm={() => undefined} />);
    await screen.findByText(text);
    expect(screen.getByTestId('crop-confirm')).toHaveProperty('disabled', true);
  });

  it('confirms the centred frame in source pixels and cannot be closed while busy', async () => {
    size = { w: 1440, h: 960 };
    const onConfirm = vi.fn();
    const onCancel = vi.fn();
    const { rerender } = render(<CropModal open path={null} src="data:x" kind="wallpaper" busy={false} onCancel={onCancel} onConfirm={onConfirm} />);
    await screen.findByText('Crop : 1152 × 648 px · source 1440 × 960');
    expect(screen.getByText('Ratio 16:9.')).toBeTruthy();
    fireEvent.click(screen.getByTestId('crop-confirm'));
    expect(onConfirm).toHaveBeenCalledWith({ x: 144, y: 156, w: 1152, h: 648 });
    rerender(<CropModal open path={null} src="data:x" kind="wallpaper" busy onCancel={onCancel} onConfirm={onConfirm} />);
    expect(screen.getByTestId('crop-confirm').textContent).toBe('Upload…');
    fireEvent.keyDown(document, { key: 'Escape' });
    fireEvent.click(screen.getByText('Annuler'));
    await waitFor(() => expect(onCancel).not.toHaveBeenCalled());
  });
});
