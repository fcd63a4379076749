#pragma once
// Subtitles of streams, keyed by a numeric stream id: live cues (short timed
// lines in a source language, polled by viewers a moment later and
// translated on request) and archived tracks (whole srt or vtt documents, one
// per stream, language and format). Each cue keeps who pushed it and each
// track who saved it: only they may correct or replace it.
#include "core/ctx.hpp"
#include "core/module.hpp"

namespace qzn {

// Creates both subtitle tables (and their author columns) once per process;
// fails with "stream_subtitle_cues create: {e}" or "stream_subtitle_tracks
// create: {e}".
void ensure_stream_subs_tables(Ctx& ctx);

const ModuleDescriptor& stream_subs_module();

}  // namespace qzn
