#pragma once
// The banned-words policy: staff keep a list of words per language; every
// user text a feature is about to store passes `check_banned_words`, which
// refuses a text holding an active word as a whole word and records the
// violation for staff review.
#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/ctx.hpp"
#include "core/module.hpp"

namespace qzn {

// The process-wide list of active words (lower-cased, trimmed), loaded on
// the first check and emptied by the word-administration commands. Staff
// change the list from their own clients, so a loaded list also goes stale
// after `kBannedWordsFreshness`: every client applies a new word within that
// time. A writer that fails halfway marks it poisoned for good.
inline constexpr std::chrono::seconds kBannedWordsFreshness{30};

class BannedWordsCache {
public:
    // A copy of the list, nothing when not loaded or loaded longer ago than
    // `kBannedWordsFreshness`; fails with "banned cache poisoned".
    std::optional<std::vector<std::string>> snapshot() const;
    // How long a loaded list is trusted (tests shorten it).
    std::chrono::milliseconds freshness = kBannedWordsFreshness;
    void store(const std::vector<std::string>& words);
    void invalidate();

private:
    template <typename Fn>
    void write(Fn&& fn);

    mutable std::shared_mutex mutex_;
    bool poisoned_ = false;
    std::optional<std::vector<std::string>> words_;
    std::chrono::steady_clock::time_point loaded_at_{};
};

// Creates `banned_words` and `moderation_violations` and upgrades the older
// word table, once per process. Throws "banned_words create: {e}" or
// "moderation_violations create: {e}".
void ensure_content_policy_schema(Ctx& ctx);

// True when `word` occurs in `text` with a character that is no word
// character (a letter, mark or digit of any script, or '_') or the text's
// end on both sides.
bool contains_whole_word(std::string_view text, std::string_view word);

// Refuses `text` ("Ce message contient un mot interdit ... « {word} ».") when
// it holds an active banned word, after writing one violation row. The
// source type names the kind of text ("post_body", "dm", "chat_live", ...).
void check_banned_words(Ctx& ctx, std::int32_t user_id, std::string_view source_type,
                        const std::optional<std::string>& source_ref, std::string_view text);

void invalidate_banned_words_cache(Ctx& ctx);

// The language code stored with a word: trimmed, lower-cased, 1 to 5 bytes,
// else "fr".
std::string normalize_banned_word_lang(const std::optional<std::string>& lang);

// The module: its commands (and its schema steps and states, when it has any).
const ModuleDescriptor& content_policy_module();

}  // namespace qzn
