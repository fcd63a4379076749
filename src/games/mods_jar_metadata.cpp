// What a mod jar of the local mods folder says about itself, read from the
// first loader descriptor it holds.
#include <zip.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/args.hpp"
#include "core/binding.hpp"
#include "core/ctx.hpp"
#include "core/errors.hpp"
#include "core/text.hpp"
#include "games/mods_install.hpp"
#include "platform/file_read.hpp"

namespace qzn {

namespace fs = std::filesystem;

namespace {

// A descriptor is a few kilobytes; a larger one is refused unread.
constexpr zip_uint64_t kMaxDescriptorBytes = 1'048'576;

// A filled optional means the descriptor gave a text for it; one left empty means the key was
// absent or of another type. The lists have no such distinction: absent and empty both read as an
// empty list.
struct ModJarMetadata {
    std::string loader;
    std::optional<std::string> mod_id, display_name, version, description;
    std::vector<std::string> authors;
    std::optional<std::string> website;
    std::vector<std::string> dependencies;
};
constexpr std::string_view record_name(const ModJarMetadata*) {
    return "ModJarMetadata";
}
// The keys are the outward names and differ from the members: `mod_id` travels as "modId".
// Renaming a key changes what the caller receives, renaming a member does not.
template <typename V, typename R>
requires same_record<R, ModJarMetadata>
void visit(V& v, R& r) {
    v.field("loader", r.loader);
    v.field("modId", r.mod_id);
    v.field("displayName", r.display_name);
    v.field("version", r.version);
    v.field("description", r.description);
    v.field("authors", r.authors);
    v.field("website", r.website);
    v.field("dependencies", r.dependencies);
}

ModJarMetadata empty_jar_metadata(std::string loader) {
    ModJarMetadata m;
    m.loader = std::move(loader);
    return m;
}

// Gives nullptr both for a missing key and for a value that is not an object, so lookups can be
// chained on any JSON shape without checks. The pointer leads into `object` and is valid only
// while that document lives and stays unchanged.
const json* member(const json& object, const char* key) {
    if (!object.is_object()) return nullptr;
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}
// A value of another type counts as absent instead of throwing: "version": 3 gives nullopt, and so
// does an explicit null.
std::optional<std::string> text_member(const json& object, const char* key) {
    const json* v = member(object, key);
    if (!v || !v->is_string()) return std::nullopt;
    return v->get<std::string>();
}

// A list member as texts: strings as they are, objects by their `key`
// member; a map gives its member names in byte order.
std::vector<std::string> text_list(const json* value, const char* key) {
    std::vector<std::string> out;
    if (!value) return out;
    // With key "name", the list ["A", {"name": "B"}, 3] gives A and B; the number has no text to
    // offer and is dropped.
    if (value->is_array()) {
        for (const auto& e : *value) {
            if (e.is_string()) {
                out.push_back(e.get<std::string>());
            } else if (auto t = text_member(e, key)) {
                out.push_back(*t);
            }
        }
    } else if (value->is_object()) {
        // Only the names survive: {"minecraft": ">=1.20", "fabricloader": "*"} gives fabricloader,
        // minecraft, without the version ranges.
        for (const auto& [name, _] : value->items()) out.push_back(name);
        std::sort(out.begin(), out.end());
    }
    return out;
}

// Works with two starting points: `base` holds the id, version and dependencies, `meta` the
// descriptive fields. For "quilt" they move to "quilt_loader" and its "metadata" member; a
// descriptor with neither member is read flat from its root. The texts are copied out, so the
// result does not depend on `v`.
ModJarMetadata metadata_from_mod_json(const json& v, const std::string& loader) {
    const json* base = &v;
    if (loader == "quilt") {
        if (const json* q = member(v, "quilt_loader")) base = q;
    }
    const json* meta = base;
    if (const json* m = member(*base, "metadata")) meta = m;
    ModJarMetadata out = empty_jar_metadata(loader);
    out.mod_id = text_member(*base, "id");
    out.display_name = text_member(*meta, "name");
    out.version = text_member(*base, "version");
    out.description = text_member(*meta, "description");
    if (const json* contact = member(*meta, "contact")) out.website = text_member(*contact, "homepage");
    const json* authors = member(*meta, "authors");
    // The fallback depends on the key being present, not on its content: an empty "authors" list
    // still hides "contributors". The same holds for "depends" over "dependencies" below.
    out.authors = text_list(authors ? authors : member(*meta, "contributors"), "name");
    const json* depends = member(*base, "depends");
    out.dependencies = text_list(depends ? depends : member(*base, "dependencies"), "id");
    return out;
}

// Removes whole runs of the quote, not one pair, so """x""" becomes x. Quotes inside the value
// stay.
std::string strip_all(std::string_view value, char quote) {
    while (!value.empty() && value.front() == quote) value.remove_prefix(1);
    while (!value.empty() && value.back() == quote) value.remove_suffix(1);
    return std::string(value);
}

// Scans line by line rather than parsing TOML: table headers such as [[mods]] have no '=' and are
// skipped, so keys are matched without regard to the table they sit in. Input it cannot use leaves
// fields unset; nothing here fails.
ModJarMetadata metadata_from_mods_toml(std::string_view text, const std::string& loader) {
    ModJarMetadata out = empty_jar_metadata(loader);
    while (!text.empty()) {
        const auto nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        // On the last line `nl` is npos, and npos + 1 would wrap to 0 and read the same text
        // forever, hence the separate case.
        text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        line = trim_ws(line);
        if (line.empty() || line.front() == '#') continue;
        const auto eq = line.find('=');
        if (eq == std::string_view::npos) continue;
        const auto key = trim_ws(line.substr(0, eq));
        const std::string value = strip_all(strip_all(trim_ws(line.substr(eq + 1)), '"'), '\'');
        // A key written as "" is treated as not given, so it neither sets a field nor replaces a
        // value found earlier.
        if (value.empty()) continue;
        // The first modId line is the mod's own; later ones sit in its
        // dependency tables.
        if (key == "modId") {
            if (!out.mod_id) out.mod_id = value;
        } else if (key == "version") {
            out.version = value;
        } else if (key == "displayName") {
            out.display_name = value;
        } else if (key == "description") {
            out.description = value;
        } else if (key == "authors") {
            // The value is kept as one entry: authors="A, B" gives a single author "A, B".
            out.authors = {value};
        } else if ((key == "displayURL" || key == "issueTrackerURL") && !out.website) {
            out.website = value;
        }
    }
    return out;
}

// Parses without exceptions, so malformed JSON yields an "unknown" record with no fields, unlike
// the fabric and quilt descriptors, whose parse errors are reported. Three shapes are accepted: a
// list of mods, an object with a "modList", or the mod object itself; from a list, only the first
// mod is described.
ModJarMetadata metadata_from_mcmod_info(const std::string& text) {
    const json v = json::parse(text, nullptr, false);
    if (v.is_discarded()) return empty_jar_metadata("unknown");
    const json* entry = &v;
    if (v.is_array() && !v.empty()) {
        entry = &v.front();
    } else if (const json* list = member(v, "modList"); list && list->is_array() && !list->empty()) {
        entry = &list->front();
    }
    ModJarMetadata out = empty_jar_metadata("forge");
    out.mod_id = text_member(*entry, "modid");
    out.display_name = text_member(*entry, "name");
    out.version = text_member(*entry, "version");
    out.description = text_member(*entry, "description");
    out.website = text_member(*entry, "url");
    if (const json* list = member(*entry, "authorList"); list && list->is_array()) {
        for (const auto& e : *list) {
            if (e.is_string()) out.authors.push_back(e.get<std::string>());
        }
    }
    return out;
}

// zip_discard closes the archive without writing anything back, which suits a jar that is only
// read.
struct ZipCloser {
    void operator()(zip_t* z) const { zip_discard(z); }
};
struct ZipFileCloser {
    void operator()(zip_file_t* f) const { zip_fclose(f); }
};

std::string zip_error_text(int code) {
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    // The message belongs to `error` and is released by zip_error_fini, so it must be copied into
    // `text` first.
    std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    return text;
}

// The whole entry as UTF-8 text, its checksum verified; fails with
// "Read {label} : {e}".
std::string read_entry(zip_t* archive, zip_int64_t index, std::string_view label) {
    zip_stat_t stat;
    if (zip_stat_index(archive, static_cast<zip_uint64_t>(index), 0, &stat) != 0) {
        fail("Read {} : {}", label, zip_strerror(archive));
    }
    // The announced size allows an early refusal, but it may be missing or wrong, so the loop
    // below also counts the bytes really unpacked. `out` can therefore exceed the limit by at most
    // one buffer, 16384 bytes, before the call fails.
    if ((stat.valid & ZIP_STAT_SIZE) && stat.size > kMaxDescriptorBytes) {
        fail("Read {} : entrée trop volumineuse ({} octets)", label, stat.size);
    }
    std::unique_ptr<zip_file_t, ZipFileCloser> file(zip_fopen_index(archive, static_cast<zip_uint64_t>(index), 0));
    if (!file) fail("Read {} : {}", label, zip_strerror(archive));
    std::string out;
    char buffer[16384];
    for (;;) {
        const zip_int64_t n = zip_fread(file.get(), buffer, sizeof buffer);
        if (n < 0) fail("Read {} : {}", label, zip_file_strerror(file.get()));
        // Reading has to go on until this zero: libzip compares the checksum at the end of the
        // entry and reports a mismatch as a negative count.
        if (n == 0) break;
        out.append(buffer, static_cast<std::size_t>(n));
        if (out.size() > kMaxDescriptorBytes) fail("Read {} : entrée trop volumineuse", label);
    }
    if (!is_valid_utf8(out)) fail("Read {} : stream did not contain valid UTF-8", label);
    return out;
}

ModJarMetadata read_jar_metadata(const fs::path& path) {
    // The archive is read from the file opened here: a pipe or a device
    // named like a jar is refused unread, and the file checked is the one
    // read.
    auto file = platform::open_regular_file(path);
    if (file.fault == platform::FileFault::Open) fail("Open jar : {}", platform::error_text(file.error));
    if (!file.ok()) fail("Open jar : {}", platform::kNotAFile);
    int code = 0;
    // ZIP_CHECKCONS adds stricter consistency checks and rejects archives that fail them. If
    // opening fails, `file` still owns the descriptor, which is why ownership is released only
    // after the null check.
    std::unique_ptr<zip_t, ZipCloser> archive(zip_fdopen(file.fd.get(), ZIP_CHECKCONS, &code));
    if (!archive) fail("Zip : {}", zip_error_text(code));
    // The archive closes the descriptor from now on.
    (void)file.fd.release();
    struct Descriptor {
        const char* entry;
        const char* label;
        const char* loader;
    };
    // The order decides for jars with several descriptors: one holding both fabric.mod.json and
    // META-INF/mods.toml is reported as "fabric". `entry` is the path looked up in the archive,
    // `label` the shorter name used in error messages.
    static constexpr Descriptor kDescriptors[] = {
        {"fabric.mod.json", "fabric.mod.json", "fabric"},
        {"quilt.mod.json", "quilt.mod.json", "quilt"},
        {"META-INF/neoforge.mods.toml", "neoforge.mods.toml", "neoforge"},
        {"META-INF/mods.toml", "mods.toml", "forge"},
        {"mcmod.info", "mcmod.info", "forge"},
    };
    // The first descriptor present settles the result. If it cannot be read, or is fabric or quilt
    // JSON that does not parse, the call fails rather than trying the next one.
    for (const auto& d : kDescriptors) {
        const zip_int64_t index = zip_name_locate(archive.get(), d.entry, 0);
        if (index < 0) continue;
        const std::string text = read_entry(archive.get(), index, d.label);
        const std::string_view loader = d.loader;
        if (loader == "fabric" || loader == "quilt") {
            try {
                return metadata_from_mod_json(json::parse(text), d.loader);
            } catch (const json::parse_error& e) {
                fail("Parse {} : {}", d.label, e.what());
            }
        }
        if (std::string_view(d.entry) == "mcmod.info") return metadata_from_mcmod_info(text);
        return metadata_from_mods_toml(text, d.loader);
    }
    return empty_jar_metadata("unknown");
}

struct JarArgs {
    std::string file_name;
};
constexpr std::string_view record_name(const JarArgs*) {
    return "ModJarArgs";
}
template <typename V, typename R>
requires same_record<R, JarArgs>
void visit(V& v, R& r) {
    v.field("fileName", r.file_name);
}

// Accepts the name of an enabled or a disabled mod and looks for both forms on disk. The enabled
// file comes first, so "a.jar.disabled" reads a.jar when both exist.
ModJarMetadata mods_jar_metadata_local(Ctx&, const Caller&, const JarArgs& r) {
    const std::string& received = r.file_name;
    const auto dir = local_mods_dir();
    // The suffix, nine characters long, is removed as often as it occurs, so
    // "a.jar.disabled.disabled" becomes "a.jar". This must precede the name check, which accepts
    // only .jar names.
    std::string_view name = received;
    while (name.ends_with(".disabled")) name.remove_suffix(9);
    const std::string checked = check_jar_file_name(name);
    std::error_code ec;
    // The path is built from the checked name; the received text serves only the error message.
    fs::path located = dir / checked;
    if ((void)fs::status(located, ec); ec) {
        located = dir / (checked + ".disabled");
        if ((void)fs::status(located, ec); ec) fail("Fichier introuvable : {}", received);
    }
    return read_jar_metadata(located);
}

}  // namespace

const ModuleDescriptor& mods_jar_metadata_module() {
    // Both tables are static, so the returned reference stays valid for the whole run.
    static constexpr CommandBinding kCommands[] = {
        {.name = "mods_jar_metadata_local", .fn = bind<mods_jar_metadata_local>()},
    };
    static constexpr ModuleDescriptor kModule{"mods_jar_metadata", kCommands};
    return kModule;
}

}  // namespace qzn
