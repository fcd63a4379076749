#pragma once
// The built-in safety lexicon (sexual content, slurs, incitement to
// violence), its verdict on a text, and the log of refused texts that staff
// read.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/ctx.hpp"
#include "core/module.hpp"
#include "core/records.hpp"

namespace qzn {

struct SafetyVerdict {
    std::vector<std::string> categories;  // each once, in lexicon order
    std::vector<std::string> matched;     // terms hit, in lexicon order
    std::optional<std::string> reason;
    std::uint32_t score = 0;
    bool allowed = true;
};
constexpr std::string_view record_name(const SafetyVerdict*) {
    return "SafetyVerdict";
}
template <typename V, typename R>
requires same_record<R, SafetyVerdict>
void visit(V& v, R& r) {
    v.field("allowed", r.allowed);
    v.field("categories", r.categories);
    v.field("matched", r.matched);
    v.field("score", r.score);
    v.field("reason", r.reason);
}

// Folds a text to lower-case ASCII words separated by single spaces: ASCII
// capitals lowered, common accented small letters unaccented, leetspeak
// digits and signs read as letters, everything else a separator.
std::string normalize_safety_text(std::string_view text);
bool lexicon_term_matches(std::string_view normalized, std::string_view term);
SafetyVerdict scan_safety_lexicon(std::string_view text);

// Creates `safety_logs` when missing, once per process; throws "safety_logs
// create: {e}".
void ensure_safety_logs_table(Ctx& ctx);

// The module: its commands (and its schema steps and states, when it has any).
const ModuleDescriptor& safety_module();

}  // namespace qzn
