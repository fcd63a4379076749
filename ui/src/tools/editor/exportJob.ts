// The export panel's choices and its rendering, which is simulated: the job
// advances on a timer and writes an encoder-style log, but produces no file.
import { tr } from '../../shell/i18n/tr';
import { localId } from './timeline';

export type PresetId = '1080p60' | '720p30' | '480p';
export type VideoCodec = 'h264' | 'h265' | 'vp9' | 'prores';
export type AudioCodec = 'aac' | 'opus' | 'flac';
export type Container = 'mp4' | 'webm' | 'mov' | 'mkv';
export type HwAccel = 'none' | 'nvenc' | 'videotoolbox' | 'qsv' | 'amf';

export const PRESETS: Record<PresetId, { label: string; w: number; h: number; fps: number; kbps: number }> = {
  '1080p60': { label: '1080p 60fps', w: 1920, h: 1080, fps: 60, kbps: 12000 },
  '720p30': { label: '720p 30fps', w: 1280, h: 720, fps: 30, kbps: 5000 },
  '480p': { label: '480p 30fps', w: 854, h: 480, fps: 30, kbps: 2000 },
};
export const VIDEO_CODECS: Record<VideoCodec, { label: string; encoder: string; container: Container }> = {
  h264: { label: 'H.264', encoder: 'libx264', container: 'mp4' },
  h265: { label: 'H.265/HEVC', encoder: 'libx265', container: 'mp4' },
  vp9: { label: 'VP9', encoder: 'libvpx-vp9', container: 'webm' },
  prores: { label: 'ProRes', encoder: 'prores_ks', container: 'mov' },
};
export const AUDIO_CODECS: Record<AudioCodec, { label: string; encoder: string; kbps: number }> = {
  aac: { label: 'AAC', encoder: 'aac', kbps: 192 },
  opus: { label: 'Opus', encoder: 'libopus', kbps: 160 },
  flac: { label: 'FLAC', encoder: 'flac', kbps: 900 },
};
export const CONTAINERS: Record<Container, { mime: string }> = {
  mp4: { mime: 'video/mp4' },
  webm: { mime: 'video/webm' },
  mov: { mime: 'video/quicktime' },
  mkv: { mime: 'video/x-matroska' },
};
export const HW_ACCELS: Record<HwAccel, { label: string; available: boolean; codecs: VideoCodec[] }> = {
  none: { label: 'Logiciel (CPU)', available: true, codecs: ['h264', 'h265', 'vp9', 'prores'] },
  nvenc: { label: 'NVENC', available: true, codecs: ['h264', 'h265'] },
  videotoolbox: { label: 'VideoToolbox', available: false, codecs: ['h264', 'h265'] },
  qsv: { label: 'Quick Sync', available: false, codecs: ['h264', 'h265'] },
  amf: { label: 'AMF', available: false, codecs: ['h264', 'h265'] },
};

export interface ExportConfig {
  preset: PresetId;
  videoCodec: VideoCodec;
  audioCodec: AudioCodec;
  container: Container;
  hwAccel: HwAccel;
  bitrateMode: 'vbr' | 'cbr';
  videoBitrateKbps: number;
  audioBitrateKbps: number;
  twoPass: boolean;
  outputName: string;
}

export const defaultExportConfig = (preset: PresetId = '1080p60'): ExportConfig => ({
  preset,
  videoCodec: 'h264',
  audioCodec: 'aac',
  container: 'mp4',
  hwAccel: 'none',
  bitrateMode: 'vbr',
  videoBitrateKbps: PRESETS[preset].kbps,
  audioBitrateKbps: 192,
  twoPass: false,
  outputName: '',
});

export interface ExportJob {
  id: string;
  config: ExportConfig;
  startedAt: number;
  finishedAt: number | null;
  progressPct: number;
  currentStep: string;
  status: 'rendering' | 'done' | 'failed';
  errorReason: string | null;
  outputPath: string | null;
  logLines: string[];
}
export const MAX_LOG_LINES = 120;

/** The hardware accelerator actually used: only an available one that
 *  supports the codec, else the software encoder. */
export const usedAccel = (c: ExportConfig): HwAccel | null =>
  c.hwAccel !== 'none' && HW_ACCELS[c.hwAccel].available && HW_ACCELS[c.hwAccel].codecs.includes(c.videoCodec) ? c.hwAccel : null;

export function videoEncoder(c: ExportConfig): string {
  const accel = usedAccel(c);
  if (!accel) return VIDEO_CODECS[c.videoCodec].encoder;
  return `${c.videoCodec === 'h265' ? 'hevc' : 'h264'}_${accel}`;
}

const underscored = (name: string) => name.trim().replace(/\s+/g, '_');
export const outputPath = (c: ExportConfig, projectName: string) => `~/Vidéos/Qu3nzo/${underscored(c.outputName) || underscored(projectName)}.${c.container}`;

