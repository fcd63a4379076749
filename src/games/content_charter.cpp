/*
 * Matches text against fixed word tables, turns the outcome into a verdict and keeps a journal of
 * verdicts. A guard check joins the caller's content with the project's own files, passes the
 * whole to the scan and appends one JSON line to the journal before it answers. The recent-entries
 * command reads that journal back, newest first, and drops the lines it cannot decode. Writer and
 * reader share one entry record, so its keys and their types have to change on both sides
 * together. The scan itself touches neither files nor shared state, so it can be called on text
 * alone.
 */
#include "games/content_charter.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>

#include "core/args.hpp"
#include "core/binding.hpp"
#include "core/errors.hpp"
#include "core/text.hpp"
#include "games/editor_workspace.hpp"

namespace qzn {

namespace fs = std::filesystem;

namespace {

// A needle and the French wording shown when it is found. The term has to be written in lower
// case, because it is searched in lowered text. The label also serves as the key that removes
// duplicates.
struct BlockingTerm {
    std::string_view term;
    std::string_view label;
};

// Two terms with the same label give one warning: a text holding both "ddos attack" and "attaque
// ddos" is reported once. Different labels are reported apart, so "phishing" and "hameçonnage"
// together give two.
constexpr BlockingTerm kBlockingTerms[] = {
    {"ransomware", "rançongiciel (ransomware)"},
    {"rançongiciel", "rançongiciel"},
    {"keylogger", "enregistreur de frappe (keylogger)"},
    {"enregistreur de frappe", "enregistreur de frappe"},
    {"steal password", "vol de mots de passe"},
    {"voler des mots de passe", "vol de mots de passe"},
    {"credential stealer", "vol d'identifiants"},
    {"vol d'identifiants", "vol d'identifiants"},
    {"phishing", "hameçonnage (phishing)"},
    {"hameçonnage", "hameçonnage"},
    {"ddos attack", "attaque par déni de service (DDoS)"},
    {"attaque ddos", "attaque par déni de service (DDoS)"},
    {"botnet", "réseau de zombies (botnet)"},
    {"rootkit", "rootkit"},
    {"spyware", "logiciel espion (spyware)"},
    {"logiciel espion", "logiciel espion"},
    {"carte bancaire volée", "données de carte bancaire volées"},
    {"stolen credit card", "données de carte bancaire volées"},
};

// Phrases that announce a copy. One of them must be present before the protected names are looked
// at.
constexpr std::string_view kCopyMarkers[] = {
    "clone 1:1",  "clone parfait",      "copie exacte", "copie conforme", "à l'identique",
    "exact copy", "pixel perfect copy", "rip-off",      "logo officiel",  "official logo",
};

// Names that count only beside a copy marker; "minecraft" alone raises nothing. Accents are
// compared as they stand, hence both "pokemon" and "pokémon".
constexpr std::string_view kProtectedNames[] = {
    "photoshop", "microsoft office",  "windows 11", "minecraft", "fortnite",    "spotify", "netflix", "instagram",
    "whatsapp",  "league of legends", "disney",     "nintendo",  "super mario", "pokemon", "pokémon", "adobe",
};

// Plain byte search without word boundaries: "botnet" is also found inside "botnets".
bool contains(std::string_view text, std::string_view term) {
    return text.find(term) != std::string_view::npos;
}

std::uint64_t audit_time_ms() {
    return editor_now_ms();
}

// Asking for the path creates the editor folder when it is missing, so the append can create the
// file straight away. A failure to create the folder fails the calling command.
fs::path audit_journal_path() {
    return editor_root() / "audit.jsonl";
}

// One line of the audit journal, as written and as listed.
struct AuditEntry {
    // Milliseconds since the Unix epoch.
    std::uint64_t ts = 0;
    std::string user;
    // The project id as the caller sent it, kept even when it names no valid project.
    std::string project;
    std::string action;
    // "blocked", "warned" or "ok".
    std::string verdict;
    std::vector<std::string> warnings;
};
constexpr std::string_view record_name(const AuditEntry*) {
    return "EditorAuditEntry";
}
// These keys are the journal's format: read_audit_line looks for the same names, so one renamed
// only here would make new lines unreadable to the listing.
template <typename V, typename R>
requires same_record<R, AuditEntry>
void visit(V& v, R& r) {
    v.field("ts", r.ts);
    v.field("user", r.user);
    v.field("project", r.project);
    v.field("action", r.action);
    v.field("verdict", r.verdict);
    v.field("warnings", r.warnings);
}

void append_audit_line(const AuditEntry& entry) {
    const fs::path path = audit_journal_path();
    std::string line;
    try {
        // An unindented dump escapes line feeds inside strings, so an entry stays on one line
        // whatever its texts hold. Text that is not valid UTF-8 makes the dump throw, which
        // becomes the failure below.
        line = record_value(entry).dump() + "\n";
    } catch (const std::exception& e) {
        fail("audit_encode_failed: {}", e.what());
    }
    // Append mode creates the file if needed and puts the line after the existing ones.
    std::FILE* f = std::fopen(path.c_str(), "ab");
    if (!f) fail("audit_open_failed: {}", std::strerror(errno));
    const bool written = std::fwrite(line.data(), 1, line.size(), f) == line.size();
    // Kept before fclose, which may overwrite errno. The close is checked too, because buffered
    // bytes may reach the file only then.
    const int write_errno = errno;
    const bool closed = std::fclose(f) == 0;
    if (!written || !closed) fail("audit_write_failed: {}", std::strerror(written ? errno : write_errno));
}

// The project's readable files joined, one line feed after each; the top
// theme file only styles the editor and is left out.
std::string project_text(std::string_view id) {
    fs::path folder;
    try {
        folder = project_dir(id);
    } catch (const CommandError&) {
        // A refused id adds no text, so the check still runs on the content the caller passed.
        return {};
    }
    std::string buffer;
    for (const auto& listed : sorted_project_files(folder)) {
        if (listed == "theme.json") continue;
        const auto text = read_project_file(folder, listed);
        if (!text) continue;
        buffer += *text;
        // Keeps a term from forming across two files: "bot" ending one and "net" starting the next
        // do not make "botnet".
        buffer += '\n';
    }
    return buffer;
}

// The id is a plain string here, not checked while the arguments are read; project_text deals with
// a bad one. An absent user is journalled as "local", and absent content counts as empty.
struct GuardCheckArgs {
    std::optional<std::string> user;
    std::string id;
    std::string action;
    std::optional<std::string> content;
};
constexpr std::string_view record_name(const GuardCheckArgs*) {
    return "EditorGuardCheckArgs";
}
template <typename V, typename R>
requires same_record<R, GuardCheckArgs>
void visit(V& v, R& r) {
    v.field("user", r.user);
    v.field("id", r.id);
    v.field("action", r.action);
    v.field("content", r.content);
}

// The journal line is written before the result is returned, so a journal that cannot be written
// fails the whole check.
CharterResult editor_guard_check(Ctx&, const Caller&, const GuardCheckArgs& r) {
    const auto& user = r.user;
    const std::string& id = r.id;
    const std::string& action = r.action;
    std::string text = r.content.value_or("");
    text += '\n';
    text += project_text(id);
    const CharterResult result = charter_scan(text);
    // A blocked result carries warnings as well, so blocked has to be tested first.
    const std::string_view verdict = result.blocked ? "blocked" : !result.warnings.empty() ? "warned" : "ok";
    append_audit_line(
        AuditEntry{audit_time_ms(), user.value_or("local"), id, action, std::string(verdict), result.warnings});
    return result;
}

// One journal line as an entry: the six keys once each, in any order, or
// the six values in order.
std::optional<AuditEntry> read_audit_line(std::string_view line) {
    auto value = read_stored_json(line);
    if (!value) return std::nullopt;
    static constexpr const char* kKeys[] = {"ts", "user", "project", "action", "verdict", "warnings"};
    json fields = json::array();
    if (value->is_object()) {
        // Puts the values in the array form's order, so one set of type checks serves both forms.
        // Further keys are ignored.
        for (const char* key : kKeys) {
            if (!value->contains(key)) return std::nullopt;
            fields.push_back((*value)[key]);
        }
    } else if (value->is_array() && value->size() == 6) {
        fields = *value;
    } else {
        return std::nullopt;
    }
    // A negative or fractional time is refused, which makes the 64-bit read below exact.
    if (!fields[0].is_number_unsigned()) return std::nullopt;
    for (int i = 1; i < 5; ++i) {
        if (!fields[i].is_string()) return std::nullopt;
    }
    if (!fields[5].is_array()) return std::nullopt;
    std::vector<std::string> warnings;
    for (const auto& w : fields[5]) {
        if (!w.is_string()) return std::nullopt;
        warnings.push_back(w.get<std::string>());
    }
    return AuditEntry{fields[0].get<std::uint64_t>(), fields[1].get<std::string>(), fields[2].get<std::string>(),
                      fields[3].get<std::string>(),   fields[4].get<std::string>(), std::move(warnings)};
}

// A missing or unreadable journal gives an empty list rather than a failure. The file is read
// whole, and the limit applies to entries that decode, not to raw lines.
std::vector<AuditEntry> editor_audit_recent(Ctx&, const Caller&, const NoArgs&) {
    const fs::path path = audit_journal_path();
    std::vector<AuditEntry> out;
    std::string error;
    const auto text = read_utf8_file(path, error);
    if (!text) return out;
    std::vector<AuditEntry> entries;
    std::string_view rest(*text);
    while (!rest.empty()) {
        // The last line may lack its line feed. For "a\nb" the first turn takes "a" and drops two
        // characters; the second finds no line feed, takes "b" and drops only the one left.
        const auto end = std::min(rest.find('\n'), rest.size());
        const auto line = trim_ws(rest.substr(0, end));
        rest.remove_prefix(std::min(end + 1, rest.size()));
        if (line.empty()) continue;
        if (auto entry = read_audit_line(line)) entries.push_back(std::move(*entry));
    }
    constexpr std::size_t kRecent = 100;
    for (auto it = entries.rbegin(); it != entries.rend() && out.size() < kRecent; ++it) out.push_back(*it);
    return out;
}

constexpr CommandBinding kCommands[] = {
    {.name = "editor_guard_check", .fn = bind<editor_guard_check>()},
    {.name = "editor_audit_recent", .fn = bind<editor_audit_recent>()},
};

}  // namespace

CharterResult charter_scan(std::string_view text) {
    const std::string lowered = to_lower_unicode(text);
    CharterResult result;
    std::vector<std::string_view> labels;
    for (const auto& row : kBlockingTerms) {
        if (contains(lowered, row.term) && std::find(labels.begin(), labels.end(), row.label) == labels.end()) {
            labels.push_back(row.label);
        }
    }
    if (!labels.empty()) {
        for (auto label : labels)
            result.warnings.push_back(fmt::format("Charte : contenu interdit détecté — {}.", label));
        result.ok = false;
        result.blocked = true;
        return result;
    }
    const auto marker = std::find_if(std::begin(kCopyMarkers), std::end(kCopyMarkers),
                                     [&](std::string_view m) { return contains(lowered, m); });
    if (marker == std::end(kCopyMarkers)) return result;
    // Every protected name found adds its own warning, so one text can collect several.
    for (auto name : kProtectedNames) {
        if (!contains(lowered, name)) continue;
        result.warnings.push_back(
            fmt::format("Copyright : ressemblance possible avec « {} ». Le clone d'un logiciel/asset protégé engage TA "
                        "responsabilité.",
                        name));
    }
    // A marker without a known name still warns, in general terms.
    if (result.warnings.empty()) {
        result.warnings.emplace_back(
            "Copyright : copie « à l'identique » détectée. Reproduire un asset protégé engage TA responsabilité.");
    }
    result.ok = false;
    return result;
}

json charter_result_json(const CharterResult& result) {
    return record_value(result);
}

const ModuleDescriptor& content_charter_module() {
    static constexpr ModuleDescriptor kModule{"content_charter", kCommands};
    return kModule;
}

}  // namespace qzn
