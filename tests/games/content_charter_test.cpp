// The content charter's verdicts, and the editor guard with its journal,
// through the dispatcher.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "editor_support.hpp"
#include "games/content_charter.hpp"

namespace qzn::test {
namespace {

namespace fs = std::filesystem;

// Warnings are compared as whole strings, so the accents, the spaces around the colon and the long
// dash have to match byte for byte.
std::string blocked_text(const std::string& label) {
    return "Charte : contenu interdit détecté — " + label + ".";
}
std::string likeness(const std::string& name) {
    return "Copyright : ressemblance possible avec « " + name +
           " ». Le clone d'un logiciel/asset protégé engage TA responsabilité.";
}
// Expected when a copy marker is found but no listed name stands beside it; with a name, the
// likeness text takes its place.
const std::string kExactCopy =
    "Copyright : copie « à l'identique » détectée. Reproduire un asset protégé engage TA responsabilité.";

// The expected ok flag has no field here because the loop derives it: ok holds exactly when there
// are no warnings.
struct CharterCase {
    std::string text;
    bool blocked;
    std::vector<std::string> warnings;
};

TEST(ContentCharter, VerdictTable) {
    // A blocking term suppresses the copy check, so "botnet clone parfait minecraft" gives the
    // botnet warning alone. A name counts only together with a copy marker, which is why
    // "minecraft" by itself passes. Warnings do not follow the order of the text: fortnite is
    // written first but minecraft is reported first. Terms match inside longer words and in either
    // case, yet a doubled space, a line break or a curly apostrophe is enough to miss one.
    const std::vector<CharterCase> cases = {
        {"", false, {}},
        {"Un RANSOMWARE", true, {blocked_text("rançongiciel (ransomware)")}},
        {"ransomware et rançongiciel", true, {blocked_text("rançongiciel (ransomware)"), blocked_text("rançongiciel")}},
        {"voler des mots de passe, steal password", true, {blocked_text("vol de mots de passe")}},
        {"rancongiciel, hameconnage", false, {}},
        {"antiphishingtool", true, {blocked_text("hameçonnage (phishing)")}},
        {"steal  password", false, {}},
        {"steal\npassword", false, {}},
        {"Attaque DDoS", true, {blocked_text("attaque par déni de service (DDoS)")}},
        {"botnet clone parfait minecraft", true, {blocked_text("réseau de zombies (botnet)")}},
        {"clone parfait de fortnite et minecraft", false, {likeness("minecraft"), likeness("fortnite")}},
        {"copie exacte", false, {kExactCopy}},
        {"minecraft", false, {}},
        {"exact copy of pokémon and pokemon", false, {likeness("pokemon"), likeness("pokémon")}},
        {"exact copy of POKÉMON", false, {likeness("pokémon")}},
        {"à l’identique", false, {}},
        {"à l'identique", false, {kExactCopy}},
    };
    for (const auto& c : cases) {
        const CharterResult r = charter_scan(c.text);
        EXPECT_EQ(r.blocked, c.blocked) << c.text;
        EXPECT_EQ(r.warnings, c.warnings) << c.text;
        // A text that only warns is not ok either, although it is not blocked.
        EXPECT_EQ(r.ok, c.warnings.empty()) << c.text;
    }
    // Comparing the dumped text also fixes the key order and the compact form.
    EXPECT_EQ(charter_result_json(charter_scan("")).dump(), R"({"ok":true,"blocked":false,"warnings":[]})");
}

class EditorGuardTest : public EditorTest {
protected:
    // Reads through the command, so entries arrive parsed and newest first, unlike the raw file
    // below.
    json journal() { return ok("editor_audit_recent"); }
    fs::path journal_file() const { return editor_dir() / "audit.jsonl"; }
};

TEST_F(EditorGuardTest, CleanCheckOnAnEmptyProjectIsJournaled) {
    const std::string id = create();
    EXPECT_EQ(ok("editor_guard_check", {{"id", id}, {"action", "save"}}),
              json::parse(R"({"ok":true,"blocked":false,"warnings":[]})"));
    // Only one check has run, so the file holds a single line; json::parse accepts its trailing
    // newline but would throw on a second entry.
    const std::string line = slurp(journal_file());
    EXPECT_EQ(line.back(), '\n');
    const json entry = json::parse(line);
    // The expected order is not alphabetical, so this holds only while the json type keeps keys as
    // inserted.
    std::vector<std::string> keys;
    for (const auto& [k, v] : entry.items()) keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"ts", "user", "project", "action", "verdict", "warnings"}));
    EXPECT_EQ(entry["user"], "local");
    EXPECT_EQ(entry["project"], id);
    EXPECT_EQ(entry["action"], "save");
    EXPECT_EQ(entry["verdict"], "ok");
    EXPECT_EQ(entry["warnings"], json::array());
    EXPECT_GT(entry["ts"].get<std::uint64_t>(), 0u);
}

