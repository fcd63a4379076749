// The loader descriptors of mod jars in the local mods folder, through the
// dispatch, over jars built here for each loader family.
#include <gtest/gtest.h>
#include <zip.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "app/startup.hpp"
#include "support/call.hpp"

namespace qzn {
namespace {

namespace fs = std::filesystem;

// APPDATA points at a private folder for the length of a test, so the jars written by jar() are
// the ones the command finds.
class JarMetadataTest : public ::testing::Test {
protected:
    void SetUp() override {
        home_ = fs::path("/tmp") / ("qzn-jar-" + std::to_string(::getpid()) + "-" +
                                    ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(home_);
        // The folder is made here because jar() writes into it directly and libzip does not create
        // parent folders.
        fs::create_directories(mods());
        ::setenv("APPDATA", home_.c_str(), 1);
        backend_ = std::make_unique<Backend>();
    }
    void TearDown() override {
        backend_.reset();
        ::unsetenv("APPDATA");
        fs::remove_all(home_);
    }
    fs::path mods() const { return home_ / ".minecraft" / "mods"; }

    // A jar holding the entries, stored uncompressed so a test can damage one.
    void jar(const std::string& name, const std::vector<std::pair<std::string, std::string>>& entries) {
        int code = 0;
        // With the truncate flag a jar of the same name is replaced, not added to.
        zip_t* z = zip_open((mods() / name).c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
        ASSERT_NE(z, nullptr);
        for (const auto& [entry, body] : entries) {
            // libzip takes ownership of this buffer (last argument 1) and releases it with free(),
            // so it has to come from malloc. The extra byte keeps an empty body from asking for
            // zero bytes.
            auto* copy = static_cast<char*>(std::malloc(body.size() + 1));
            std::memcpy(copy, body.data(), body.size());
            zip_source_t* src = zip_source_buffer(z, copy, body.size(), 1);
            const auto index = zip_file_add(z, entry.c_str(), src, ZIP_FL_OVERWRITE);
            // A failed ASSERT leaves this helper alone; the calling test carries on without the
            // jar.
            ASSERT_GE(index, 0);
            zip_set_file_compression(z, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
        }
        // libzip writes the archive when it is closed, so no jar exists on disk before this
        // succeeds.
        ASSERT_EQ(zip_close(z), 0);
    }
    json meta(const std::string& name) {
        auto r = test::call(*backend_, "mods_jar_metadata_local", {{"fileName", name}});
        EXPECT_TRUE(r.ok) << name << ": " << r.error();
        return r.value;
    }
    std::string err(const std::string& name) {
        auto r = test::call(*backend_, "mods_jar_metadata_local", {{"fileName", name}});
        EXPECT_FALSE(r.ok) << name << " answered " << r.value.dump();
        return r.error();
    }

    fs::path home_;
    std::unique_ptr<Backend> backend_;
};

// Full of traps for a line reader: a commented-out modId, a CRLF after the table header, a
// triple-quoted description, and a second modId under the dependency table that must not replace
// "coolmod". Both URLs are present so that the choice between them shows.
const std::string kToml =
    "modLoader=\"javafml\"\n# modId=\"comment\"\n[[mods]]\r\nmodId=\"coolmod\"\nversion=\"${file.jarVersion}\"\n"
    "displayName=\"Cool Mod\"\ndescription='''Text'''\nauthors=\"A, B\"\nissueTrackerURL=\"https://issues\"\n"
    "displayURL=\"https://home\"\n[[dependencies.coolmod]]\nmodId=\"forge\"\n";

TEST_F(JarMetadataTest, TheFirstDescriptorByRankIsRead) {
    // The numeric version is expected to read as null. Authors may be strings or objects with a
    // name, and the stray 3 is dropped.
    const json fabric = {{"id", "fab"},
                         {"name", "Fab"},
                         {"version", 3},
                         {"authors", {"A", {{"name", "B"}}, 3}},
                         {"contact", {{"homepage", "https://fab"}}},
                         {"depends", {{"minecraft", "1.20"}, {"fabricloader", ">=0.14"}}}};
    // Contributors are an object whose keys are the names, and these are expected in alphabetical
    // order. Dependencies may be plain ids or objects with an id; the 4 is dropped.
    const json quilt = {{"quilt_loader",
                         {{"id", "q"},
                          {"version", "1.0"},
                          {"metadata", {{"name", "Q"}, {"contributors", {{"Zed", "Owner"}, {"Amy", "Dev"}}}}},
                          {"depends", {"a", {{"id", "b"}}, 4}}}}};
    // The lower-ranked descriptor is put first in the archive, so a reader that took the first
    // match would report forge. The neo.jar below does the same with the modId "old".
    jar("fabric.jar", {{"META-INF/mods.toml", kToml}, {"fabric.mod.json", fabric.dump()}});
    jar("quilt.jar", {{"quilt.mod.json", quilt.dump()}});
    jar("neo.jar", {{"META-INF/mods.toml", "modId=\"old\""}, {"META-INF/neoforge.mods.toml", kToml}});
    jar("forge.jar", {{"META-INF/mods.toml", kToml}});
    jar("legacy.jar", {{"mcmod.info", json{{"modList", {{{"modid", "x"}, {"authorList", {"P", 1}}}}}}.dump()}});
    // An empty mcmod.info list still identifies the loader as forge, while text that does not
    // parse, in the next jar, gives "unknown" instead of an error.
    jar("legacy-empty.jar", {{"mcmod.info", "[]"}});
    jar("legacy-bad.jar", {{"mcmod.info", "{not json"}});
    jar("none.jar", {{"readme.txt", "hi"}});
    struct Case {
        std::string jar;
        json expected;
    };
    // Spells out all eight fields, so a field missing from a reply fails the comparison just as a
    // wrong value does.
    auto record = [](const char* loader, json id, json name, json version, json description, json authors, json website,
                     json deps) {
        return json{{"loader", loader},           {"modId", id},        {"displayName", name}, {"version", version},
                    {"description", description}, {"authors", authors}, {"website", website},  {"dependencies", deps}};
    };
    const json none = nullptr, empty = json::array();
    const Case cases[] = {
        {"fabric.jar",
         record("fabric", "fab", "Fab", none, none, {"A", "B"}, "https://fab", {"fabricloader", "minecraft"})},
        {"quilt.jar", record("quilt", "q", "Q", "1.0", none, {"Amy", "Zed"}, none, {"a", "b"})},
        {"neo.jar",
         record("neoforge", "coolmod", "Cool Mod", "${file.jarVersion}", "Text", {"A, B"}, "https://issues", empty)},
        {"forge.jar",
         record("forge", "coolmod", "Cool Mod", "${file.jarVersion}", "Text", {"A, B"}, "https://issues", empty)},
        {"legacy.jar", record("forge", "x", none, none, none, {"P"}, none, empty)},
        {"legacy-empty.jar", record("forge", none, none, none, none, empty, none, empty)},
        {"legacy-bad.jar", record("unknown", none, none, none, none, empty, none, empty)},
        {"none.jar", record("unknown", none, none, none, none, empty, none, empty)},
    };
    for (const auto& c : cases) EXPECT_EQ(meta(c.jar).dump(), c.expected.dump()) << c.jar;
}

TEST_F(JarMetadataTest, BrokenDescriptorsAndFilesAreRefused) {
    // A broken descriptor of higher rank is an error; the valid mods.toml beside it is not used as
    // a fallback.
    jar("badjson.jar", {{"fabric.mod.json", "{oops"}, {"META-INF/mods.toml", kToml}});
    EXPECT_EQ(err("badjson.jar").rfind("Parse fabric.mod.json : ", 0), 0u);
    // A stored entry whose bytes no longer match its checksum.
    const std::string body = json{{"id", "crc-target-body"}}.dump();
    jar("crc.jar", {{"fabric.mod.json", body}});
    {
        std::fstream f(mods() / "crc.jar", std::ios::in | std::ios::out | std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(f)), {});
        // The text can be found in the raw jar because entries are stored uncompressed. Changing
        // its first letter to X leaves valid JSON, so the checksum is what refuses the entry. The
        // enclosing block closes the stream, which puts the change on disk before the command
        // reads it.
        const auto at = bytes.find("crc-target-body");
        ASSERT_NE(at, std::string::npos);
        f.seekp(static_cast<std::streamoff>(at));
        f.put('X');
    }
    EXPECT_EQ(err("crc.jar").rfind("Read fabric.mod.json : ", 0), 0u);
    // The entry is 1,048,577 letters plus two quotes, or 1,048,579 bytes, three more than 1 MiB.
    // It is valid JSON, and the error comes from reading, not parsing.
    jar("big.jar", {{"fabric.mod.json", "\"" + std::string(1'048'577, 'a') + "\""}});
    EXPECT_EQ(err("big.jar").rfind("Read fabric.mod.json : ", 0), 0u);
    // The byte E9 followed by "t" is not valid UTF-8, so the descriptor is refused while being
    // read.
    jar("latin.jar", {{"META-INF/mods.toml", "modId=\"\xe9t\xe9\""}});
    EXPECT_EQ(err("latin.jar").rfind("Read mods.toml : ", 0), 0u);
    std::ofstream(mods() / "plain.jar") << "not a zip";
    EXPECT_EQ(err("plain.jar").rfind("Zip : ", 0), 0u);
    EXPECT_EQ(err("gone.jar.disabled"), "Fichier introuvable : gone.jar.disabled");
    EXPECT_EQ(err("x.txt"), "Seuls les fichiers .jar sont acceptés.");
    // The disabled form alone is on disk, and asking for the enabled name finds it.
    jar("off.jar.disabled", {{"quilt.mod.json", json{{"quilt_loader", {{"id", "off"}}}}.dump()}});
    EXPECT_EQ(meta("off.jar")["modId"], "off");
}

}  // namespace
}  // namespace qzn
