#include "core/json.hpp"

#include <algorithm>
#include <unordered_map>
#include <vector>

#include <fmt/format.h>

namespace qzn {

namespace {

// The members of an object in their order: appended to directly, since the
// object's own insertion looks every earlier member up first.
using Members = json::object_t::Container;

// Finds the members of one object being read by their name: a scan while the
// object is small, a hash index from its 16th member on, so that reading a
// wide object takes time in proportion to its members, not their square.
class MemberIndex {
public:
    std::optional<std::size_t> find(const Members& members, const std::string& name) {
        if (by_name_.empty()) {
            if (members.size() < kIndexFrom) {
                for (std::size_t i = 0; i < members.size(); ++i) {
                    if (members[i].first == name) return i;
                }
                return std::nullopt;
            }
            by_name_.reserve(members.size() * 2);
            for (std::size_t i = 0; i < members.size(); ++i) by_name_.emplace(members[i].first, i);
        }
        const auto found = by_name_.find(name);
        if (found == by_name_.end()) return std::nullopt;
        return found->second;
    }
    // After `members` took one more member at its end.
    void appended(const Members& members) {
        if (!by_name_.empty()) by_name_.emplace(members.back().first, members.size() - 1);
    }

private:
    static constexpr std::size_t kIndexFrom = 16;
    std::unordered_map<std::string, std::size_t> by_name_;
};

// What one allocation of `bytes` takes from the heap: glibc's chunk, its
// header included, at least 32 bytes.
constexpr std::size_t heap_chunk(std::size_t bytes) {
    if (bytes == 0) return 0;
    return std::max<std::size_t>(32, (bytes + 8 + 15) & ~std::size_t{15});
}

// What a vector of `size` elements of `element` bytes, at `capacity`, takes
// more once one more element is pushed: nothing while it has room, else the
// doubled buffer less the one it leaves.
constexpr std::size_t growth(std::size_t size, std::size_t capacity, std::size_t element) {
    if (size < capacity) return 0;
    const std::size_t doubled = capacity == 0 ? 1 : capacity * 2;
    return heap_chunk(doubled * element) - heap_chunk(capacity * element);
}

// The heap a text of `capacity` takes beyond its own record: none while it
// fits the record itself (15 bytes in libstdc++).
constexpr std::size_t text_heap(std::size_t capacity) {
    return capacity <= 15 ? 0 : heap_chunk(capacity + 1);
}

// Builds the document from the parser's events (the parser itself keeps its
// nesting in a vector, not on the stack). A container that would open past
// the limit is stored as null and its contents are only counted, so nothing
// deeper than the limit is ever built; a member past an object's limit is
// read through and dropped the same way. What the values take from the heap
// is counted before each is built: past the limit no more is built, except
// the scalars of the root object (so that an answer still finds its id).
class BoundedBuilder final : public nlohmann::json_sax<json> {
public:
    BoundedBuilder(ParsedJson& out, std::size_t max_depth, std::size_t max_members, std::size_t max_built,
                   bool refuse_duplicates)
        : out_(out),
          max_depth_(max_depth),
          max_members_(max_members),
          max_built_(max_built),
          refuse_duplicates_(refuse_duplicates) {}

    bool null() override { return scalar(nullptr); }
    bool boolean(bool value) override { return scalar(value); }
    bool number_integer(number_integer_t value) override { return scalar(value); }
    bool number_unsigned(number_unsigned_t value) override { return scalar(value); }
    bool number_float(number_float_t value, const string_t&) override { return scalar(value); }
    bool string(string_t& value) override {
        const std::size_t cost = heap_chunk(sizeof(string_t)) + text_heap(value.capacity());
        return scalar(std::move(value), cost);
    }
    bool binary(binary_t& value) override {
        const std::size_t cost = heap_chunk(sizeof(binary_t)) + heap_chunk(value.capacity());
        return scalar(json::binary(std::move(value)), cost);
    }

