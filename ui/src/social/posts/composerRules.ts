// What the composer checks before publishing and what it sends.
import type { GalleryDraft, PollDraft, PostType } from '../stores/composer';

export const TEXT_MAX = 500;
export const ARTICLE_MAX = 16000;
export const POLL_DURATIONS: [string, number][] = [['24 h', 24], ['3 j', 72], ['7 j', 168], ['30 j', 720]];
export const limitOf = (type: PostType) => (type === 'ARTICLE' ? ARTICLE_MAX : TEXT_MAX);

export const pollOptionsToSend = (poll: PollDraft) => poll.options.map((o) => o.trim()).filter(Boolean);

export function canPublish(d: { type: PostType; text: string; hasImage: boolean; hasVideo: boolean; poll: PollDraft; articleTitle: string; gallery: GalleryDraft[]; publishing: boolean }): boolean {
  if (d.publishing || Array.from(d.text).length > limitOf(d.type)) return false;
  switch (d.type) {
    case 'TEXT': return d.text.length > 0;
    case 'IMAGE': return d.hasImage;
    case 'VIDEO': return d.hasVideo;
    case 'POLL': {
      const filled = pollOptionsToSend(d.poll).length;
      return d.poll.question.trim() !== '' && filled >= 2 && filled <= 4;
    }
    case 'ARTICLE': {
      const t = Array.from(d.articleTitle.trim()).length;
      return t >= 1 && t <= 255 && d.text.length > 0;
    }
    case 'GALLERY': return d.gallery.length > 0;
  }
}

/** The overlay text of a video goes in front of its content. */
export const videoContent = (overlay: string, content: string) => (overlay.trim() ? `${overlay.trim()}${content ? '\n' : ''}${content}` : content);
