#include "core/json.hpp"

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

// Builds the document from the parser's events (the parser itself keeps its
// nesting in a vector, not on the stack). A container that would open past
// the limit is stored as null and its contents are only counted, so nothing
// deeper than the limit is ever built; a member past an object's limit is
// read through and dropped the same way.
class BoundedBuilder final : public nlohmann::json_sax<json> {
public:
    BoundedBuilder(ParsedJson& out, std::size_t max_depth, std::size_t max_members, bool refuse_duplicates)
        : out_(out), max_depth_(max_depth), max_members_(max_members), refuse_duplicates_(refuse_duplicates) {}

    bool null() override { return scalar(nullptr); }
    bool boolean(bool value) override { return scalar(value); }
    bool number_integer(number_integer_t value) override { return scalar(value); }
    bool number_unsigned(number_unsigned_t value) override { return scalar(value); }
    bool number_float(number_float_t value, const string_t&) override { return scalar(value); }
    bool string(string_t& value) override { return scalar(std::move(value)); }
    bool binary(binary_t& value) override { return scalar(json::binary(std::move(value))); }

    bool start_object(std::size_t) override { return open(json::object()); }
    bool start_array(std::size_t) override { return open(json::array()); }
    bool end_object() override { return close(); }
    bool end_array() override { return close(); }

    bool key(string_t& name) override {
        if (skipped_ > 0) return true;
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
            members.emplace_back(name, nullptr);
            indexes_.back().appended(members);
            slot_ = &members.back().second;
        }
        trail_.back() = std::move(name);
        return true;
    }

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

    // The keys and indexes from the root to the innermost open container.
    json path_to_open_object() const {
        json path = json::array();
        for (std::size_t i = 0; i + 1 < trail_.size(); ++i) path.push_back(trail_[i]);
        return path;
    }

    bool scalar(json value) {
        if (skipped_ > 0) return true;
        if (drop_next_) {
            drop_next_ = false;
            return true;
        }
        place(std::move(value));
        return true;
    }

    bool open(json container) {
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
    std::vector<json*> open_;           // the containers being filled, outermost first
    std::vector<json> trail_;           // per open container: the key or index being filled
    std::vector<MemberIndex> indexes_;  // per open container: its members by name (objects)
    json* slot_ = nullptr;              // the member named by the last key
    std::size_t skipped_ = 0;           // levels opened inside a refused container
    bool drop_next_ = false;            // the next value belongs to a member past the limit
    bool refuse_duplicates_;
};

ParsedJson parse_with(std::string_view text, std::size_t max_depth, std::size_t max_members, bool refuse_duplicates) {
    ParsedJson out;
    out.value = nullptr;
    BoundedBuilder builder(out, max_depth, max_members, refuse_duplicates);
    json::sax_parse(text, &builder);
    if (out.fault == JsonFault::Malformed) {
        out.value = json(json::value_t::discarded);
        out.deep_path = json::array();
        out.wide_path = json::array();
    }
    return out;
}

}  // namespace

ParsedJson parse_json(std::string_view text, std::size_t max_depth, std::size_t max_members) {
    return parse_with(text, max_depth, max_members, false);
}

ParsedJson parse_json_unique_keys(std::string_view text, std::size_t max_depth) {
    return parse_with(text, max_depth, kAnyJsonMembers, true);
}

std::string too_deep_text(std::size_t max_depth) {
    return fmt::format("JSON nested deeper than {} levels", max_depth);
}

std::string too_wide_text(std::size_t max_members) {
    return fmt::format("objet JSON de plus de {} membres", max_members);
}

}  // namespace qzn
