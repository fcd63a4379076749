#pragma once
// Mentions: the user names written after an at sign in a post, a comment or
// a chat message, and the "mention" notification each named user receives.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/ctx.hpp"

namespace qzn {

// The names mentioned in `text`, without the at sign, each once (compared
// without regard to case, the first form written stands), in the order of
// their first appearance. An at sign right after a letter, a digit or an
// underscore (an e-mail address) starts no mention; a name is a run of ASCII
// letters, digits, underscores, full stops and hyphens of 1 to 32 characters.
std::vector<std::string> extract_mentions(std::string_view text);

// Writes a "mention" notification to every user named in `text` (matched
// without regard to case), except the author. `place` names where the text
// was written ("un post", "le chat"); `payload_json` opens it. Never fails:
// unknown names and failed writes are skipped.
void notify_mention(Ctx& ctx, std::int32_t author_id, std::string_view author_name, std::string_view text,
                    std::string_view place, std::string_view payload_json);

}  // namespace qzn
