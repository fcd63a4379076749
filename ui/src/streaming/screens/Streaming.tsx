// The media hub: four sections ("Découvrir", "Diffuser", "Studio vidéo",
// "Publier") with their sub-sections, kept where the user left them. The
// studio and the capture tools load the first time they are opened.
import { lazy, Suspense } from 'react';
import { useTranslation } from 'react-i18next';
import { Spinner, Tabs } from '../../shell/kit';
import { Discover } from '../hub/Discover';
import { TvChannels } from '../hub/TvChannels';
import { MEDIA_SECTIONS, type MediaSection, useMediaSectionStore } from '../stores/mediaSection';
import { loadArticlesScreen, loadJournalsScreen } from '../../social';
import '../hub/hub.css';

const StreamStudio = lazy(() => import('../studio/StreamStudio'));
const RecorderScreen = lazy(() => import('../recorder/RecorderScreen'));
const HighlightsScreen = lazy(() => import('../recorder/HighlightsScreen'));
const VideoHubShell = lazy(() => import('../videohub/VideoHubShell'));
const JournalsScreen = lazy(loadJournalsScreen);
const ArticlesScreen = lazy(loadArticlesScreen);

const SECTION_FR: Record<MediaSection, string> = { discover: 'Découvrir', broadcast: 'Diffuser', videos: 'Studio vidéo', write: 'Publier' };
const SUB_FR: Record<string, string> = {
  studio: 'Studio',
  tv: 'TV 24/7',
  library: 'Bibliothèque',
  record: 'Enregistrer',
  highlights: 'Auto-Highlight',
  journals: 'Journaux',
  articles: 'Articles',
};

function Body({ section, sub }: { section: MediaSection; sub: string | undefined }) {
  if (section === 'discover') return <Discover />;
  if (section === 'broadcast') return sub === 'tv' ? <TvChannels /> : <StreamStudio />;
  if (section === 'videos') {
    if (sub === 'record') return <RecorderScreen />;
    if (sub === 'highlights') return <HighlightsScreen />;
    return <VideoHubShell />;
  }
  return sub === 'articles' ? <ArticlesScreen /> : <JournalsScreen />;
}

export function Streaming() {
  const { t } = useTranslation();
  const section = useMediaSectionStore((s) => s.activeSection);
  const subs = useMediaSectionStore((s) => s.activeSubSection);
  const openSection = useMediaSectionStore((s) => s.openSection);
  const setSubSection = useMediaSectionStore((s) => s.setSubSection);
  const children = MEDIA_SECTIONS[section] as readonly string[];
  const sub = subs[section];
  return (
    <div className="qzn-hub" data-testid="streaming-hub" data-section={section} data-sub={sub ?? ''}>
      <nav className="qzn-hub-nav">
        <Tabs
          variant="pill"
          ariaLabel={t('streaming.hub.sectionsLabel', 'Sections du hub média')}
          items={(Object.keys(MEDIA_SECTIONS) as MediaSection[]).map((s) => ({ value: s, label: t(`streaming.hub.sections.${s}`, SECTION_FR[s]) }))}
          value={section}
          onChange={(s) => openSection(s)}
        />
        {children.length > 1 && (
          <Tabs size="sm" ariaLabel={t('streaming.hub.subsLabel', 'Sous-sections')} items={children.map((s) => ({ value: s, label: t(`streaming.hub.subs.${s}`, SUB_FR[s]) }))} value={sub ?? children[0]} onChange={(s) => setSubSection(section, s)} />
        )}
      </nav>
      <div className="qzn-hub-body" key={`${section}/${sub ?? ''}`}>
        <Suspense fallback={<Spinner />}>
          <Body section={section} sub={sub} />
        </Suspense>
      </div>
    </div>
  );
}
