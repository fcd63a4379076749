// The shared pager: page-size and page state for a list of `total` items, and
// the bar that moves through it.
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { pagerItems } from './display';
import './pager.css';

export const PAGE_SIZES = [10, 20, 50, 100] as const;

export interface PagerState {
  page: number;
  pageSize: number;
  totalPages: number;
  /** Index of the first item of the page. */
  start: number;
  /** Index one past the last item of the page. */
  end: number;
  setPage(page: number): void;
  setPageSize(size: number): void;
}

export function pageCount(total: number, size: number): number {
  return Math.max(1, Math.ceil(Math.max(0, total) / Math.max(1, size)));
}

/** Page state that goes back to page 1 when `resetKey` or the page size
 *  changes, and never points past the last page. */
export function usePager(total: number, resetKey: unknown, initialPageSize = 20): PagerState {
  const [pageSize, setSize] = useState(initialPageSize);
  const [page, setRawPage] = useState(1);
  const [seenKey, setSeenKey] = useState(resetKey);
  let current = page;
  if (!Object.is(seenKey, resetKey)) {
    // Adjusted during render so the first frame after a filter change
    // already shows page 1.
    setSeenKey(resetKey);
    setRawPage(1);
    current = 1;
  }
  const totalPages = pageCount(total, pageSize);
  current = Math.min(Math.max(1, current), totalPages);
  const start = (current - 1) * pageSize;
  return {
    page: current,
    pageSize,
    totalPages,
    start,
    end: Math.min(start + pageSize, Math.max(0, total)),
    setPage: (p) => setRawPage(Math.min(Math.max(1, Math.floor(p) || 1), totalPages)),
    setPageSize: (size) => {
      setSize(size);
      setRawPage(1);
    },
  };
}

export function Pager({ pager, total, label, hideWhenSingle = false, sizes = PAGE_SIZES }: {
  pager: PagerState;
  total: number;
  /** Names what is counted, shown after the total. */
  label?: string;
  hideWhenSingle?: boolean;
  sizes?: readonly number[];
}) {
  const { t } = useTranslation();
  if (hideWhenSingle && pager.totalPages <= 1) return null;
  const { page, totalPages } = pager;
  return (
    <nav className="qzn-pager" aria-label={t('pager.aria', 'Pagination')} data-testid="pager">
      <span className="qzn-pager-total">
        {total}
        {label ? ` ${label}` : ''}
      </span>
      <button type="button" aria-label={t('pager.previous', 'Page précédente')} disabled={page <= 1} onClick={() => pager.setPage(page - 1)}>
        ‹
      </button>
      {pagerItems(page, totalPages).map((item, i) =>
        item === '…' ? (
          <span key={`gap-${i}`} className="qzn-pager-gap">
            …
          </span>
        ) : (
          <button key={item} type="button" aria-current={item === page ? 'page' : undefined} className={item === page ? 'active' : ''} onClick={() => pager.setPage(item)}>
            {item}
          </button>
        ),
      )}
      <button type="button" aria-label={t('pager.next', 'Page suivante')} disabled={page >= totalPages} onClick={() => pager.setPage(page + 1)}>
        ›
      </button>
      <label className="qzn-pager-size">
        {t('pager.perPage', 'Par page')}
        <select value={pager.pageSize} onChange={(e) => pager.setPageSize(Number(e.target.value))}>
          {sizes.map((s) => (
            <option key={s} value={s}>
              {s}
            </option>
          ))}
        </select>
      </label>
    </nav>
  );
}
