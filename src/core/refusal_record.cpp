#include "core/refusal_record.hpp"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

namespace qzn {

namespace {
constexpr std::size_t kMaxRecordedLine = 3000;
}  // namespace

void record_refusal(std::string_view json_text) {
    static const std::string path = [] {
        const char* raw = std::getenv("QZN_TEST_REFUSAL_RECORD");
        return std::string(raw ? raw : "");
    }();
    // The front end shows a longer text as sent, whatever it says; a short
    // line also lands in the file in one write.
    if (path.empty() || json_text.size() > kMaxRecordedLine) return;
    std::string line(json_text);
    line += '\n';
    static std::mutex mutex;
    const std::lock_guard lock(mutex);
    // Opened for each line in append mode: the line lands at the end of the
    // file whatever the other processes of the run wrote meanwhile.
    if (std::FILE* f = std::fopen(path.c_str(), "ab")) {
        std::fwrite(line.data(), 1, line.size(), f);
        std::fclose(f);
    }
}

}  // namespace qzn
