#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

// The members one object of a call's arguments may hold. Reading stays
// linear whatever the width, but every later look-up of an argument scans its
// object: far wider objects than any screen sends are refused.
inline constexpr std::size_t kMaxJsonMembers = 10000;
// No bound on the members of an object (documents other than requests).
inline constexpr std::size_t kAnyJsonMembers = static_cast<std::size_t>(-1);

// The memory the values of a call's arguments may take once built. The
// text's own cap does not bound it: a small object costs some thirty times
// its few bytes of text, so a body of millions of them would take gigabytes.
// Counted as the parse allocates (each container's room as it grows, each
// long text), so that the refusal comes before the memory is taken; an array
// of bytes as numbers, the widest form a screen sends, fits up to 8 Mi
// elements.
inline constexpr std::size_t kMaxJsonBuilt = 136u << 20;
// No bound on the memory of the values (documents other than requests).
inline constexpr std::size_t kAnyJsonBuilt = static_cast<std::size_t>(-1);

enum class JsonFault {
    None,
    Malformed,  // not JSON text at all (or trailing garbage)
    TooDeep,    // well formed but nested beyond the limit
    TooWide,    // well formed but an object holds more members than the limit
    TooLarge,   // well formed but its values would take more memory than the limit
};

struct ParsedJson {
    JsonFault fault = JsonFault::None;
    // The document. Discarded when malformed; when too deep, every value
    // nested beyond the limit is replaced by null, so that the shallow
    // members (a message's id, say) can still be read for the answer; when
    // too large, every value past the limit is dropped, except the scalars
    // directly under a root object (a message's id and command), which the
    // text's own cap bounds.
    json value = json::value_t::discarded;
    // When too deep: the object keys (strings) and array indexes (numbers)
    // leading from the root to the first value that was refused.
    json deep_path = json::array();
    // When too wide: the keys and indexes leading from the root to the
    // first object that had too many members. Its members beyond the limit
    // are dropped (their values only read through), the rest is kept.
    json wide_path = json::array();
    // When malformed: the parser's own description.
    std::string error;
    // The first object member named twice (parse_json keeps the later value):
    // its name, and the keys and indexes leading from the root to its object.
    std::optional<std::string> duplicate_key;
    json duplicate_path = json::array();
    // What the values built take from the heap, as counted against the
    // limit: what holding the document costs.
    std::size_t built = 0;

    bool ok() const { return fault == JsonFault::None; }
};

// Parses one JSON text, refusing nesting beyond `max_depth` containers (the
// root object or array is level 1), objects of more than `max_members`
// members and values that would take more than `max_built` bytes. Neither
// the refusal nor the parse recurses, whatever the input, and the time it
// takes grows with the text's length only.
ParsedJson parse_json(std::string_view text, std::size_t max_depth = kMaxJsonDepth,
                      std::size_t max_members = kAnyJsonMembers, std::size_t max_built = kAnyJsonBuilt);

// The same, refusing an object that names one member twice (malformed, with
// the error "duplicate field `name`"): for stored records, where the second
// value would otherwise silently win.
ParsedJson parse_json_unique_keys(std::string_view text, std::size_t max_depth = kMaxJsonDepth);

// A value that carries the JSON text of a reply written already (a
// JsonText of core/records.hpp): the dispatcher sends that text as it is.
// It is a binary value of a subtype of its own, which no parse of text makes.
json json_text_value(std::vector<std::uint8_t> text);
// The text a value made by json_text_value carries, or null.
const std::vector<std::uint8_t>* json_text_of(const json& value);

// "JSON nested deeper than 512 levels": what a refusal for depth says.
std::string too_deep_text(std::size_t max_depth = kMaxJsonDepth);
// "objet JSON de plus de 10000 membres": what a refusal for width says.
std::string too_wide_text(std::size_t max_members = kMaxJsonMembers);

}  // namespace qzn
