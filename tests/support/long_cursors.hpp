#pragma once
// Cursors far longer than any id, for the commands that page by one: a
// cursor of several mebibytes is read from its own copy, never from the
// freed argument, and answers the command's own refusal.
#include <malloc.h>

#include <cstddef>
#include <string>
#include <vector>

namespace qzn::test {

struct LongCursor {
    const char* name;
    std::string text;
};

// Blocks of 128 KiB and more go back to the system as soon as they are
// freed (glibc otherwise raises its threshold after the first such block
// and keeps the next ones mapped), so that a read through a view that
// outlived its text faults instead of meeting the stale bytes.
inline void unmap_large_blocks_when_freed() {
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
}

inline std::vector<LongCursor> long_cursors() {
    constexpr std::size_t kMebibyte = 1024 * 1024;
    return {
        {"1 MiB of letters", std::string(kMebibyte, 'A')},
        {"8 MiB of letters", std::string(8 * kMebibyte, 'A')},
        {"8 MiB of letters between spaces", " " + std::string(8 * kMebibyte, 'A') + " "},
        {"8 MiB of digits", std::string(8 * kMebibyte, '9')},
    };
}

}  // namespace qzn::test
