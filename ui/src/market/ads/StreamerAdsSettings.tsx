// The settings section "Publicités": the streamer's ad choices, then the
// offers made to them.
import { StreamerOffersSection } from './OfferSections';
import { StreamerAdsSection } from './StreamerSections';

export function StreamerAdsSettings() {
  return (
    <>
      <StreamerAdsSection />
      <StreamerOffersSection />
    </>
  );
}