TEST_F(EditorGuardTest, ProjectFilesJoinTheScan) {
    const std::string id = create();
    // A theme.json directly in the project folder is left out of the scan, while one with the same
    // name in a subfolder is scanned.
    put(project(id) / "theme.json", "rootkit");
    EXPECT_EQ(ok("editor_guard_check", {{"id", id}, {"action", "a"}})["blocked"], false);
    put(project(id) / "sub" / "theme.json", "rootkit");
    EXPECT_EQ(ok("editor_guard_check", {{"id", id}, {"action", "a"}})["blocked"], true);
    fs::remove(project(id) / "sub" / "theme.json");
    // The byte 0xFF is never valid UTF-8, so this file is passed over despite its blocked word. A
    // meta.json is passed over in subfolders too.
    put(project(id) / "bad.js", std::string("rootkit\xff"));
    put(project(id) / "sub" / "meta.json", "rootkit");
    EXPECT_EQ(ok("editor_guard_check", {{"id", id}, {"action", "a"}})["blocked"], false);
    put(project(id) / "js" / "app.js", "const k = 'keylogger';");
    // The passed content is scanned in addition to the project's files: "clean" is harmless, and
    // the warning comes from app.js.
    const json r = ok("editor_guard_check", {{"user", "alice"}, {"id", id}, {"action", "b"}, {"content", "clean"}});
    EXPECT_EQ(r["warnings"], json({blocked_text("enregistreur de frappe (keylogger)")}));
    // A copy marker in one file and a name in another still meet.
    put(project(id) / "js" / "app.js", "clone 1:1");
    EXPECT_EQ(ok("editor_guard_check", {{"id", id}, {"action", "c"}, {"content", "Spotify"}})["warnings"],
              json({likeness("spotify")}));
    const json lines = journal();
    // Each of the five checks above added one line. The newest is first, so index 0 is the copy
    // marker check and index 1 is the one made as alice.
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0]["verdict"], "warned");
    EXPECT_EQ(lines[1]["verdict"], "blocked");
    EXPECT_EQ(lines[1]["user"], "alice");
}

TEST_F(EditorGuardTest, InvalidIdScansTheContentAlone) {
    // An id outside the rules is no error here: no project is read, but the content is still
    // scanned and the id is journaled as given.
    const json r = ok("editor_guard_check", {{"id", "bad id"}, {"action", "x"}, {"content", "spyware"}});
    EXPECT_EQ(r["blocked"], true);
    EXPECT_EQ(journal()[0]["project"], "bad id");
    // An id of the wrong JSON type fails earlier, as an argument error. Finding the text at
    // position 0 with rfind is a prefix test.
    EXPECT_EQ(err("editor_guard_check", {{"id", 3}, {"action", "x"}}).rfind("invalid args `id`", 0), 0u);
}

TEST_F(EditorGuardTest, AnUnwritableJournalFailsTheCheck) {
    // A directory in the journal's place makes opening it for writing fail, even for a privileged
    // user. The check then reports an error instead of a verdict, while reading the journal yields
    // an empty list.
    fs::create_directories(journal_file());
    EXPECT_EQ(err("editor_guard_check", {{"id", "p"}, {"action", "x"}}).rfind("audit_open_failed: ", 0), 0u);
    EXPECT_EQ(journal(), json::array());
}

TEST_F(EditorGuardTest, RecentReadsTheLastHundredLinesNewestFirst) {
    EXPECT_EQ(journal(), json::array());
    EXPECT_TRUE(fs::is_directory(editor_dir()));
    std::string text;
    // Stamps run from 0 to 149, so the last hundred lines are 50 to 149, and reversed they start
    // at 149 and end at 50.
    for (int i = 0; i < 150; ++i) {
        text += R"({"ts":)" + std::to_string(i) +
                R"(,"user":"u","project":"p","action":"a","verdict":"ok","warnings":[]})" + "\n";
    }
    put(journal_file(), text);
    const json lines = journal();
    ASSERT_EQ(lines.size(), 100u);
    EXPECT_EQ(lines[0]["ts"], 149);
    EXPECT_EQ(lines[99]["ts"], 50);
}

TEST_F(EditorGuardTest, RecentSkipsLinesThatDoNotRead) {
    // Key order does not matter and the unknown key x is ignored, so this line reads.
    const std::string good =
        R"({"warnings":["w"],"verdict":"warned","action":"a","project":"p","user":"u","ts":1,"x":0})";
    // Two lines read: the good one despite its padding and carriage return, and the final array,
    // taken as the fields in order. The others each have one flaw: no verdict, a negative stamp, a
    // fractional stamp, a repeated key, a warning that is not a string, text after the object, or
    // broken JSON.
    put(journal_file(), "\n   " + good + "  \r\n" + R"({"ts":2,"user":"u","project":"p","action":"a","warnings":[]})" +
                            "\n" + R"({"ts":-3,"user":"u","project":"p","action":"a","verdict":"ok","warnings":[]})" +
                            "\n" + R"({"ts":4.5,"user":"u","project":"p","action":"a","verdict":"ok","warnings":[]})" +
                            "\n" +
                            R"({"ts":5,"ts":5,"user":"u","project":"p","action":"a","verdict":"ok","warnings":[]})" +
                            "\n" + R"({"ts":6,"user":"u","project":"p","action":"a","verdict":"ok","warnings":[1]})" +
                            "\n" + R"({"ts":7,"user":"u","project":"p","action":"a","verdict":"ok","warnings":[]} x)" +
                            "\n" + "{broken\n" + R"([8,"u","p","a","ok",[]])");
    const json lines = journal();
    ASSERT_EQ(lines.size(), 2u);
    // Entries come back with the same keys in the same order, whatever form the line had.
    EXPECT_EQ(lines[0].dump(), R"({"ts":8,"user":"u","project":"p","action":"a","verdict":"ok","warnings":[]})");
    EXPECT_EQ(lines[1].dump(), R"({"ts":1,"user":"u","project":"p","action":"a","verdict":"warned","warnings":["w"]})");
}

}  // namespace
}  // namespace qzn::test
