#include "core/json.hpp"

#include <vector>

#include <fmt/format.h>

namespace qzn {

namespace {

// Builds the document from the parser's events (the parser itself keeps its
// nesting in a vector, not on the stack). A container that would open past
// the limit is stored as null and its contents are only counted, so nothing
// deeper than the limit is ever built.
class BoundedBuilder final : public nlohmann::json_sax<json> {
public:
    BoundedBuilder(ParsedJson& out, std::size_t max_depth, bool refuse_duplicates = false)
        : out_(out), max_depth_(max_depth), refuse_duplicates_(refuse_duplicates) {}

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
        if (skipped_ == 0 && open_.back()->contains(name)) {
            if (refuse_duplicates_) {
                out_.fault = JsonFault::Malformed;
                out_.error = fmt::format("duplicate field `{}`", name);
                return false;
            }
            if (!out_.duplicate_key) {
                out_.duplicate_key = name;
                out_.duplicate_path = json::array();
                for (std::size_t i = 0; i + 1 < trail_.size(); ++i) out_.duplicate_path.push_back(trail_[i]);
            }
        }
        if (skipped_ == 0) {
            slot_ = &(*open_.back())[name];
            trail_.back() = name;
        }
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

    bool scalar(json value) {
        if (skipped_ == 0) place(std::move(value));
        return true;
    }

    bool open(json container) {
        if (skipped_ > 0) {
            ++skipped_;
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
        return true;
    }

    bool close() {
        if (skipped_ > 0) {
            --skipped_;
            return true;
        }
        open_.pop_back();
        trail_.pop_back();
        return true;
    }

    ParsedJson& out_;
    std::size_t max_depth_;
    std::vector<json*> open_;  // the containers being filled, outermost first
    std::vector<json> trail_;  // per open container: the key or index being filled
    json* slot_ = nullptr;     // the member named by the last key
    std::size_t skipped_ = 0;  // levels opened inside a refused container
    bool refuse_duplicates_;
};

ParsedJson parse_with(std::string_view text, std::size_t max_depth, bool refuse_duplicates) {
    ParsedJson out;
    out.value = nullptr;
    BoundedBuilder builder(out, max_depth, refuse_duplicates);
    json::sax_parse(text, &builder);
    if (out.fault == JsonFault::Malformed) {
        out.value = json(json::value_t::discarded);
        out.deep_path = json::array();
    }
    return out;
}

}  // namespace

ParsedJson parse_json(std::string_view text, std::size_t max_depth) {
    return parse_with(text, max_depth, false);
}

ParsedJson parse_json_unique_keys(std::string_view text, std::size_t max_depth) {
    return parse_with(text, max_depth, true);
}

std::string too_deep_text(std::size_t max_depth) {
    return fmt::format("JSON nested deeper than {} levels", max_depth);
}

}  // namespace qzn
