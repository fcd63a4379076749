// The bomb maze's lobby extra: the host picks the map among the five biomes.
import { useTranslation } from 'react-i18next';
import { bombixApi } from '../../api';
import type { RoomExtrasProps } from '../config';
import { failureText } from '../lifecycle';
import { BIOMES } from './biomes';

export function BombixMap({ room, onRoom, onError }: RoomExtrasProps) {
  const { t } = useTranslation();
  const current = room.biome ?? 'classic';
  const pick = async (biome: string) => {
    // Shown at once; the answer's room then holds.
    onRoom({ ...room, biome });
    try {
      onRoom(await bombixApi.setMap(room.id, biome));
    } catch (e) {
      onError(failureText(e, t('rooms.bombix.mapFailed')));
    }
  };
  return (
    <div className="qzn-rooms-map">
      <h4 className="qzn-rooms-heading">
        {t('rooms.bombix.map')}
        {!room.isHost && <span className="qzn-muted">{t('rooms.bombix.hostOnly')}</span>}
      </h4>
      <div className="qzn-rooms-row" role="group">
        {BIOMES.map((b) => (
          <button key={b.id} type="button" className="qzn-rooms-pick" aria-pressed={current === b.id} disabled={!room.isHost}
            title={t(`rooms.bombix.biomes.${b.id}.effect`)} data-testid={`bombix-biome-${b.id}`} onClick={() => void pick(b.id)}>
            <span aria-hidden>{b.emoji}</span> {t(`rooms.bombix.biomes.${b.id}.label`)}
          </button>
        ))}
      </div>
    </div>
  );
}
