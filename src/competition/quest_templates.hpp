#pragma once
// The built-in catalogue of fifty daily quest templates and the choice of a
// zone's twenty templates for a day. The choice is a pure function of the
// scope, the zone's lower-cased name and the day, so every client picks the
// same templates and inserts the same slots.
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace qzn {

// Which zones may draw a template; the value is the catalogue's scope byte.
enum class TemplateScope : std::uint8_t { City = 0, Country = 1, Both = 2 };

// "city", "country" or "both": the text stored in a slot's `scope` column and
// hashed into the day's seed.
std::string_view template_scope_name(TemplateScope scope);

struct QuestTemplate {
    std::string_view id;
    std::string_view kind;
    std::string_view title;        // "Défi {zone}" holds the placeholder too
    std::string_view description;  // holds "{zone}"
    std::string_view reward;       // a text for display; nothing pays it out
    std::uint32_t duration_hours;
    TemplateScope scope;
};

// The fifty templates, in their fixed order.
std::span<const QuestTemplate> quest_templates();

// 64-bit FNV-1a of the bytes of `text`.
std::uint64_t fnv1a_64(std::string_view text);

// The templates a zone draws on `day` (year-month-day), at most twenty, in
// the chosen order. `zone` is the trimmed name the player gave.
std::vector<const QuestTemplate*> expand_quest_templates(TemplateScope scope, std::string_view zone,
                                                         std::string_view day);

}  // namespace qzn
