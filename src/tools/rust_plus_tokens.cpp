/*
 * Keeps one player token per server in the credential store through three commands, and gives the
 * Rust+ requests strict readers for their numbers. The commands pass store failures on to the
 * caller through `with_store`, while `load_player_token` turns them into an empty result. A token
 * is saved as text and is parsed only when loaded, so both readers rest on `parse_digits` for
 * range and syntax.
 */
#include "tools/rust_plus_tokens.hpp"

#include <fmt/format.h>

#include <exception>
#include <limits>

#include "core/binding.hpp"
#include "core/ctx.hpp"
#include "core/errors.hpp"
#include "platform/credentials.hpp"

namespace qzn {

namespace {

// Digits only after an optional sign (taken off by the callers), at most
// `limit` in value.
std::optional<std::uint64_t> parse_digits(std::string_view digits, std::uint64_t limit) {
    if (digits.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
        const auto digit = static_cast<std::uint64_t>(c - '0');
        // Tests the limit before multiplying, so `value` cannot wrap. With limit 2147483647 and
        // value 214748364, digit 7 gives 214748364 and passes, digit 8 gives 214748363 and is
        // refused. The limit must be at least 9, or the subtraction would wrap.
        if (value > (limit - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

// The credential store's own description of a failure is the answer, as
// the store words it.
template <typename Step>
auto with_store(Step step) -> decltype(step()) {
    // A `CommandError` passes through unchanged, so its handler has to stay ahead of the general
    // one.
    try {
        return step();
    } catch (const CommandError&) {
        throw;
    } catch (const std::exception& e) {
        fail(std::string(e.what()));
    }
}

struct SaveTokenArgs {
    std::string server_id;
    std::string player_token;
};
constexpr std::string_view record_name(const SaveTokenArgs*) {
    return "SaveTokenArgs";
}
template <typename V, typename R>
requires same_record<R, SaveTokenArgs>
void visit(V& v, R& r) {
    v.field("serverId", r.server_id);
    v.field("playerToken", r.player_token);
}

// The server whose token a command reads or removes.
struct TokenServerArgs {
    std::string server_id;
};
constexpr std::string_view record_name(const TokenServerArgs*) {
    return "TokenServerArgs";
}
template <typename V, typename R>
requires same_record<R, TokenServerArgs>
void visit(V& v, R& r) {
    v.field("serverId", r.server_id);
}

Nothing rust_plus_save_token(Ctx&, const Caller&, const SaveTokenArgs& r) {
    // Runs before the store is opened, so a token refused here by an exception leaves the stored
    // one as it was.
    platform::require_secret_within(platform::SecretKind::Token, r.player_token);
    with_store([&] {
        platform::CredentialEntry(kRustPlusKeyService, r.server_id).set(r.player_token);
        return 0;
    });
    return nullptr;
}

bool rust_plus_has_token(Ctx&, const Caller&, const TokenServerArgs& r) {
    const auto stored = with_store([&] { return platform::CredentialEntry(kRustPlusKeyService, r.server_id).get(); });
    // An empty entry counts as no token. The text is not parsed: a stored "abc" answers true here,
    // yet `load_player_token` gives nothing for it.
    return stored.has_value() && !stored->empty();
}

Nothing rust_plus_delete_token(Ctx&, const Caller&, const TokenServerArgs& r) {
    // Any result of `remove` is dropped; the caller learns of a failure only through an exception.
    with_store([&] { return platform::CredentialEntry(kRustPlusKeyService, r.server_id).remove(); });
    return nullptr;
}

}  // namespace

std::optional<std::int32_t> parse_player_token(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    // The negative side reaches one further, so "-2147483648" is accepted and "2147483648" is not.
    // The sign is applied in 64 bits, where that magnitude can be negated without overflow.
    const std::uint64_t limit = negative ? 2147483648ULL : 2147483647ULL;
    const auto magnitude = parse_digits(text, limit);
    if (!magnitude) return std::nullopt;
    const auto value = static_cast<std::int64_t>(*magnitude);
    return static_cast<std::int32_t>(negative ? -value : value);
}

std::optional<std::uint64_t> parse_steam_id(std::string_view text) {
    // A minus is left in place and fails as a non-digit; "+" alone leaves an empty text, which is
    // refused too.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    return parse_digits(text, std::numeric_limits<std::uint64_t>::max());
}

std::optional<std::int32_t> load_player_token(std::string_view server_id) {
    try {
        const auto stored = platform::CredentialEntry(kRustPlusKeyService, server_id).get();
        if (!stored) return std::nullopt;
        return parse_player_token(*stored);
    } catch (const std::exception&) {
        // Every problem reads as no token; the caller answers its own text.
        return std::nullopt;
    }
}

std::string rust_plus_url(std::string_view host, std::uint16_t port) {
    return fmt::format("ws://{}:{}", host, port);
}

const ModuleDescriptor& rust_plus_tokens_module() {
    // Static, because the descriptor returned by reference and the table it is built from must
    // outlive this call.
    static constexpr CommandBinding kCommands[] = {
        {.name = "rust_plus_save_token", .fn = bind<rust_plus_save_token>()},
        {.name = "rust_plus_has_token", .fn = bind<rust_plus_has_token>()},
        {.name = "rust_plus_delete_token", .fn = bind<rust_plus_delete_token>()},
    };
    static constexpr ModuleDescriptor kModule{"rust_plus_tokens", kCommands};
    return kModule;
}

}  // namespace qzn