    bool start_object(std::size_t) override { return open(json::object(), heap_chunk(sizeof(json::object_t))); }
    bool start_array(std::size_t) override { return open(json::array(), heap_chunk(sizeof(json::array_t))); }
    bool end_object() override { return close(); }
    bool end_array() override { return close(); }

    bool key(string_t& name) override {
        if (skipped_ > 0) return true;
        if (over_ && !under_root_object()) {
            drop_next_ = true;
            return true;
        }
        auto& members = static_cast<Members&>(open_.back()->get_ref<json::object_t&>());
        if (const auto found = indexes_.back().find(members, name)) {
            if (refuse_duplicates_) {
                out_.fault = JsonFault::Malformed;
                out_.error = fmt::format("duplicate field `{}`", name);
                return false;
            }
            if (!out_.duplicate_key) {
                out_.duplicate_key = name;
                out_.duplicate_path = path_to_open_object();
            }
            // The later value takes the earlier one's place.
            slot_ = &members[*found].second;
        } else if (members.size() >= max_members_) {
            if (out_.fault == JsonFault::None) {
                out_.fault = JsonFault::TooWide;
                out_.wide_path = path_to_open_object();
            }
            drop_next_ = true;
            return true;
        } else {
            const std::size_t cost =
                growth(members.size(), members.capacity(), sizeof(Members::value_type)) + text_heap(name.size());
            if (!afford(cost)) {
                drop_next_ = true;
                return true;
            }
            if (members.size() == members.capacity()) grow(members);
            members.emplace_back(name, nullptr);
            indexes_.back().appended(members);
            slot_ = &members.back().second;
        }
        trail_.back() = std::move(name);
        return true;
    }

    std::size_t built() const { return built_; }

    bool parse_error(std::size_t, const std::string&, const json::exception& e) override {
        out_.fault = JsonFault::Malformed;
        out_.error = e.what();
        return false;
    }

private:
    // Stores a finished value where the document expects the next one.
    json* place(json value) {
        if (open_.empty()) {
            out_.value = std::move(value);
            return &out_.value;
        }
        json& parent = *open_.back();
        if (parent.is_array()) {
            trail_.back() = parent.size();
            parent.push_back(std::move(value));
            return &parent.back();
        }
        *slot_ = std::move(value);
        return slot_;
    }

    // Doubles the room of an object's members. The vector itself would copy
    // each member as it grows (a member's name is const, so the pair cannot
    // move), and with it the whole of every value: a wide array beside one
    // more key would be built twice. Here the values move; no open
    // container lies among them, since the object being filled is the
    // innermost one.
    static void grow(Members& members) {
        Members grown;
        grown.reserve(members.empty() ? 1 : members.size() * 2);
        for (auto& [name, value] : members) grown.emplace_back(name, std::move(value));
        members.swap(grown);
    }

    // The keys and indexes from the root to the innermost open container.
    json path_to_open_object() const {
        json path = json::array();
        for (std::size_t i = 0; i + 1 < trail_.size(); ++i) path.push_back(trail_[i]);
        return path;
    }

    // Whether the next value is a member of the root object: its scalars
    // are kept past the limit of memory (their text bounds them, the width
    // limit their number).
    bool under_root_object() const { return open_.size() == 1 && open_.front()->is_object(); }

    // What storing the next value takes beyond the value itself: the room
    // of its slot in an array (a member's slot was counted with its key).
    std::size_t slot_cost() const {
        if (open_.empty()) return 0;
        const json& parent = *open_.back();
        if (!parent.is_array()) return 0;
        const auto& elements = parent.get_ref<const json::array_t&>();
        return growth(elements.size(), elements.capacity(), sizeof(json));
    }

    // Counts `cost` when it fits the limit; past it, refuses it and every
    // later one.
    bool afford(std::size_t cost) {
        if (under_root_object()) {
            built_ += cost;
            return true;
        }
        if (over_) return false;
        if (cost > max_built_ - built_) {
            over_ = true;
            if (out_.fault == JsonFault::None) out_.fault = JsonFault::TooLarge;
            return false;
        }
        built_ += cost;
        return true;
    }

