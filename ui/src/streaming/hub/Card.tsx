// The hub's card: a picture with its badge and count, then an optional
// avatar, the text lines and an optional trailing picture.
import type { ReactNode } from 'react';
import { Avatar, UserText } from '../../shell/kit';

export function HubCard({ testId, data, thumbnail, badge, badgeTone = 'live', count, avatar, lines, trailing, onOpen }: {
  testId: string;
  data: Record<string, string>;
  thumbnail: string | null;
  badge: string;
  badgeTone?: 'live' | 'tv';
  count?: string;
  avatar?: { src: string | null; name: string };
  lines: [string, ...(string | null | undefined)[]];
  trailing?: ReactNode;
  onOpen: () => void;
}) {
  const attrs = Object.fromEntries(Object.entries(data).map(([k, v]) => [`data-${k}`, v]));
  const [title, ...rest] = lines;
  return (
    <li>
      <button type="button" className="qzn-hub-card" data-testid={testId} {...attrs} onClick={onOpen}>
        <div className="qzn-hub-thumb">
          {thumbnail && <img src={thumbnail} alt="" />}
          <span className={`qzn-hub-badge${badgeTone === 'tv' ? ' tv' : ''}`}>{badge}</span>
          {count && <span className="qzn-hub-count">{count}</span>}
        </div>
        <div className="qzn-hub-card-body">
          {avatar && <Avatar src={avatar.src} name={avatar.name || '?'} size="sm" />}
          <div className="qzn-hub-card-text qzn-hub-grow">
            <UserText as="strong">{title}</UserText>
            {rest.map((l, i) => (l ? <small key={i}>{l}</small> : null))}
          </div>
          {trailing}
        </div>
      </button>
    </li>
  );
}