export function commandLine(c: ExportConfig, projectName: string): string {
  const p = PRESETS[c.preset];
  const v = Math.round(c.videoBitrateKbps);
  const rate = c.bitrateMode === 'cbr' ? `-b:v ${v}k -minrate ${v}k -maxrate ${v}k -bufsize ${2 * v}k` : `-b:v ${v}k -maxrate ${Math.round(1.5 * v)}k -bufsize ${2 * v}k`;
  return [
    `ffmpeg -i qu3nzo://project/${underscored(projectName)}.edl`,
    `-vf scale=${p.w}:${p.h}`,
    `-r ${p.fps}`,
    `${c.twoPass ? '-pass 1/2 ' : ''}-c:v ${videoEncoder(c)}`,
    rate,
    `-c:a ${AUDIO_CODECS[c.audioCodec].encoder} -b:a ${Math.round(c.audioBitrateKbps)}k`,
    '-movflags +faststart -y',
    outputPath(c, projectName),
  ].join(' ');
}

export function startJob(c: ExportConfig, projectName: string, now = Date.now()): ExportJob {
  return {
    id: localId('exp', 4, now),
    config: { ...c },
    startedAt: now,
    finishedAt: null,
    progressPct: 0,
    currentStep: tr('videoEditor.tables.steps.prepare', 'Préparation FFmpeg'),
    status: 'rendering',
    errorReason: null,
    outputPath: null,
    logLines: [`$ ${commandLine(c, projectName)}`, 'ffmpeg version 6.1 (simulation Qu3nzo) Copyright (c) 2000-2024 the FFmpeg developers'],
  };
}

function stepOf(c: ExportConfig, pct: number): string {
  if (pct < 20) return tr('videoEditor.tables.steps.read', 'Lecture sources');
  if (pct < 50) {
    const accel = usedAccel(c);
    return `${tr('videoEditor.tables.steps.encode', 'Encodage vidéo · {{codec}}', { codec: c.videoCodec.toUpperCase() })}${accel ? ` [${HW_ACCELS[accel].label}]` : ''}`;
  }
  if (pct < 80) return tr('videoEditor.tables.steps.mix', 'Mixage audio · {{codec}}', { codec: c.audioCodec.toUpperCase() });
  return tr('videoEditor.tables.steps.mux', 'Mux conteneur {{container}}', { container: c.container.toUpperCase() });
}

function logLine(c: ExportConfig, pct: number, durationSec: number): string {
  const p = PRESETS[c.preset];
  if (pct < 20) return `Input #0, edl, from 'qu3nzo://project': Duration ${durationSec.toFixed(2)} s · Stream #0:0 Video ${p.w}x${p.h} · Stream #0:1 Audio`;
  const frame = Math.round((pct / 100) * durationSec * p.fps);
  if (pct < 80) return `frame=${frame} fps=${p.fps} q=23.0 size=${Math.round((frame / p.fps) * (c.videoBitrateKbps / 8))}kB time=${(frame / p.fps).toFixed(2)} bitrate=${c.videoBitrateKbps}kbits/s`;
  return `[${c.container} @ muxer] writing ${c.container.toUpperCase()} trailer · ${Math.round(pct)} %`;
}

const keepLog = (lines: string[]) => lines.slice(-MAX_LOG_LINES);

/** One tick of the simulated render (every 400 ms). */
export function tickJob(job: ExportJob, projectName: string, durationSec: number, rand = Math.random, now = Date.now()): ExportJob {
  if (job.status !== 'rendering') return job;
  const pct = Math.min(100, job.progressPct + 4 + rand() * 3);
  if (pct >= 100) {
    const out = outputPath(job.config, projectName);
    return {
      ...job,
      progressPct: 100,
      currentStep: tr('videoEditor.tables.steps.done', 'Export terminé'),
      status: 'done',
      finishedAt: now,
      outputPath: out,
      logLines: keepLog([...job.logLines, logLine(job.config, 99, durationSec), `Output written to ${out}`, 'Export terminé']),
    };
  }
  return { ...job, progressPct: pct, currentStep: stepOf(job.config, pct), logLines: keepLog([...job.logLines, logLine(job.config, pct, durationSec)]) };
}

export function cancelJob(job: ExportJob, now = Date.now()): ExportJob {
  if (job.status !== 'rendering') return job;
  return { ...job, status: 'failed', errorReason: tr('videoEditor.tables.steps.cancelled', "Annulé par l'utilisateur"), finishedAt: now, currentStep: tr('videoEditor.tables.steps.failed', 'Export échoué'), logLines: keepLog([...job.logLines, 'Exiting normally, received signal 2.']) };
}
