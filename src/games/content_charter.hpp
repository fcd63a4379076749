#pragma once
// The content charter: a fixed filter that blocks texts asking for harmful
// software or fraud and warns about announced exact copies of products. The
// editor guard runs every project check through it and journals the verdict
// in "editor/audit.jsonl".
#include <string>
#include <string_view>
#include <vector>

#include "core/json.hpp"
#include "core/module.hpp"
#include "core/records.hpp"

namespace qzn {

struct CharterResult {
    bool ok = true;
    bool blocked = false;
    std::vector<std::string> warnings;
};
constexpr std::string_view record_name(const CharterResult*) {
    return "CharterResult";
}
template <typename V, typename R>
requires same_record<R, CharterResult>
void visit(V& v, R& r) {
    v.field("ok", r.ok);
    v.field("blocked", r.blocked);
    v.field("warnings", r.warnings);
}

// Never fails; the assistant's prompt check calls it too.
CharterResult charter_scan(std::string_view text);
json charter_result_json(const CharterResult& result);

const ModuleDescriptor& content_charter_module();

}  // namespace qzn
