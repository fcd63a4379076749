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

namespace qzn {

struct SafetyVerdict {
    std::vector<std::string> categories;  // each once, in lexicon order
    std::vector<std::string> matched;     // terms hit, in lexicon order
    std::optional<std::string> reason;
    std::uint32_t score = 0;
    bool allowed = true;
};

// Folds a text to lower-case ASCII words separated by single spaces: ASCII
// capitals lowered, common accented small letters unaccented, leetspeak
// digits and signs read as letters, everything else a separator.
std::string normalize_safety_text(std::string_view text);
bool lexicon_term_matches(std::string_view normalized, std::string_view term);
SafetyVerdict scan_safety_lexicon(std::string_view text);
json safety_verdict_json(const SafetyVerdict& verdict);

// Creates `safety_logs` when missing, once per process; throws "safety_logs
// create: {e}".
void ensure_safety_logs_table(Ctx& ctx);

// The module: its commands (and its schema steps and states, when it has any).
const ModuleDescriptor& safety_module();

}  // namespace qzn
