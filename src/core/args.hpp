#pragma once
// Command arguments, read once by their camelCase key into typed values. The
// errors follow the handler contract: they name the key and the command and
// end with what went wrong (missing key, wrong type, a byte body).
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/errors.hpp"
#include "core/json.hpp"

namespace qzn {

using Bytes = std::vector<std::uint8_t>;

// What a call carries: a JSON value (normally an object) or a raw byte body.
struct Payload {
    json value;   // used when `is_bytes` is false
    Bytes bytes;  // used when `is_bytes` is true
    bool is_bytes = false;

    static Payload from_json(json v) { return Payload{std::move(v), {}, false}; }
    static Payload from_bytes(Bytes b) { return Payload{nullptr, std::move(b), true}; }
};

class Args {
public:
    Args(std::string_view command, const Payload& payload) : command_(command), payload_(&payload) {}

    // A nested record under `key` (an "input" object), read with the same
    // readers. Its errors name the outer key and say which field is wrong
    // ("missing field `title`", "invalid type: ..."). The record may also come
    // as an array whose elements follow `positional_keys` in order; `record`
    // names the record in the type error ("expected struct ReportCreateInput").
    Args object(std::string_view key, std::string_view record,
                std::initializer_list<std::string_view> positional_keys = {}) const;
    std::optional<Args> opt_object(std::string_view key, std::string_view record,
                                   std::initializer_list<std::string_view> positional_keys = {}) const;
    Args object(std::string_view key, std::string_view record, std::span<const std::string_view> positional_keys) const;
    std::optional<Args> opt_object(std::string_view key, std::string_view record,
                                   std::span<const std::string_view> positional_keys) const;

    std::string str(std::string_view key) const;
    std::optional<std::string> opt_str(std::string_view key) const;
    bool boolean(std::string_view key) const;
    std::optional<bool> opt_bool(std::string_view key) const;
    std::int32_t i32(std::string_view key) const;
    std::optional<std::int32_t> opt_i32(std::string_view key) const;
    std::int64_t i64(std::string_view key) const;
    std::optional<std::int64_t> opt_i64(std::string_view key) const;
    std::optional<std::uint16_t> opt_u16(std::string_view key) const;
    std::uint32_t u32(std::string_view key) const;
    std::optional<std::uint32_t> opt_u32(std::string_view key) const;
    std::uint64_t u64(std::string_view key) const;
    std::optional<std::uint64_t> opt_u64(std::string_view key) const;
    double f64(std::string_view key) const;
    std::optional<double> opt_f64(std::string_view key) const;
    // Raw bytes travel as a JSON array of integers from 0 to 255.
    Bytes bytes(std::string_view key) const;
    std::optional<Bytes> opt_bytes(std::string_view key) const;
    std::vector<std::string> str_list(std::string_view key) const;
    std::optional<std::vector<std::string>> opt_str_list(std::string_view key) const;
    std::vector<std::int32_t> i32_list(std::string_view key) const;
    std::vector<std::int64_t> i64_list(std::string_view key) const;
    // Any JSON value that is present and not null (objects, arrays, ...).
    const json& value(std::string_view key) const;
    std::optional<json> opt_value(std::string_view key) const;
    // Whether the key is present (null counts as absent).
    bool has(std::string_view key) const { return find(key) != nullptr; }
    // Whether the key is there at all, with null counting as there: for
    // records where an explicit null means "clear it".
    bool given(std::string_view key) const;

    std::string_view command() const { return command_; }

    // The argument error for `key` with its inner message; for handlers that
    // check a decoded structure themselves. Inside a nested record the error
    // names the outer key.
    [[noreturn]] void invalid(std::string_view key, std::string_view inner) const;

private:
    // A nested record: `record_` is the object, `outer_key_` its key in the
    // top-level arguments.
    Args(std::string_view command, std::shared_ptr<const json> record, std::string outer_key)
        : command_(command), record_(std::move(record)), outer_key_(std::move(outer_key)) {}

    // The member under `key`, or nullptr when it is missing or null. Fails
    // on a byte body.
    const json* find(std::string_view key) const;
    const json& require(std::string_view key) const;
    Args nested(std::string_view key, const json& value, std::string_view record,
                std::span<const std::string_view> positional_keys) const;

    std::string_view command_;
    const Payload* payload_ = nullptr;
    std::shared_ptr<const json> record_;
    std::string outer_key_;
};

// Trimmed: surrounding white space is removed before the look-up (most
// commands). AsGiven: the token is looked up exactly as sent.
enum class TokenForm { Trimmed, AsGiven };

// The token argument as a command read it. Reading it early keeps a missing
// token among the command's argument errors, before any other check.
struct SessionToken {
    std::string text;
};

SessionToken read_token(const Args& a, TokenForm form = TokenForm::Trimmed);
// Absent when the call carries no token (or null).
std::optional<SessionToken> read_opt_token(const Args& a, TokenForm form = TokenForm::Trimmed);

// "invalid args `key` for command `command`: inner", the text of every
// argument error (Args::invalid throws it; the bridge answers it for
// arguments it refuses while reading them).
std::string invalid_args_text(std::string_view command, std::string_view key, std::string_view inner);

// Human description of a JSON value for the conversion message
// ("integer `5`", "string \"x\"", "null", ...).
std::string describe_json(const json& v);

}  // namespace qzn
