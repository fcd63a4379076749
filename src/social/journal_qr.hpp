#pragma once
// Journal QR links: a short random token that stands for a journal (by its
// slug, with the title and cover copied when the link is made), held by the
// user who asked for it. Scanning resolves the token without signing in and
// counts the scan. The page draws the QR image; this module deals in tokens.
#include <string>
#include <string_view>

#include "core/ctx.hpp"
#include "core/module.hpp"

namespace qzn {

// Creates `journal_qr_links` once per process; fails with
// "journal_qr_links create: {e}".
void ensure_journal_qr_table(Ctx& ctx);

// The slug trimmed and lower-cased, 1 to 120 bytes of a-z, 0-9, "-" and "_";
// fails with "Slug invalide (1..120 caractères)." or "Slug autorise a-z 0-9
// - _ uniquement.".
std::string normalize_journal_slug(std::string_view raw);

const ModuleDescriptor& journal_qr_module();

}  // namespace qzn
