// The "Affichage" section: preset window sizes with their breakpoint, to
// check the layout at a phone's, a tablet's or a desktop's width.
import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { errorText } from '../../../shell/bridge';
import { Button } from '../../../shell/kit';
import { breakpointOf } from '../../../shell/kit/breakpoints';
import { usePlatformCaps } from '../../../shell/layout/platform';
import { showToast } from '../../../shell/toasts';
import {
  BREAKPOINT_LABELS, DEFAULT_MIN, DEFAULT_SIZE, DISPLAY_PRESETS, PRESET_MIN, applyWindowSize, presetKey, type DisplayPreset, type PresetGroup,
} from '../display';
import type { SectionProps } from '../sectionMap';

function useViewport() {
  const read = () => ({ width: window.innerWidth, height: window.innerHeight });
  const [size, setSize] = useState(read);
  useEffect(() => {
    const on = () => setSize(read());
    window.addEventListener('resize', on);
    return () => window.removeEventListener('resize', on);
  }, []);
  return size;
}

const Badge = ({ width }: { width: number }) => {
  const bp = breakpointOf(width);
  return <span className={`qzn-admin-chip qzn-admin-bp-${bp}`} data-breakpoint={bp}>{bp} · {BREAKPOINT_LABELS[bp]}</span>;
};

export function DisplaySection(_props: SectionProps) {
  const { t } = useTranslation();
  const mobile = usePlatformCaps().kind === 'mobile';
  const viewport = useViewport();
  const [busy, setBusy] = useState<string | null>(null);
  if (mobile) return <p className="qzn-muted">{t('adminDisplay.desktopOnly')}</p>;
  const apply = async (key: string, size: { width: number; height: number }, minimum: { width: number; height: number }, done: string) => {
    setBusy(key);
    try {
      await applyWindowSize(size, minimum);
      showToast({ variant: 'success', title: done, description: `${size.width} × ${size.height}`, durationMs: 2500 });
    } catch (e) {
      showToast({ variant: 'danger', title: t('adminDisplay.failed'), description: errorText(e), durationMs: 5000 });
    } finally {
      setBusy(null);
    }
  };
  const preset = (p: DisplayPreset) => void apply(presetKey(p), p, PRESET_MIN, t('adminDisplay.applied'));
  return (
    <div className="qzn-admin-display">
      <div className="qzn-admin-card qzn-admin-row" data-testid="admin-display-viewport">
        <span>{t('adminDisplay.current', { width: viewport.width, height: viewport.height })}</span>
        <Badge width={viewport.width} />
        <Button size="sm" variant="secondary" loading={busy === 'reset'} data-testid="admin-display-reset" onClick={() => void apply('reset', DEFAULT_SIZE, DEFAULT_MIN, t('adminDisplay.restored'))}>
          {t('adminDisplay.reset')}
        </Button>
      </div>
      {(Object.keys(DISPLAY_PRESETS) as PresetGroup[]).map((group) => (
        <section key={group} className="qzn-admin-card">
          <h4>{t(`adminDisplay.groups.${group}`)}</h4>
          <div className="qzn-admin-presets">
            {DISPLAY_PRESETS[group].map((p) => (
              <button key={presetKey(p)} type="button" className="qzn-admin-preset" data-testid={`admin-display-preset-${presetKey(p)}`} disabled={busy !== null} onClick={() => preset(p)}>
                <strong>{p.name}</strong>
                <span>{p.width} × {p.height}</span>
                <Badge width={p.width} />
              </button>
            ))}
          </div>
        </section>
      ))}
    </div>
  );
}
