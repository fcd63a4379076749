// Preview pictures of links (posts and messages) come through the back end's
// guarded image fetch: the page never loads the address a linked page names.
import { cleanup, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeAll, describe, expect, it } from 'vitest';
import { installBridgeDouble } from '../../shell/bridge/double';
import { initI18n } from '../../shell/i18n';
import { useAuthStore } from '../../shell/stores/auth';
import { LinkCard } from '../dm/MessageParts';
import { LinkPreview } from './LinkPreview';

beforeAll(() => {
  initI18n();
  useAuthStore.setState({ token: 'tok', user: { id: '7', displayName: 'Zed', nickname: 'Zed' }, status: 'connected' });
});
afterEach(() => cleanup());

const outsideImages = () => [...document.querySelectorAll('img')].filter((img) => !img.getAttribute('src')?.startsWith('data:'));

describe('link preview pictures', () => {
  it('shows a post card picture as the data URL the back end fetched', async () => {
    const asked: unknown[] = [];
    installBridgeDouble()
      .handle('fetch_link_meta', () => ({ title: 'Page', image: 'https://tracker.example/pixel.png?v=1', url: 'https://site.example/a' }))
      .handle('fetch_image_data_url', (a) => {
        asked.push(a?.url);
        return 'data:image/png;base64,iVBORw0KGgo=';
      });
    render(<LinkPreview url="https://site.example/a" postId="p1" />);
    await waitFor(() => expect(screen.getByTestId('preview-image').getAttribute('src')).toBe('data:image/png;base64,iVBORw0KGgo='));
    expect(asked).toEqual(['https://tracker.example/pixel.png?v=1']);
    expect(outsideImages()).toEqual([]);
    expect(screen.getByText('Page')).toBeTruthy();
  });

  it('shows no picture when the guarded fetch refuses it, and keeps the card', async () => {
    installBridgeDouble()
      .handle('fetch_link_meta', () => ({ title: 'Interne', image: 'https://10.0.0.1/admin.png', url: 'https://site.example/b' }))
      .fail('fetch_image_data_url', 'Adresse interne refusée');
    render(<LinkPreview url="https://site.example/b" postId="p2" />);
    await screen.findByText('Interne');
    await waitFor(() => expect(document.querySelector('img')).toBeNull());
  });

  it('fetches a message card picture the same way', async () => {
    const asked: unknown[] = [];
    installBridgeDouble().handle('fetch_image_data_url', (a) => {
      asked.push(a?.url);
      return 'data:image/jpeg;base64,/9j/';
    });
    render(<LinkCard card={{ url: 'https://site.example/c', title: 'Msg', description: null, image: 'https://tracker.example/m.jpg', siteName: null }} />);
    await waitFor(() => expect(screen.getByTestId('preview-image').getAttribute('src')).toBe('data:image/jpeg;base64,/9j/'));
    expect(asked).toEqual(['https://tracker.example/m.jpg']);
    expect(outsideImages()).toEqual([]);
  });
});
