/*
 * Holds the fixed lists of ad categories and formats and answers questions about them. The same
 * arrays feed the catalogue command and the lookups, so what clients are shown and what the
 * lookups accept cannot drift apart. Two more helpers read a list of strings from JSON text and
 * cut a list of format names down to the known ones. Nothing here queries the database, and the
 * lookups compare exact text, so callers trim first.
 */
#include "market/ad_catalog.hpp"

#include <algorithm>

#include "core/args.hpp"
#include "core/binding.hpp"
#include "core/ctx.hpp"
#include "core/json.hpp"
#include "core/text.hpp"

namespace qzn {

// The size is part of the type, so a new entry means raising the number too. Too large a number
// would still compile and leave blank entries at the end, which the catalogue would then show.
const std::array<AdCategoryEntry, 9> kAllowedAdCategories = {{
    {"gaming_hardware", "Matériel gaming et périphériques tech"},
    {"online_training", "Formations en ligne"},
    {"video_games", "Jeux vidéo"},
    {"saas", "Services SaaS"},
    {"esports_events", "Événements esports"},
    {"sports_brands", "Marques sportives"},
    {"lifestyle_neutral", "Mode et lifestyle non-controversé"},
    {"food_compliant", "Alimentation conforme (admin-configurable)"},
    {"family_products", "Produits familiaux"},
}};

// No code stands in both lists. `check_category` asks this one first, so a code added to both
// would be refused as blocked.
const std::array<AdCategoryEntry, 11> kBlockedAdCategories = {{
    {"alcohol", "Alcool"},
    {"tobacco", "Tabac / vape"},
    {"gambling", "Paris / gambling / wagering"},
    {"speculative_crypto", "Crypto spéculative / NFT / Web3 trading"},
    {"interest_finance", "Finance basée sur les intérêts"},
    {"adult_content", "Pornographie / lingerie commerciale / dating apps"},
    {"non_traditional_relations", "Promotion contenus relations hors cadre traditionnel"},
    {"occult", "Occultisme / ésotérisme commercial"},
    {"weapons", "Armes (hors gaming/sport légal)"},
    {"non_halal_food", "Promotion food brands non-halal (admin-configurable)"},
    {"illegal", "Contenu illégal selon juridiction d'affichage"},
}};

const std::array<std::string_view, 6> kAdFormats = {"banner",  "sponsor_card",   "preroll",
                                                    "midroll", "sponsored_post", "sponsored_journal"};

namespace {

// Each name here is also in `kAdFormats`. `filter_ad_formats` tests that list first, so a name
// standing only here would be dropped even with `allow_restricted` set.
constexpr std::string_view kRestrictedFormats[] = {"midroll", "sponsored_post", "sponsored_journal"};

// A template because the two lists differ in size, 9 and 11, and so in type. The match is exact:
// "saas" is found, "SaaS" and " saas" are not.
template <typename Entries>
bool has_code(const Entries& entries, std::string_view text) {
    return std::any_of(entries.begin(), entries.end(), [&](const AdCategoryEntry& e) { return e.code == text; });
}

bool is_restricted_format(std::string_view text) {
    return std::find(std::begin(kRestrictedFormats), std::end(kRestrictedFormats), text) !=
           std::end(kRestrictedFormats);
}

struct AdCategory {
    std::string code;
    std::string label;
    bool allowed = false;
};
constexpr std::string_view record_name(const AdCategory*) {
    return "AdCategory";
}
template <typename V, typename R>
requires same_record<R, AdCategory>
void visit(V& v, R& r) {
    v.field("code", r.code);
    v.field("label", r.label);
    v.field("allowed", r.allowed);
}

struct AdCategoryCatalog {
    std::vector<AdCategory> allowed;
    std::vector<AdCategory> blocked;
    std::vector<std::string> formats;
};
constexpr std::string_view record_name(const AdCategoryCatalog*) {
    return "AdCategoryCatalog";
}
template <typename V, typename R>
requires same_record<R, AdCategoryCatalog>
void visit(V& v, R& r) {
    v.field("allowed", r.allowed);
    v.field("blocked", r.blocked);
    v.field("formats", r.formats);
}

// Copies the texts into strings the result owns and puts the same flag on the whole list, so an
// entry still tells its side once taken out of it.
template <typename Entries>
std::vector<AdCategory> category_list(const Entries& entries, bool allowed) {
    std::vector<AdCategory> list;
    for (const auto& e : entries) list.push_back(AdCategory{std::string(e.code), std::string(e.label), allowed});
    return list;
}

AdCategoryCatalog ad_category_catalog(Ctx&, const Caller&, const NoArgs&) {
    return AdCategoryCatalog{
        .allowed = category_list(kAllowedAdCategories, true),
        .blocked = category_list(kBlockedAdCategories, false),
        .formats = std::vector<std::string>(kAdFormats.begin(), kAdFormats.end()),
    };
}

}  // namespace

bool is_ad_format(std::string_view text) {
    return std::find(kAdFormats.begin(), kAdFormats.end(), text) != kAdFormats.end();
}

bool is_allowed_ad_category(std::string_view text) {
    return has_code(kAllowedAdCategories, text);
}

bool is_blocked_ad_category(std::string_view text) {
    return has_code(kBlockedAdCategories, text);
}

// Text that is missing, does not parse or is not an array gives an empty list, which the caller
// cannot tell from a stored [].
std::vector<std::string> parse_json_string_list(const std::optional<std::string>& text) {
    std::vector<std::string> out;
    if (!text) return out;
    auto parsed = parse_json(*text);
    if (!parsed.ok() || !parsed.value.is_array()) return out;
    for (const auto& element : parsed.value) {
        // One element that is not a string voids the whole list: ["banner", 3] gives nothing, not
        // "banner" alone.
        if (!element.is_string()) return {};
        out.push_back(element.get<std::string>());
    }
    return out;
}

// Turns [" banner ", "midroll", "popup"] into ["banner"], or into ["banner", "midroll"] when
// restricted formats are allowed. Unknown names are dropped without an error; order and repeats
// are kept.
std::vector<std::string> filter_ad_formats(const std::vector<std::string>& formats, bool allow_restricted) {
    std::vector<std::string> out;
    for (const auto& format : formats) {
        const auto trimmed = trim_ws(format);
        if (trimmed.empty() || !is_ad_format(trimmed)) continue;
        if (!allow_restricted && is_restricted_format(trimmed)) continue;
        out.emplace_back(trimmed);
    }
    return out;
}

// The catalogue is bound without a session: its handler uses neither the context nor the caller
// and returns the same constants to everyone.
const ModuleDescriptor& ad_catalog_module() {
    static constexpr CommandBinding kCommands[] = {
        {.name = "ad_category_catalog", .fn = bind<ad_category_catalog>(), .needs = Needs::None},
    };
    static constexpr ModuleDescriptor kModule{"ad_catalog", kCommands};
    return kModule;
}

}  // namespace qzn
