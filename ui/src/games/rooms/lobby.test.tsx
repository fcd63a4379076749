import { act, fireEvent, render, screen } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import { flush, roomsDouble } from './testSupport';
import { LOBBY_POLL_MS, RoomLobby } from './RoomLobby';
import { ROOM_GAMES } from './registry';
import { roundsArg } from './tac2d/lobby';

type Raw = Record<string, unknown>;
const { bridge: b, argsOf } = roomsDouble();

const bombixRoom = (o: Raw = {}) => ({ id: 42, code: 'AB2CDE', host_user: 7, status: 'open', biome: 'classic', is_host: true, member_count: 1, ...o });
const tac2dRoom = (o: Raw = {}) => ({
  id: 51, code: 'KM7PQR', host_user: 7, status: 'open', team_size: 2, target_rounds: 8, is_host: true, member_count: 1, count_t: 1, count_ct: 0, ...o,
});
const member = (userId: number, pseudo: string, o: Raw = {}) => ({ user_id: userId, pseudo, avatar_url: null, is_host: userId === 7, seat: -1, ...o });

function openLobby(game: 'bombix' | 'tac2d', onStart = vi.fn(), onClose = vi.fn()) {
  const view = render(<RoomLobby config={ROOM_GAMES[game]} onClose={onClose} onStart={onStart} />);
  return { ...view, onStart, onClose };
}

describe('join by code', () => {
  it('upper-cases, cuts the 7th character and submits from 4 characters only', async () => {
    b().handle('bombix_join', () => bombixRoom({ is_host: false }));
    openLobby('bombix');
    fireEvent.click(screen.getByTestId('room-join-code'));
    const input = screen.getByTestId('room-code-input') as HTMLInputElement;
    fireEvent.change(input, { target: { value: 'ab2' } });
    expect(input.value).toBe('AB2');
    expect(screen.getByTestId('room-join-submit')).toHaveProperty('disabled', true);
    fireEvent.keyDown(input, { key: 'Enter' });
    await flush();
    expect(b().callsOf('bombix_join')).toHaveLength(0);
    fireEvent.change(input, { target: { value: 'ab2cde7' } });
    expect(input.value).toBe('AB2CDE');
    fireEvent.keyDown(input, { key: 'Enter' });
    await flush();
    expect(argsOf('bombix_join')).toEqual([{ code: 'AB2CDE' }]);
    expect(screen.getByTestId('room-code').textContent).toBe('AB2CDE');
    expect(screen.getByTestId('room-waiting').textContent).toBe("En attente de l'hôte…");
  });

  it('"Retour" goes back to the menu', () => {
    openLobby('bombix');
    fireEvent.click(screen.getByTestId('room-join-code'));
    fireEvent.click(screen.getByTestId('room-back'));
    expect(screen.getByTestId('room-menu')).toBeTruthy();
  });
});

describe('menu failures', () => {
  it.each([
    ['room-create', 'bombix_create', 'Impossible de créer le salon.'],
    ['room-join-random', 'bombix_join_random', 'Impossible de rejoindre une partie.'],
  ])('%s shows the command\'s sentence, else its own', async (button, cmd, fallback) => {
    openLobby('bombix');
    b().fail(cmd, 'Aucune partie ouverte à rejoindre pour le moment. Crée la tienne !');
    fireEvent.click(screen.getByTestId(button));
    await flush();
    expect(screen.getByTestId('room-error').textContent).toBe('Aucune partie ouverte à rejoindre pour le moment. Crée la tienne !');
    b().fail(cmd, '');
    fireEvent.click(screen.getByTestId(button));
    await flush();
    expect(screen.getByTestId('room-error').textContent).toBe(fallback);
    expect(screen.getByTestId('room-menu')).toBeTruthy();
  });

  it('a failed join by code says so', async () => {
    b().fail('bombix_join', '');
    openLobby('bombix');
    fireEvent.click(screen.getByTestId('room-join-code'));
    fireEvent.change(screen.getByTestId('room-code-input'), { target: { value: 'ZZZZ' } });
    fireEvent.click(screen.getByTestId('room-join-submit'));
    await flush();
    expect(screen.getByTestId('room-error').textContent).toBe('Impossible de rejoindre le salon.');
  });
});

