#pragma once
// A crash leaves its trace on the error output before the process ends:
// "[crash] signal 11 (SIGSEGV) in thread 1234", then one line per frame
// ("program(+0x1f2e3) [0x55d0...]"), which addr2line turns into a place in
// the sources of the same build. The process then ends by that signal as it
// would have, so whoever waits for it learns it crashed.

namespace qzn::platform {

// Installs the report for the crash signals; called first thing in main.
void report_crashes();

}  // namespace qzn::platform