    bool scalar(json value, std::size_t cost = 0) {
        if (skipped_ > 0) return true;
        if (drop_next_) {
            drop_next_ = false;
            return true;
        }
        if (!afford(cost + slot_cost())) return true;
        place(std::move(value));
        return true;
    }

    bool open(json container, std::size_t cost) {
        if (skipped_ > 0) {
            ++skipped_;
            return true;
        }
        if (drop_next_) {
            drop_next_ = false;
            skipped_ = 1;
            return true;
        }
        if (open_.size() >= max_depth_) {
            place(nullptr);
            if (out_.fault == JsonFault::None) {
                out_.fault = JsonFault::TooDeep;
                out_.deep_path = json(trail_);
            }
            skipped_ = 1;
            return true;
        }
        // A container under the root object is kept only while the limit
        // holds: its contents would not be.
        if (!open_.empty() && (over_ || !afford(cost + slot_cost()))) {
            skipped_ = 1;
            return true;
        }
        open_.push_back(place(std::move(container)));
        trail_.push_back(nullptr);
        indexes_.emplace_back();
        return true;
    }

    bool close() {
        if (skipped_ > 0) {
            --skipped_;
            return true;
        }
        open_.pop_back();
        trail_.pop_back();
        indexes_.pop_back();
        return true;
    }

    ParsedJson& out_;
    std::size_t max_depth_;
    std::size_t max_members_;
    std::size_t max_built_;
    std::vector<json*> open_;           // the containers being filled, outermost first
    std::vector<json> trail_;           // per open container: the key or index being filled
    std::vector<MemberIndex> indexes_;  // per open container: its members by name (objects)
    json* slot_ = nullptr;              // the member named by the last key
    std::size_t skipped_ = 0;           // levels opened inside a refused container
    std::size_t built_ = 0;             // what the values built take from the heap
    bool over_ = false;                 // the values reached the limit of memory
    bool drop_next_ = false;            // the next value belongs to a member past the limit
    bool refuse_duplicates_;
};

ParsedJson parse_with(std::string_view text, std::size_t max_depth, std::size_t max_members, std::size_t max_built,
                      bool refuse_duplicates) {
    ParsedJson out;
    out.value = nullptr;
    BoundedBuilder builder(out, max_depth, max_members, max_built, refuse_duplicates);
    json::sax_parse(text, &builder);
    if (out.fault == JsonFault::Malformed) {
        out.value = json(json::value_t::discarded);
        out.deep_path = json::array();
        out.wide_path = json::array();
    } else {
        out.built = builder.built();
    }
    return out;
}

}  // namespace

ParsedJson parse_json(std::string_view text, std::size_t max_depth, std::size_t max_members, std::size_t max_built) {
    return parse_with(text, max_depth, max_members, max_built, false);
}

ParsedJson parse_json_unique_keys(std::string_view text, std::size_t max_depth) {
    return parse_with(text, max_depth, kAnyJsonMembers, kAnyJsonBuilt, true);
}

namespace {
constexpr std::uint8_t kJsonTextSubtype = 0x4a;
}  // namespace

json json_text_value(std::vector<std::uint8_t> text) {
    return json::binary(std::move(text), kJsonTextSubtype);
}

const std::vector<std::uint8_t>* json_text_of(const json& value) {
    if (!value.is_binary()) return nullptr;
    const auto& binary = value.get_binary();
    if (!binary.has_subtype() || binary.subtype() != kJsonTextSubtype) return nullptr;
    return &static_cast<const std::vector<std::uint8_t>&>(binary);
}

std::string too_deep_text(std::size_t max_depth) {
    return fmt::format("JSON nested deeper than {} levels", max_depth);
}

std::string too_wide_text(std::size_t max_members) {
    return fmt::format("objet JSON de plus de {} membres", max_members);
}

}  // namespace qzn
