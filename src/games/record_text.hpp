#pragma once
// The compact JSON text of a game's record, written straight into one
// string: the hosts of the running games write their snapshot at every poll,
// and building the JSON value first costs several times more. The bytes are
// those of the record's ordered JSON value, dumped compact with invalid UTF-8
// replaced.
//
// A record names its fields in order with a `visit(writer, record)` found
// next to its type, calling `writer.field(key, member)` for each.
#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "core/json.hpp"

namespace qzn {

class RecordTextWriter {
public:
    std::string out;

    template <typename T>
    void field(std::string_view name, const T& value) {
        comma();
        out.push_back('"');
        out.append(name);
        out.append("\":");
        first_ = true;  // the value follows without a comma
        write(value);
    }

    void write(std::int64_t value) {
        comma();
        fmt::format_int digits(value);
        out.append(digits.data(), digits.size());
    }
    void write(std::uint64_t value) {
        comma();
        fmt::format_int digits(value);
        out.append(digits.data(), digits.size());
    }
    void write(std::int32_t value) { write(static_cast<std::int64_t>(value)); }
    void write(bool value) {
        comma();
        out.append(value ? "true" : "false");
    }
    // The shortest text that reads back to the same double: plain decimals
    // with ".0" on whole values within the magnitudes games use, the
    // exponent form beyond them; null when not finite.
    void write(double value) {
        comma();
        if (!std::isfinite(value)) {
            out.append("null");
            return;
        }
        std::array<char, 64> buffer{};
        double magnitude = std::abs(value);
        bool plain = magnitude == 0 || (magnitude >= 1e-5 && magnitude < 1e16);
        char* first = buffer.data();
        char* last = buffer.data() + buffer.size();
        auto done =
            plain ? std::to_chars(first, last, value, std::chars_format::fixed) : std::to_chars(first, last, value);
        std::string_view text(first, static_cast<std::size_t>(done.ptr - first));
        out.append(text);
        if (text.find_first_of(".e") == std::string_view::npos) out.append(".0");
    }
    void write(const std::string& value) {
        comma();
        bool plain = std::all_of(value.begin(), value.end(), [](char c) {
            auto byte = static_cast<unsigned char>(c);
            return byte >= 0x20 && byte < 0x80 && c != '"' && c != '\\';
        });
        if (plain) {
            out.push_back('"');
            out.append(value);
            out.push_back('"');
        } else {
            // Escapes, and replaces invalid UTF-8.
            out.append(json(value).dump(-1, ' ', false, json::error_handler_t::replace));
        }
    }
    template <typename T>
    void write(const std::optional<T>& value) {
        if (value) {
            write(*value);
        } else {
            comma();
            out.append("null");
        }
    }
    template <typename T>
    void write(const std::vector<T>& items) {
        open('[');
        for (const auto& item : items) write(item);
        out.push_back(']');
        first_ = false;
    }
    template <typename T>
    void write(const T& record) {
        open('{');
        visit(*this, record);
        out.push_back('}');
        first_ = false;
    }

private:
    void open(char bracket) {
        comma();
        out.push_back(bracket);
        first_ = true;
    }
    void comma() {
        if (!first_) out.push_back(',');
        first_ = false;
    }
    bool first_ = true;
};

}  // namespace qzn
