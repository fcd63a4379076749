#include "social/mentions.hpp"

#include <algorithm>

#include "accounts/identity_keys.hpp"
#include "core/db_steps.hpp"
#include "core/text.hpp"

namespace qzn {

namespace {

constexpr Logger kLog{"mentions"};

constexpr std::size_t kMaxNameChars = 32;
constexpr std::size_t kExcerptChars = 120;

// Through the index of the names; of the accounts it takes the name for,
// only the one of this very name (its letters in any case) is mentioned.
constexpr std::string_view kFindUser = "id, username";
constexpr std::string_view kInsertMention =
    "INSERT INTO notifications (user_id, kind, title, body, payload_json, created_at) VALUES (?, 'mention', ?, ?, "
    "?, NOW())";

bool is_name_char(char c) {
    const auto u = static_cast<unsigned char>(c);
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || c == '_' || c == '.' ||
           c == '-';
}

bool mentions_allowed_after(std::string_view text, std::size_t at) {
    if (at == 0) return true;
    if (text[at - 1] == '_') return false;
    return !alphanumeric_before(text, at);
}

}  // namespace

std::vector<std::string> extract_mentions(std::string_view text) {
    std::vector<std::string> names;
    std::vector<std::string> lowered;
    std::size_t i = 0;
    while ((i = text.find('@', i)) != std::string_view::npos) {
        const bool allowed = mentions_allowed_after(text, i);
        std::size_t end = i + 1;
        while (end < text.size() && is_name_char(text[end])) ++end;
        const auto name = text.substr(i + 1, end - i - 1);
        i = name.empty() ? i + 1 : end;
        if (!allowed || name.empty() || name.size() > kMaxNameChars) continue;
        auto lower = to_lower_unicode(name);
        if (std::find(lowered.begin(), lowered.end(), lower) != lowered.end()) continue;
        lowered.push_back(std::move(lower));
        names.emplace_back(name);
    }
    return names;
}

void notify_mention(Ctx& ctx, std::int32_t author_id, std::string_view author_name, std::string_view text,
                    std::string_view place, std::string_view payload_json) {
    const auto names = extract_mentions(text);
    if (names.empty()) return;
    const auto title = fmt::format("{} t'a mentionné", author_name);
    const auto body = fmt::format("Dans {} : {}", place, truncate_with_ellipsis(text, kExcerptChars));
    for (const auto& name : names) {
        best_effort(kLog, "mention", [&] {
            auto row = account_by_identity(ctx, IdentityKind::Username, kFindUser, name);
            if (!row || row->is_null(0)) return;
            const auto user_id = row->i32(0);
            if (user_id == author_id) return;
            ctx.db().exec(kInsertMention, user_id, title, body, payload_json);
        });
    }
}

}  // namespace qzn