describe('room view', () => {
  it('polls the lobby at once and every 2 s, and the host starts from the minimum', async () => {
    b().handle('bombix_create', () => bombixRoom());
    const lobbies = [
      { room: bombixRoom(), members: [member(7, 'alice')] },
      { room: bombixRoom({ member_count: 2 }), members: [member(7, 'alice'), member(9, 'bob')] },
    ];
    let firstAnswer: () => void = () => undefined;
    const first = new Promise<void>((resolve) => (firstAnswer = resolve));
    b().handle('bombix_lobby', async () => {
      if (lobbies.length === 2) await first;
      return lobbies.shift() ?? { room: bombixRoom({ member_count: 2 }), members: [member(7, 'alice'), member(9, 'bob')] };
    });
    b().handle('bombix_start', () => bombixRoom({ status: 'playing', member_count: 2 }));
    const { onStart } = openLobby('bombix');
    fireEvent.click(screen.getByTestId('room-create'));
    await flush();
    expect(screen.getByTestId('room-members').textContent).toBe('Chargement…');
    firstAnswer();
    await flush();
    expect(b().callsOf('bombix_lobby')).toHaveLength(1);
    expect(screen.getAllByTestId('room-member').map((m) => m.textContent)).toEqual(['Aalicehôte']);
    const start = screen.getByTestId('room-start') as HTMLButtonElement;
    expect(start.textContent).toBe('Attends 2 joueurs');
    expect(start.disabled).toBe(true);
    await flush(LOBBY_POLL_MS);
    expect(b().callsOf('bombix_lobby')).toHaveLength(2);
    expect(screen.getAllByTestId('room-member')).toHaveLength(2);
    expect(start.textContent).toBe('Démarrer la partie');
    fireEvent.click(start);
    await flush();
    expect(onStart).toHaveBeenCalledTimes(1);
    expect(onStart).toHaveBeenCalledWith(42);
  });

  it('a guest whose poll sees "playing" reports the start once, and polls no more', async () => {
    b().handle('bombix_join_random', () => bombixRoom({ is_host: false, host_user: 3 }));
    const playing = { room: bombixRoom({ status: 'playing', is_host: false, member_count: 2 }), members: [member(3, 'host', { is_host: true }), member(7, 'me')] };
    b().handle('bombix_lobby', () => playing);
    const { onStart } = openLobby('bombix');
    fireEvent.click(screen.getByTestId('room-join-random'));
    await flush();
    await flush(LOBBY_POLL_MS * 3);
    expect(onStart).toHaveBeenCalledTimes(1);
    expect(onStart).toHaveBeenCalledWith(42);
    expect(b().callsOf('bombix_lobby')).toHaveLength(1);
  });

  it('a failed start shows the command\'s sentence, else the game\'s own', async () => {
    b().handle('tac2d_create', () => tac2dRoom({ member_count: 2, count_ct: 1 }));
    b().handle('tac2d_lobby', () => ({ room: tac2dRoom({ member_count: 2, count_ct: 1 }), members: [member(7, 'a', { team: 'T' }), member(9, 'b', { team: 'CT' })] }));
    b().fail('tac2d_start', '');
    const { onStart } = openLobby('tac2d');
    fireEvent.click(screen.getByTestId('room-create'));
    await flush();
    fireEvent.click(screen.getByTestId('room-start'));
    await flush();
    expect(screen.getByTestId('room-error').textContent).toBe('Impossible de démarrer la partie.');
    expect(onStart).not.toHaveBeenCalled();
  });

  it.each([
    { when: 'in the room, before the start', inRoom: true, afterStart: false, leaves: 1 },
    { when: 'after the start', inRoom: true, afterStart: true, leaves: 0 },
    { when: 'in the menu, without a room', inRoom: false, afterStart: false, leaves: 0 },
  ])('closing $when sends $leaves leave', async ({ inRoom, afterStart, leaves }) => {
    b().handle('bombix_create', () => bombixRoom({ member_count: 2 }));
    b().handle('bombix_lobby', () => ({ room: bombixRoom({ member_count: 2 }), members: [member(7, 'a'), member(9, 'b')] }));
    b().handle('bombix_start', () => bombixRoom({ status: 'playing' }));
    b().handle('bombix_leave', () => null);
    const { unmount } = openLobby('bombix');
    if (inRoom) {
      fireEvent.click(screen.getByTestId('room-create'));
      await flush();
    }
    if (afterStart) {
      fireEvent.click(screen.getByTestId('room-start'));
      await flush();
    }
    unmount();
    await flush();
    expect(argsOf('bombix_leave')).toEqual(leaves ? [{ roomId: 42 }] : []);
  });

  it('the code button copies the code and ticks for 1.5 s', async () => {
    const writeText = vi.fn(() => Promise.resolve());
    Object.defineProperty(navigator, 'clipboard', { value: { writeText }, configurable: true });
    b().handle('bombix_create', () => bombixRoom());
    b().handle('bombix_lobby', () => ({ room: bombixRoom(), members: [member(7, 'a')] }));
    openLobby('bombix');
    fireEvent.click(screen.getByTestId('room-create'));
    await flush();
    fireEvent.click(screen.getByTestId('room-code'));
    await flush();
    expect(writeText).toHaveBeenCalledWith('AB2CDE');
    expect(screen.getByTestId('room-code').textContent).toBe('AB2CDE');
    expect(screen.getByTestId('room-code-copied')).toBeTruthy();
    await flush(1500);
    expect(screen.queryByTestId('room-code-copied')).toBeNull();
  });

  it('"Quitter" closes the dialog', async () => {
    b().handle('bombix_create', () => bombixRoom());
    b().handle('bombix_lobby', () => ({ room: bombixRoom(), members: [member(7, 'a')] }));
    const { onClose } = openLobby('bombix');
    fireEvent.click(screen.getByTestId('room-create'));
    await flush();
    fireEvent.click(screen.getByTestId('room-leave'));
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it('a room answered after the dialog closed is left at once', async () => {
    let answer: (v: unknown) => void = () => undefined;
    b().handle('bombix_create', () => new Promise((resolve) => (answer = resolve)));
    b().handle('bombix_leave', () => null);
    const { unmount } = openLobby('bombix');
    fireEvent.click(screen.getByTestId('room-create'));
    unmount();
    await flush();
    expect(b().callsOf('bombix_leave')).toHaveLength(0);
    answer(bombixRoom());
    await flush();
    expect(argsOf('bombix_leave')).toEqual([{ roomId: 42 }]);
    expect(b().callsOf('bombix_lobby')).toHaveLength(0);
  });
});

describe('bomb-maze map', () => {
  it('the host picks a biome: shown at once, then the answered room holds', async () => {
    b().handle('bombix_create', () => bombixRoom());
    b().handle('bombix_lobby', () => ({ room: bombixRoom(), members: [member(7, 'a')] }));
    let answer: (v: unknown) => void = () => undefined;
    b().handle('bombix_set_map', () => new Promise((resolve) => (answer = resolve)));
    openLobby('bombix');
    fireEvent.click(screen.getByTestId('room-create'));
    await flush();
    expect(screen.getByTestId('bombix-biome-classic').getAttribute('aria-pressed')).toBe('true');
    expect(screen.getByTestId('bombix-biome-banquise').getAttribute('title')).toBe('On dérape sur la glace.');
    fireEvent.click(screen.getByTestId('bombix-biome-banquise'));
    expect(screen.getByTestId('bombix-biome-banquise').getAttribute('aria-pressed')).toBe('true');
    expect(argsOf('bombix_set_map')).toEqual([{ roomId: 42, biome: 'banquise' }]);
    await act(async () => answer(bombixRoom({ biome: 'banquise' })));
    expect(screen.getByTestId('bombix-biome-banquise').getAttribute('aria-pressed')).toBe('true');
    b().fail('bombix_set_map', '');
    fireEvent.click(screen.getByTestId('bombix-biome-volcan'));
    await flush();
    expect(screen.getByTestId('room-error').textContent).toBe('Impossible de changer la carte.');
  });

  it('a guest sees the map without choosing it', async () => {
    b().handle('bombix_join_random', () => bombixRoom({ is_host: false, host_user: 3, biome: 'foret' }));
    b().handle('bombix_lobby', () => ({ room: bombixRoom({ is_host: false, host_user: 3, biome: 'foret' }), members: [member(3, 'h'), member(7, 'me')] }));
    openLobby('bombix');
    fireEvent.click(screen.getByTestId('room-join-random'));
    await flush();
    expect(screen.getByTestId('room-view').textContent).toContain("Carte · seul l'hôte choisit");
    expect(screen.getByTestId('bombix-biome-foret').getAttribute('aria-pressed')).toBe('true');
    expect(screen.getByTestId('bombix-biome-desert')).toHaveProperty('disabled', true);
  });
});

describe('shooter lobby', () => {
  it('creates with the chosen format and rounds, and lists the teams', async () => {
    b().handle('tac2d_create', (a) => tac2dRoom({ team_size: a?.teamSize, target_rounds: a?.targetRounds ?? 8 }));
    b().handle('tac2d_lobby', () => ({ room: tac2dRoom({ team_size: 1, target_rounds: 2 }), members: [member(7, 'alice', { team: 'T' })] }));
    openLobby('tac2d');
    expect(screen.getByTestId('room-create').textContent).toBe('Créer une partie');
    expect(screen.getByTestId('room-menu').textContent).toContain('Génère un code et compose les équipes.');
    expect(screen.getByTestId('tac2d-format-2').getAttribute('aria-pressed')).toBe('true');
    fireEvent.click(screen.getByTestId('tac2d-format-1'));
    fireEvent.change(screen.getByTestId('tac2d-rounds'), { target: { value: '2' } });
    fireEvent.click(screen.getByTestId('room-create'));
    await flush();
    expect(argsOf('tac2d_create')).toEqual([{ teamSize: 1, targetRounds: 2 }]);
    expect(screen.getByTestId('room-view').textContent).toContain('Code — partage-le · format 1v1 · 2 manches');
    expect(screen.getByTestId('tac2d-team-T').textContent).toContain('alice');
    expect(screen.getByTestId('tac2d-join-T').textContent).toBe('Complet');
    expect(screen.getByTestId('tac2d-join-CT').textContent).toBe('Rejoindre CT');
    const start = screen.getByTestId('room-start');
    expect(start.textContent).toBe('Attends 2 joueurs');
  });

  it('sends null rounds when the field is empty, and the start waits for both teams', async () => {
    b().handle('tac2d_create', () => tac2dRoom({ member_count: 2, count_t: 2 }));
    b().handle('tac2d_lobby', () => ({ room: tac2dRoom({ member_count: 2, count_t: 2 }), members: [member(7, 'a', { team: 'T' }), member(9, 'b', { team: 'T' })] }));
    b().handle('tac2d_set_team', () => ({ room: tac2dRoom({ member_count: 2, count_t: 1, count_ct: 1 }), members: [member(9, 'b', { team: 'CT' }), member(7, 'a', { team: 'T' })] }));
    openLobby('tac2d');
    fireEvent.click(screen.getByTestId('room-create'));
    await flush();
    expect(argsOf('tac2d_create')).toEqual([{ teamSize: 2, targetRounds: null }]);
    const start = screen.getByTestId('room-start');
    expect(start.textContent).toBe('Compose les deux équipes');
    expect(start.getAttribute('title')).toBe('Il faut au moins un joueur dans chaque équipe');
    fireEvent.click(screen.getByTestId('tac2d-join-CT'));
    await flush();
    expect(argsOf('tac2d_set_team')).toEqual([{ roomId: 51, team: 'CT' }]);
    expect(screen.getByTestId('tac2d-team-CT').textContent).toContain('b');
    expect(start.textContent).toBe('Démarrer la partie');
    b().fail('tac2d_set_team', '');
    fireEvent.click(screen.getByTestId('tac2d-join-T'));
    await flush();
    expect(screen.getByTestId('room-error').textContent).toBe("Impossible de changer d'équipe.");
  });

  it('runs the match in the lobby\'s dialog once the room plays', async () => {
    b().handle('tac2d_join', () => tac2dRoom({ is_host: false, host_user: 3 }));
    b().handle('tac2d_lobby', () => ({ room: tac2dRoom({ status: 'playing', is_host: false }), members: [member(3, 'h', { team: 'T', is_host: true }), member(7, 'me', { team: 'CT' })] }));
    b().handle('tac2d_state', () => ({
      room: tac2dRoom({ status: 'playing' }), width: 480, height: 360, walls: [], players: [], bullets: [], phase: 'buy', seconds_left: 10, round: 1,
      score_t: 0, score_ct: 0, target_rounds: 8, round_winner: null, match_winner: null, my_money: 800, my_weapon: 0, weapons: [], bomb: null,
      bomb_sites: [], started: true,
    }));
    b().handle('tac2d_input', () => null);
    await act(async () => {
      await ROOM_GAMES.tac2d.loadMatch();
    });
    const { onStart } = openLobby('tac2d');
    fireEvent.click(screen.getByTestId('room-join-code'));
    fireEvent.change(screen.getByTestId('room-code-input'), { target: { value: 'km7pqr' } });
    fireEvent.click(screen.getByTestId('room-join-submit'));
    await flush();
    await flush();
    expect(onStart).toHaveBeenCalledTimes(1);
    await flush();
    expect(screen.getByTestId('tac2d-match')).toBeTruthy();
    expect(screen.queryByTestId('room-lobby')).toBeNull();
  });

  it.each([
    ['', null], ['2', 2], ['0', 1], ['100', 30], ['2.4', 2], ['-3', 1], ['x', null],
  ])('the rounds field %j sends %j', (text, sent) => {
    expect(roundsArg(text)).toBe(sent);
  });
});
