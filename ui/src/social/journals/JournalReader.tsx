// The journal reader: the chapters in a side panel, the chosen chapter with
// its images and embedded videos, a like, the share link and the QR.
import { useEffect, useRef, useState } from 'react';
import { Heart, QrCode, Share2 } from 'lucide-react';
import { ArrowLeft } from '../../shell/kit/dirIcons';
import { Button, EmptyState, SafeHtml } from '../../shell/kit';
import { showToast } from '../../shell/toasts';
import { usePublishedVideos } from '../served';
import { gradientOf, journalShareLink, layoutOf, TITLE_FONTS } from './model';
import { JournalQrDialog } from './QrCodes';
import { useJournalStore } from './store';
import { useJournalTexts } from './texts';
import './journals.css';

export function JournalReader({ journalId, onBack }: { journalId: string; onBack: () => void }) {
  const tj = useJournalTexts();
  const entry = useJournalStore((s) => s.entries.find((e) => e.id === journalId));
  const videos = usePublishedVideos();
  const [chapterId, setChapterId] = useState<string | null>(null);
  const [liked, setLiked] = useState(false);
  const [qrOpen, setQrOpen] = useState(false);
  const counted = useRef<string | null>(null);
  useEffect(() => {
    if (!entry || counted.current === entry.id) return;
    counted.current = entry.id;
    useJournalStore.getState().actions.bump(entry.id, 'views');
  }, [entry?.id]);
  if (!entry) {
    return (
      <div className="qzn-jr" data-testid="journal-reader">
        <Button size="sm" variant="ghost" leftIcon={<ArrowLeft size={14} />} onClick={onBack}>{tj('reader.back')}</Button>
        <EmptyState title={tj('reader.notFound')} description={tj('reader.notFoundHint')} />
      </div>
    );
  }
  const chapter = entry.chapters.find((c) => c.id === chapterId) ?? entry.chapters[0];
  const layout = layoutOf(entry.layout);
  const gradient = gradientOf(entry.coverDesign.bgGradient);
  const like = () => {
    if (liked) return;
    setLiked(true);
    useJournalStore.getState().actions.bump(entry.id, 'likes');
    showToast({ variant: 'success', title: tj('reader.thanks'), description: tj('reader.thanksHint') });
  };
  const share = () => {
    const link = journalShareLink(entry.slug);
    const done = navigator.clipboard?.writeText(link);
    if (!done) return showToast({ variant: 'warning', title: tj('reader.copyUnavailable') });
    done.then(() => showToast({ variant: 'success', title: tj('reader.linkCopied'), description: link }), () => showToast({ variant: 'warning', title: tj('reader.copyUnavailable') }));
  };
  const images = chapter?.attachments.filter((a) => a.kind === 'image') ?? [];
  const embeds = chapter?.attachments.filter((a) => a.kind === 'video') ?? [];
  return (
    <div className="qzn-jr" data-testid="journal-reader" data-journal-id={entry.id}>
      <header className="qzn-jr-cover" style={{ background: entry.coverUrl && /^https?:\/\//.test(entry.coverUrl) ? `url(${JSON.stringify(entry.coverUrl)}) center/cover` : gradient.css, color: gradient.text, aspectRatio: layout.ratio }}>
        <h1 style={{ fontFamily: TITLE_FONTS[entry.coverDesign.titleFont] ?? TITLE_FONTS.fraunces }} data-testid="journal-reader-title">{entry.title}</h1>
        <p>{entry.summary || tj('reader.chapters', { count: entry.chapters.length })}</p>
      </header>
      <div className="qzn-jr-body">
        <aside className="qzn-jr-side">
          <Button size="sm" variant="ghost" leftIcon={<ArrowLeft size={14} />} onClick={onBack} data-testid="journal-reader-back">{tj('reader.back')}</Button>
          <p className="qzn-jr-author"><bdi>@{entry.authorPseudo}</bdi></p>
          <h4>{tj('reader.chaptersTitle')}</h4>
          <ol>
            {entry.chapters.map((c) => (
              <li key={c.id}>
                <button type="button" className={c.id === chapter?.id ? 'active' : ''} aria-current={c.id === chapter?.id} onClick={() => setChapterId(c.id)} data-testid="journal-reader-chapter">
                  {c.title} <small>{tj('reader.minutes', { count: c.readingMinutes })}</small>
                </button>
              </li>
            ))}
          </ol>
          {entry.tags.length > 0 && (
            <>
              <h4>{tj('reader.tags')}</h4>
              <p className="qzn-jr-tags">{entry.tags.map((t) => <span key={t} className="qzn-tag">#{t}</span>)}</p>
            </>
          )}
        </aside>
        {chapter && (
          <article className="qzn-jr-chapter" style={{ maxWidth: layout.width }}>
            <header>
              <h2 data-testid="journal-reader-chapter-title">{chapter.title}</h2>
              <small>{tj('reader.minutes', { count: chapter.readingMinutes })}</small>
              <div className="qzn-jr-actions">
                <Button size="sm" variant={liked ? 'secondary' : 'primary'} leftIcon={<Heart size={14} />} onClick={like} disabled={liked}>{liked ? tj('reader.liked') : tj('reader.like')}</Button>
                <Button size="sm" variant="secondary" leftIcon={<Share2 size={14} />} onClick={share}>{tj('reader.share')}</Button>
                <Button size="sm" variant="secondary" leftIcon={<QrCode size={14} />} onClick={() => setQrOpen(true)} data-testid="journal-reader-qr">{tj('qr.show')}</Button>
              </div>
            </header>
            {chapter.contentHtml.replace(/<[^>]*>/g, '').trim() ? <SafeHtml html={chapter.contentHtml} className="qzn-jr-content" /> : <p className="qzn-muted">{tj('reader.empty')}</p>}
            {images.length > 0 && (
              <section>
                <h4>{tj('reader.images')}</h4>
                {images.map((a) => <figure key={a.id}><img src={a.url} alt={a.caption} /><figcaption>{a.caption}</figcaption></figure>)}
              </section>
            )}
            {embeds.length > 0 && (
              <section>
                <h4>{tj('reader.videos')}</h4>
                {embeds.map((a) => {
                  const v = videos.find((x) => x.id === a.refId);
                  return <p key={a.id}>{v ? `🎬 ${v.title}` : tj('reader.videoMissing')}</p>;
                })}
              </section>
            )}
            <footer className="qzn-muted">{tj('reader.views', { count: entry.views })}</footer>
          </article>
        )}
      </div>
      <JournalQrDialog open={qrOpen} onClose={() => setQrOpen(false)} slug={entry.slug} title={entry.title} coverUrl={entry.coverUrl || null} />
    </div>
  );
}
