import { act, cleanup, fireEvent, render, renderHook, screen } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { Pager, usePager } from './pager';

afterEach(cleanup);

describe('usePager', () => {
  it.each([
    [0, 20, 1, 0, 0],
    [45, 20, 3, 0, 20],
    [45, 50, 1, 0, 45],
    [100, 10, 10, 0, 10],
  ])('%i items by %i make %i page(s), first page %i..%i', (total, size, pages, start, end) => {
    const { result } = renderHook(() => usePager(total, 'k', size));
    expect([result.current.totalPages, result.current.start, result.current.end]).toEqual([pages, start, end]);
  });

  it('returns to page 1 when the reset key or the size changes, and stays within the last page', () => {
    const { result, rerender } = renderHook(({ total, key }) => usePager(total, key), { initialProps: { total: 95, key: 'all' } });
    act(() => result.current.setPage(5));
    expect([result.current.page, result.current.start, result.current.end]).toEqual([5, 80, 95]);
    rerender({ total: 50, key: 'all' });
    expect(result.current.page).toBe(3);
    rerender({ total: 50, key: 'unread' });
    expect(result.current.page).toBe(1);
    act(() => result.current.setPage(2));
    act(() => result.current.setPageSize(10));
    expect([result.current.page, result.current.pageSize, result.current.totalPages]).toEqual([1, 10, 5]);
  });
});

function Harness({ total, start = 1 }: { total: number; start?: number }) {
  const pager = usePager(total, 'k');
  return (
    <>
      <button type="button" onClick={() => pager.setPage(start)}>
        go
      </button>
      <Pager pager={pager} total={total} label="éléments" hideWhenSingle />
    </>
  );
}

describe('Pager', () => {
  const shown = () => Array.from(screen.getByTestId('pager').querySelectorAll('button:not([aria-label]), .qzn-pager-gap')).map((e) => e.textContent);

  it.each([
    [160, 5, ['1', '…', '4', '5', '6', '…', '8']],
    [140, 4, ['1', '2', '3', '4', '5', '6', '7']],
  ])('%i items on page %i show %j', (total, page, items) => {
    render(<Harness total={total} start={page} />);
    fireEvent.click(screen.getByText('go'));
    expect(shown()).toEqual(items);
    expect(screen.getByText(`${total} éléments`)).toBeTruthy();
  });

  it('disables the ends, offers the sizes and hides itself for a single page', () => {
    const { unmount } = render(<Harness total={41} />);
    expect((screen.getByRole('button', { name: 'Page précédente' }) as HTMLButtonElement).disabled).toBe(true);
    expect(Array.from(screen.getByRole('combobox').querySelectorAll('option')).map((o) => o.textContent)).toEqual(['10', '20', '50', '100']);
    expect(screen.getByText('Par page')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Page suivante' }));
    fireEvent.click(screen.getByRole('button', { name: 'Page suivante' }));
    expect((screen.getByRole('button', { name: 'Page suivante' }) as HTMLButtonElement).disabled).toBe(true);
    unmount();
    render(<Harness total={20} />);
    expect(screen.queryByTestId('pager')).toBeNull();
  });
});
