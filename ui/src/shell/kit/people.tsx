// People on screen: avatars with their fallbacks, styled user names, the
// texts they write and country flags.
import { useEffect, useMemo, useState, type CSSProperties, type ElementType, type HTMLAttributes, type ReactNode } from 'react';
import {
  AVATAR_SIZES,
  avatarCandidates,
  avatarGradient,
  countryCode,
  flagEmoji,
  initials,
  STATUS_DOT_COLOURS,
  statusDotSize,
  styledNameLayout,
  type AvatarSize,
  type AvatarStatus,
} from './display';
import { kitConfig } from './config';

const PRELOAD_CACHE_LIMIT = 500;
const MISS_RETRY_MS = 60_000;
const preloaded = new Map<string, { ok: Promise<boolean>; at: number; missed?: boolean }>();

/** Loads an image off screen; answers whether it loaded. Answers are kept so
 *  a list of avatars does not ask again for the same addresses; a miss is
 *  asked again after a minute (the link may have been down). */
export const avatarLoader = {
  load(url: string): Promise<boolean> {
    const known = preloaded.get(url);
    if (known && !(known.missed && Date.now() - known.at >= MISS_RETRY_MS)) return known.ok;
    const entry: { ok: Promise<boolean>; at: number; missed?: boolean } = { ok: Promise.resolve(false), at: Date.now() };
    entry.ok = new Promise<boolean>((resolve) => {
      const img = new Image();
      img.onload = () => resolve(true);
      img.onerror = () => {
        entry.missed = true;
        entry.at = Date.now();
        resolve(false);
      };
      img.src = url;
    });
    preloaded.delete(url);
    if (preloaded.size >= PRELOAD_CACHE_LIMIT) preloaded.delete(preloaded.keys().next().value as string);
    preloaded.set(url, entry);
    return entry.ok;
  },
  forget() {
    preloaded.clear();
  },
};

export interface AvatarProps {
  src?: string | null;
  name?: string | null;
  size?: AvatarSize | number;
  status?: AvatarStatus | null;
  derivedFallback?: boolean;
  fallbackBg?: string;
  className?: string;
  alt?: string;
}

export function Avatar({ src, name, size = 'md', status, derivedFallback = true, fallbackBg, className = '', alt }: AvatarProps) {
  const px = typeof size === 'number' ? size : AVATAR_SIZES[size];
  const candidates = useMemo(() => avatarCandidates(src, name, derivedFallback), [src, name, derivedFallback]);
  const key = candidates.join('\n');
  const [shown, setShown] = useState<string | null>(null);

  useEffect(() => {
    let live = true;
    setShown(null);
    void (async () => {
      for (const url of candidates) {
        const ok = await avatarLoader.load(url);
        if (!live) return;
        if (ok) {
          setShown(url);
          return;
        }
      }
    })();
    return () => {
      live = false;
    };
    // The candidate list is keyed by its text; a new array with the same addresses changes nothing.
  }, [key]);

  const label = alt ?? name ?? '';
  const dot = statusDotSize(px);
  const style: CSSProperties = { width: px, height: px, fontSize: Math.max(9, Math.round(px * 0.38)) };
  return (
    <span className={`qzn-avatar ${className}`} style={style} data-testid="avatar">
      {shown ? (
        <img src={shown} alt={label} width={px} height={px} draggable={false} />
      ) : (
        <span className="qzn-avatar-initials" role="img" aria-label={label || undefined} style={{ background: fallbackBg ?? avatarGradient(name ?? '') }}>
          {initials(name ?? '')}
        </span>
      )}
      {status && (
        <i className="qzn-avatar-dot" data-status={status} style={{ width: dot, height: dot, background: STATUS_DOT_COLOURS[status] }} />
      )}
    </span>
  );
}

export function StyledUserName({ nickname, username, style, fallbackColor, className = '' }: {
  nickname?: string | null; username?: string | null; style?: string | null; fallbackColor?: string; className?: string;
}) {
  const layout = styledNameLayout(nickname, username, style);
  if (layout.kind === 'plain') {
    return <span dir="auto" className={`qzn-username ${className}`} style={fallbackColor ? { color: fallbackColor } : undefined}>{layout.text}</span>;
  }
  if (layout.kind === 'runs') {
    return (
      <span dir="auto" className={`qzn-username ${className}`}>
        {layout.runs.map((r, i) => (
          <span key={i} style={{ color: r.c, fontWeight: r.b ? 700 : undefined, fontStyle: r.i ? 'italic' : undefined }}>{r.t}</span>
        ))}
      </span>
    );
  }
  return (
    <span dir="auto" className={`qzn-username ${className}`} style={{ color: layout.colour ?? fallbackColor, fontWeight: layout.bold ? 700 : undefined, fontStyle: layout.italic ? 'italic' : undefined }}>
      {layout.text}
    </span>
  );
}

/** Text a user wrote (a message, a description, a title), read in the
 *  direction of its own first letter (the style sheet's `qzn-user-text`):
 *  a French sentence under an Arabic interface keeps its full stop at its
 *  end, an Arabic one under a French interface reads right to left, and
 *  either stays aligned with the interface around it. */
export function UserText({ as: Tag = 'span', className, children, ...rest }: { as?: ElementType; children: ReactNode } & HTMLAttributes<HTMLElement>) {
  return <Tag className={className ? `qzn-user-text ${className}` : 'qzn-user-text'} {...rest}>{children}</Tag>;
}

export const flagImageUrl = (code: string) => kitConfig().flagImageUrl.replace('{code}', encodeURIComponent(code.toLowerCase()));

/** A flag picture for a code or a country name, the emoji when unknown or when the picture fails. */
export function FlagImage({ code, country, size = 20, className = '' }: { code?: string | null; country?: string | null; size?: number; className?: string }) {
  const resolved = countryCode(code ?? country ?? null);
  const [failed, setFailed] = useState(false);
  useEffect(() => setFailed(false), [resolved]);
  if (!resolved || failed) {
    return <span className={`qzn-flag-emoji ${className}`} role="img" aria-label={resolved ?? undefined} style={{ fontSize: Math.round(size * 0.8) }}>{flagEmoji(resolved)}</span>;
  }
  return (
    <img className={`qzn-flag ${className}`} src={flagImageUrl(resolved)} alt={resolved} width={size} height={Math.round((size * 3) / 4)} loading="lazy" onError={() => setFailed(true)} />
  );
}
