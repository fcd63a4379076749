#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace qzn {

// The JSON type of the back end. Objects keep the order their members were
// inserted in, so a reply reads field by field as its record is specified.
using json = nlohmann::ordered_json;

// Text from the page or the network is parsed with parse_json only. Copying,
// printing or comparing a JSON value recurses once per level, so a document
// nested without bound would overflow the stack far from where it came in;
// deeper documents are refused while they are read.
inline constexpr std::size_t kMaxJsonDepth = 512;

enum class JsonFault {
    None,
    Malformed,  // not JSON text at all (or trailing garbage)
    TooDeep,    // well formed but nested beyond the limit
};

struct ParsedJson {
    JsonFault fault = JsonFault::None;
    // The document. Discarded when malformed; when too deep, every value
    // nested beyond the limit is replaced by null, so that the shallow
    // members (a message's id, say) can still be read for the answer.
    json value = json::value_t::discarded;
    // When too deep: the object keys (strings) and array indexes (numbers)
    // leading from the root to the first value that was refused.
    json deep_path = json::array();
    // When malformed: the parser's own description.
    std::string error;
    // The first object member named twice (parse_json keeps the later value):
    // its name, and the keys and indexes leading from the root to its object.
    std::optional<std::string> duplicate_key;
    json duplicate_path = json::array();

    bool ok() const { return fault == JsonFault::None; }
};

// Parses one JSON text, refusing nesting beyond `max_depth` containers (the
// root object or array is level 1). Neither the refusal nor the parse
// recurses, whatever the input.
ParsedJson parse_json(std::string_view text, std::size_t max_depth = kMaxJsonDepth);

// The same, refusing an object that names one member twice (malformed, with
// the error "duplicate field `name`"): for stored records, where the second
// value would otherwise silently win.
ParsedJson parse_json_unique_keys(std::string_view text, std::size_t max_depth = kMaxJsonDepth);

// "JSON nested deeper than 512 levels": what a refusal for depth says.
std::string too_deep_text(std::size_t max_depth = kMaxJsonDepth);

}  // namespace qzn
