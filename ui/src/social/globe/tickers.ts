// The globe layers' frame tickers start looping as soon as they are made,
// and the layer library makes some only to read their defaults, at import:
// those loops would run on every display frame for the life of the page.
// A ticker with no one listening stops at its first frame; a layer that
// listens later starts it again when its animation resumes.
import FrameTickerModule from 'frame-ticker';

type Ticker = { onFrame(): void; pause(): void; onTick: { numItems: number }; onTickOncePerFrame: { numItems: number } };
const FrameTicker = ((FrameTickerModule as unknown as { default?: unknown }).default ?? FrameTickerModule) as { prototype: Ticker };

const proto = FrameTicker.prototype;
const onFrame = proto.onFrame;
proto.onFrame = function (this: Ticker) {
  if (this.onTick.numItems === 0 && this.onTickOncePerFrame.numItems === 0) {
    this.pause();
    return;
  }
  onFrame.call(this);
};
