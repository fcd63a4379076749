// Editor projects through the dispatcher: ids, the meta file, the list order,
// the path guard, the file commands, the export and the functions index.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "editor_support.hpp"

namespace qzn::test {
namespace {

namespace fs = std::filesystem;

using EditorWorkspaceTest = EditorTest;

// The name is trimmed but the kind is kept as given, spaces included.
TEST_F(EditorWorkspaceTest, CreateStoresTheTrimmedNameAndPrettyMeta) {
    const json made = ok("editor_project_create", {{"name", "  Mon jeu  "}, {"kind", " web "}});
    const std::string id = made["id"];
    // The size check comes first because the digit search below would also succeed on an id that
    // is only "p".
    ASSERT_GT(id.size(), 1u);
    EXPECT_EQ(id[0], 'p');
    EXPECT_EQ(id.find_first_not_of("0123456789abcdef", 1), std::string::npos);
    EXPECT_EQ(made["name"], "Mon jeu");
    EXPECT_EQ(made["kind"], " web ");
    EXPECT_EQ(made["created_at"], made["updated_at"]);
    std::vector<std::string> keys;
    for (const auto& [k, v] : made.items()) keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"id", "name", "kind", "created_at", "updated_at"}));
    // The file is compared byte for byte: two-space indent, fixed key order, no final newline. The
    // stamps are taken from the reply, so the reply and the file have to agree.
    const std::string expected = "{\n  \"id\": \"" + id + "\",\n  \"name\": \"Mon jeu\",\n  \"kind\": \" web \",\n" +
                                 "  \"created_at\": " + made["created_at"].dump() +
                                 ",\n  \"updated_at\": " + made["updated_at"].dump() + "\n}";
    EXPECT_EQ(slurp(project(id) / "meta.json"), expected);
    // The project already contains meta.json, yet its file list is empty.
    EXPECT_EQ(ok("editor_file_list", {{"id", id}}), json::array());

    // A name that is blank after trimming gets the default, while an empty kind is accepted.
    EXPECT_EQ(ok("editor_project_create", {{"name", "   "}, {"kind", ""}})["name"], "Projet sans nom");
}

TEST_F(EditorWorkspaceTest, ProjectIdsOutsideTheRulesAreRefused) {
    // 64 characters is the upper limit, and 65 is refused below. Neither accepted id has a
    // project, so a valid but unknown id lists nothing instead of failing.
    const std::string longest(64, 'a');
    EXPECT_EQ(ok("editor_file_list", {{"id", longest}}), json::array());
    EXPECT_EQ(ok("editor_file_list", {{"id", "A-z_09"}}), json::array());
    // Only ASCII letters, digits, "-" and "_" get through. With dots and both slashes refused, an
    // id cannot name a parent or a nested folder; "é" fails although it is a letter.
    for (const std::string& id : {std::string(), std::string(65, 'a'), std::string("a.b"), std::string("a b"),
                                  std::string("a/b"), std::string("a\\b"), std::string("é"), std::string("..")}) {
        EXPECT_EQ(err("editor_file_list", {{"id", id}}), "invalid_project_id") << id;
        EXPECT_EQ(err("editor_file_read", {{"id", id}, {"rel", "x"}}), "invalid_project_id") << id;
        EXPECT_EQ(err("editor_project_delete", {{"id", id}}), "invalid_project_id") << id;
    }
    EXPECT_FALSE(fs::exists(editor_dir() / "projects" / "a"));
}

TEST_F(EditorWorkspaceTest, ListOrdersByUpdateAndSkipsUnreadableMeta) {
    ok("editor_project_list");  // makes the root
    // The stamp is inserted as raw text, so the same helper can write 5, -1 or 1.5 as a JSON
    // number.
    auto meta = [](const std::string& id, const std::string& stamp) {
        return "{\"id\":\"" + id + "\",\"name\":\"n\",\"kind\":\"k\",\"created_at\":1,\"updated_at\":" + stamp + "}";
    };
    const fs::path root = editor_dir() / "projects";
    put(root / "five" / "meta.json", meta("five", "5"));
    put(root / "nine" / "meta.json", meta("stored-nine", "9"));  // the stored id is listed
    put(root / "seven" / "meta.json",
        "{\"id\":\"seven\",\"name\":\"n\",\"kind\":\"k\",\"created_at\":1,\"updated_at\":7,\"extra\":true}");
    // Each record has one reason to be skipped: cut-off JSON, no kind, a negative stamp, a
    // fractional stamp, a repeated key, or a name that is a number. An unknown key is not such a
    // reason, as "seven" shows.
    const std::vector<std::pair<std::string, std::string>> unreadable = {
        {"broken", "{"},
        {"nokind", "{\"id\":\"x\",\"name\":\"n\",\"created_at\":1,\"updated_at\":1}"},
        {"negative", meta("x", "-1")},
        {"fraction", meta("x", "1.5")},
        {"twice", "{\"id\":\"x\",\"id\":\"y\",\"name\":\"n\",\"kind\":\"k\",\"created_at\":1,\"updated_at\":1}"},
        {"numbername", "{\"id\":\"x\",\"name\":3,\"kind\":\"k\",\"created_at\":1,\"updated_at\":1}"},
    };
    for (const auto& [folder, text] : unreadable) put(root / folder / "meta.json", text);
    // A folder without a meta file and a file lying directly in the root are no projects. The
    // loose file carries the highest stamp, so it would head the list if it were counted.
    fs::create_directories(root / "empty");
    put(root / "loose.json", meta("loose", "99"));

    std::vector<std::string> ids;
    for (const auto& m : ok("editor_project_list")) ids.push_back(m["id"]);
    // Stamps 9, 7 and 5, so the most recent update comes first.
    EXPECT_EQ(ids, (std::vector<std::string>{"stored-nine", "seven", "five"}));
}

TEST_F(EditorWorkspaceTest, EmptyRootListsNothing) {
    EXPECT_EQ(ok("editor_project_list"), json::array());
    // Listing creates the missing root folder as a side effect.
    EXPECT_TRUE(fs::is_directory(editor_dir() / "projects"));
}

TEST_F(EditorWorkspaceTest, DeleteRemovesTheTreeAndIgnoresMissingProjects) {
    const std::string id = create();
    put(project(id) / "a" / "b" / "c.txt", "x");
    EXPECT_EQ(ok("editor_project_delete", {{"id", id}}), nullptr);
    EXPECT_FALSE(fs::exists(project(id)));
    // Deleting again gives the same null reply, as does an id that never had a folder.
    EXPECT_EQ(ok("editor_project_delete", {{"id", id}}), nullptr);
    EXPECT_EQ(ok("editor_project_delete", {{"id", "never"}}), nullptr);
}

TEST_F(EditorWorkspaceTest, PathGuardTable) {
    const std::string id = create();
    put(project(id) / "a" / "b.txt", "same");
    // The three spellings reach one file: a backslash counts as a separator, and "." and empty
    // segments are dropped.
    for (const std::string rel : {"a/b.txt", "a\\b.txt", "./a//b.txt"}) {
        EXPECT_EQ(ok("editor_file_read", {{"id", id}, {"rel", rel}}), "same") << rel;
    }
    // The code depends on the form. A drive followed by a separator, or two leading separators,
    // must_be_relative; a "..", a single leading separator or a bare "C:x" is a traversal; a drive
    // further inside the path is outside the project. "a/../b" is refused although it would
    // resolve to a place within the project.
    const std::vector<std::pair<std::string, std::string>> refused = {
        {"../x", "path_traversal_rejected"}, {"a/../b", "path_traversal_rejected"},
        {"\\x", "path_traversal_rejected"},  {"/x", "path_traversal_rejected"},
        {"C:x", "path_traversal_rejected"},  {"C:\\x", "path_must_be_relative"},
        {"C:/x", "path_must_be_relative"},   {"\\\\srv\\share\\x", "path_must_be_relative"},
        {"//?/x", "path_must_be_relative"},  {"a/C:/x", "path_outside_project"},
    };
    for (const auto& [rel, code] : refused) {
        EXPECT_EQ(err("editor_file_read", {{"id", id}, {"rel", rel}}), code) << rel;
        // The write must fail with the same code as the read, before it creates anything.
        EXPECT_EQ(err("editor_file_write", {{"id", id}, {"rel", rel}, {"content", "x"}}), code) << rel;
    }
    // "../x" would have landed beside the project folder, and "a/C:/x" would have made a folder
    // named "C:" on a system where that is an ordinary name.
    EXPECT_FALSE(fs::exists(project(id).parent_path() / "x"));
    EXPECT_FALSE(fs::exists(project(id) / "a" / "C:"));
}

TEST_F(EditorWorkspaceTest, ListHidesMetaFilesAndSortsByBytes) {
    const std::string id = create();
    // meta.json is hidden in subfolders too, and the empty assets folder does not appear because
    // only files are listed. Byte order puts "B.txt" before "a.txt" (0x42 before 0x61) and "b.js"
    // before "b/c.js", since "." is 0x2E and "/" is 0x2F.
    for (const std::string rel : {"index.html", "js/app.js", "js/meta.json", "B.txt", "a.txt", "b.js", "b/c.js"}) {
        put(project(id) / rel, "x");
    }
    fs::create_directories(project(id) / "assets");
    EXPECT_EQ(ok("editor_file_list", {{"id", id}}),
              json({"B.txt", "a.txt", "b.js", "b/c.js", "index.html", "js/app.js"}));
}

TEST_F(EditorWorkspaceTest, WalkNeverEntersALinkBackUpItsPath) {
    const std::string id = create();
    put(project(id) / "sub" / "f.txt", "x");
    // The link points at the project itself, so following it would find sub/loop/sub/f.txt and so
    // on without end.
    fs::create_directory_symlink(project(id), project(id) / "sub" / "loop");
    EXPECT_EQ(ok("editor_file_list", {{"id", id}}), json({"sub/f.txt"}));
}

// Links inside a project are followed only while they stay inside it: what
// lies outside is neither read, written, listed, indexed nor exported.
TEST_F(EditorWorkspaceTest, LinksThatLeaveTheProjectAreRefused) {
    const std::string id = create();
    const fs::path outside = home_ / "outside";
    put(outside / "secret.txt", "SECRET");
    put(outside / "leak.js", "function leak(a) {\n");
    put(project(id) / "real.txt", "inside");
    put(project(id) / "sub" / "keep.js", "function kept() {\n");
    fs::create_directory_symlink(outside, project(id) / "out");
    fs::create_symlink(outside / "secret.txt", project(id) / "secret.txt");
    // A link's relative target starts from the folder that holds the link. Five steps up lead
    // through projects, editor, com.quenzo.app and data to home_, so the number of steps has to
    // follow the depth of editor_dir().
    fs::create_symlink("../../../../../outside/leak.js", project(id) / "leak.js");
    // The target does not exist yet: a write that followed this link would create it outside the
    // project.
    fs::create_symlink(outside / "new.txt", project(id) / "dangling");
    // These two links resolve to places within the project and are the allowed counterpart to the
    // ones above.
    fs::create_symlink("real.txt", project(id) / "alias.txt");
    fs::create_directory_symlink("sub", project(id) / "linked");
    ASSERT_EQ(slurp(project(id) / "leak.js"), "function leak(a) {\n");  // the relative link does reach it

    // The dangling link gives the same code as the others, not a read failure for a missing file.
    for (const std::string rel : {"secret.txt", "out/secret.txt", "leak.js", "dangling"}) {
        EXPECT_EQ(err("editor_file_read", {{"id", id}, {"rel", rel}}), "path_outside_project") << rel;
    }
    // "out/deep/new.txt" also needs a new folder, so the refusal has to come before parent folders
    // are made; the check on "deep" below confirms it.
    for (const std::string rel : {"secret.txt", "out/secret.txt", "out/new.txt", "out/deep/new.txt", "dangling"}) {
        EXPECT_EQ(err("editor_file_write", {{"id", id}, {"rel", rel}, {"content", "WRITTEN"}}), "path_outside_project")
            << rel;
    }
    EXPECT_EQ(slurp(outside / "secret.txt"), "SECRET");
    EXPECT_FALSE(fs::exists(outside / "new.txt"));
    EXPECT_FALSE(fs::exists(outside / "deep"));

    // Links that stay inside work as before.
    EXPECT_EQ(ok("editor_file_read", {{"id", id}, {"rel", "alias.txt"}}), "inside");
    ok("editor_file_write", {{"id", id}, {"rel", "alias.txt"}, {"content", "changed"}});
    // The write went through the link and changed its target.
    EXPECT_EQ(slurp(project(id) / "real.txt"), "changed");
    ok("editor_file_write", {{"id", id}, {"rel", "linked/made/x.txt"}, {"content", "x"}});
    // Missing folders are also created beneath a linked folder, and they appear in the real one.
    EXPECT_EQ(slurp(project(id) / "sub" / "made" / "x.txt"), "x");

    // Files of the linked folder are listed under both paths, so keep.js and x.txt each appear
    // twice. The links that lead out are absent.
    EXPECT_EQ(ok("editor_file_list", {{"id", id}}),
              json({"alias.txt", "linked/keep.js", "linked/made/x.txt", "real.txt", "sub/keep.js", "sub/made/x.txt"}));
    std::vector<std::string> indexed;
    for (const auto& entry : ok("editor_project_functions", {{"id", id}})) indexed.push_back(entry["name"]);
    // "kept" is found once through linked/keep.js and once through sub/keep.js; "leak" is missing
    // because leak.js leads out.
    EXPECT_EQ(indexed, (std::vector<std::string>{"kept", "kept"}));
    const fs::path dest = home_ / "export";
    fs::create_directories(dest);
    const fs::path copy = ok("editor_project_export", {{"id", id}, {"dest", dest.string()}}).get<std::string>();
    EXPECT_TRUE(fs::exists(copy / "real.txt"));
    for (const char* left_out : {"secret.txt", "out", "leak.js", "dangling"}) {
        // symlink_status looks at the entry itself. A plain exists() follows links and would miss
        // a copied link whose target is absent.
        EXPECT_FALSE(fs::exists(fs::symlink_status(copy / left_out))) << left_out;
    }

    // A meta file that leads out is neither read nor touched by a write.
    const std::string other = create("Autre");
    // The record is valid on purpose. If it were read, the list would show the id "x"; if the
    // write refreshed it, its compact text would change to the pretty form with a new time.
    const std::string foreign = "{\"id\":\"x\",\"name\":\"n\",\"kind\":\"k\",\"created_at\":1,\"updated_at\":1}";
    put(outside / "meta.json", foreign);
    fs::remove(project(other) / "meta.json");
    fs::create_symlink(outside / "meta.json", project(other) / "meta.json");
    // The write itself succeeds; only the refresh of the meta file is left out.
    ok("editor_file_write", {{"id", other}, {"rel", "a.txt"}, {"content", "a"}});
    EXPECT_EQ(slurp(outside / "meta.json"), foreign);
    for (const auto& listed : ok("editor_project_list")) EXPECT_NE(listed["id"], "x");
}

TEST_F(EditorWorkspaceTest, ReadFailuresAndRawContent) {
    const std::string id = create();
    // The bytes 0xFF 0xFE are not valid UTF-8, so this file cannot be returned as text. The byte
    // order mark in the next one is valid UTF-8 and is handed back with the content.
    put(project(id) / "bad.txt", std::string("\xff\xfe", 2));
    put(project(id) / "bom.txt", "\xEF\xBB\xBFhi");
    fs::create_directories(project(id) / "dir");
    for (const std::string rel : {"bad.txt", "missing.txt", "dir"}) {
        // Only the prefix is compared, since the rest of the message depends on the cause.
        EXPECT_EQ(err("editor_file_read", {{"id", id}, {"rel", rel}}).rfind("read_failed: ", 0), 0u) << rel;
    }
    // A pipe never ends: it is refused unread, and the guard and the index
    // pass over it.
    ASSERT_EQ(::mkfifo((project(id) / "pipe.js").c_str(), 0600), 0);
    EXPECT_EQ(err("editor_file_read", {{"id", id}, {"rel", "pipe.js"}}), "read_failed: not a regular file");
    EXPECT_EQ(ok("editor_project_functions", {{"id", id}}), json::array());
    EXPECT_EQ(ok("editor_guard_check", {{"id", id}, {"action", "a"}})["ok"], true);
    EXPECT_EQ(ok("editor_file_read", {{"id", id}, {"rel", "bom.txt"}}), "\xEF\xBB\xBFhi");
    // The meta file is hidden from the list but can be read by name.
    EXPECT_EQ(ok("editor_file_read", {{"id", id}, {"rel", "meta.json"}}), slurp(project(id) / "meta.json"));
}

TEST_F(EditorWorkspaceTest, WriteMakesFoldersAndTouchesTheMeta) {
    const std::string id = create();
    const json before = ok("editor_project_list")[0];
    // The carriage return is kept: line ends are stored as sent.
    EXPECT_EQ(ok("editor_file_write", {{"id", id}, {"rel", "sub/new/file.js"}, {"content", "a\r\nb"}}), nullptr);
    EXPECT_EQ(slurp(project(id) / "sub" / "new" / "file.js"), "a\r\nb");
    const json after = ok("editor_project_list")[0];
    EXPECT_EQ(after["created_at"], before["created_at"]);
    // Equality is allowed because both stamps may fall within the same clock tick.
    EXPECT_GE(after["updated_at"].get<std::uint64_t>(), before["updated_at"].get<std::uint64_t>());

    // An empty path passes the path guard and fails only at the write, as it names the project
    // folder itself.
    EXPECT_EQ(err("editor_file_write", {{"id", id}, {"rel", ""}, {"content", "x"}}).rfind("write_failed: ", 0), 0u);

    // A meta text that reads is rewritten in the pretty form with a new time;
    // one that does not read stays as written.
    const std::string record =
        "{\"id\":\"" + id + "\",\"name\":\"R\",\"kind\":\"k\",\"created_at\":3,\"updated_at\":4}";
    // The compact record is stored first and then refreshed like any other meta file, which is why
    // the text read back differs from the text sent.
    ok("editor_file_write", {{"id", id}, {"rel", "meta.json"}, {"content", record}});
    const std::string rewritten = slurp(project(id) / "meta.json");
    EXPECT_EQ(rewritten.rfind("{\n  \"id\": ", 0), 0u);
    EXPECT_EQ(ok("editor_project_list")[0]["name"], "R");
    // The stamp 4 from the record is replaced, while its name "R" is kept.
    EXPECT_NE(ok("editor_project_list")[0]["updated_at"], 4);
    ok("editor_file_write", {{"id", id}, {"rel", "meta.json"}, {"content", "not json"}});
    EXPECT_EQ(slurp(project(id) / "meta.json"), "not json");
}

TEST_F(EditorWorkspaceTest, WriteToAFolderWithoutMetaStaysOutOfTheList) {
    // A write does not require an existing project: any valid id gets its folder. No meta file is
    // made for it, so the list has nothing to show.
    ok("editor_file_write", {{"id", "loose"}, {"rel", "a.txt"}, {"content", "x"}});
    EXPECT_EQ(slurp(project("loose") / "a.txt"), "x");
    EXPECT_FALSE(fs::exists(project("loose") / "meta.json"));
    EXPECT_EQ(ok("editor_project_list"), json::array());
}

TEST_F(EditorWorkspaceTest, ExportFolderNames) {
    const fs::path dest = home_ / "out";
    fs::create_directories(dest);
    // Characters that are not allowed become "_", one for each character: "é" takes two bytes in
    // UTF-8 but gives a single "_". Spaces and dots are stripped from the ends, so " .a. " becomes
    // "a", and a name with nothing left becomes "projet". The result is cut to 80 characters.
    const std::vector<std::pair<std::string, std::string>> names = {
        {"Mon Jeu: Acte 2!", "Mon Jeu_ Acte 2_"},      {"...", "projet"}, {"   ", "projet"},
        {std::string(100, 'x'), std::string(80, 'x')}, {"Café", "Caf_"},  {" .a. ", "a"},
    };
    for (const auto& [name, folder] : names) {
        // The stored name is set by hand: a create would trim it.
        const std::string id = create();
        const json record = {{"id", id}, {"name", name}, {"kind", "web"}, {"created_at", 1}, {"updated_at", 1}};
        ok("editor_file_write", {{"id", id}, {"rel", "meta.json"}, {"content", record.dump()}});
        // Two of the names lead to "projet"; the second export reuses that folder and returns the
        // same path rather than a numbered one.
        EXPECT_EQ(ok("editor_project_export", {{"id", id}, {"dest", dest.string()}}), (dest / folder).string()) << name;
    }
}

TEST_F(EditorWorkspaceTest, ExportCopiesWithoutMetaFilesAndReusesTheFolder) {
    const std::string id = create("Jeu");
    put(project(id) / "sub" / "meta.json", "{}");
    put(project(id) / "sub" / "a.txt", "one");
    // This folder holds nothing but a meta file, so its copy is empty, but the folder itself is
    // still created.
    fs::create_directories(project(id) / "only");
    put(project(id) / "only" / "meta.json", "{}");
    const fs::path dest = home_ / "out";
    // The target folder exists before the export and holds a file the project lacks. The export
    // merges into it and leaves that file alone.
    put(dest / "Jeu" / "keep.txt", "kept");
    const std::string target = ok("editor_project_export", {{"id", id}, {"dest", dest.string()}});
    EXPECT_EQ(target, (dest / "Jeu").string());
    EXPECT_EQ(slurp(dest / "Jeu" / "sub" / "a.txt"), "one");
    EXPECT_FALSE(fs::exists(dest / "Jeu" / "meta.json"));
    EXPECT_FALSE(fs::exists(dest / "Jeu" / "sub" / "meta.json"));
    EXPECT_TRUE(fs::is_directory(dest / "Jeu" / "only"));
    EXPECT_EQ(slurp(dest / "Jeu" / "keep.txt"), "kept");
    // A repeated export overwrites files that are already there, so the copy follows the project.
    put(project(id) / "sub" / "a.txt", "two");
    ok("editor_project_export", {{"id", id}, {"dest", dest.string()}});
    EXPECT_EQ(slurp(dest / "Jeu" / "sub" / "a.txt"), "two");

    // Without a readable meta file the folder is named after the id.
    put(project(id) / "meta.json", "broken");
    EXPECT_EQ(ok("editor_project_export", {{"id", id}, {"dest", dest.string()}}), (dest / id).string());
}

TEST_F(EditorWorkspaceTest, ExportRefusals) {
    const std::string id = create();
    put(home_ / "file.txt", "x");
    fs::create_directories(project(id) / "inner");
    // The pairs with "gone" show the order of checks: a missing project is reported even when the
    // destination is relative. A drive path is not absolute here, and a destination that does not
    // exist is refused rather than created. The project folder and anything below it are refused,
    // as the copy would land in its own source.
    const std::vector<std::tuple<std::string, std::string, std::string>> refused = {
        {"gone", (home_).string(), "project_not_found"},
        {"gone", "relative", "project_not_found"},
        {id, "relative/dir", "dest_must_be_absolute"},
        {id, "C:\\out", "dest_must_be_absolute"},
        {id, "", "dest_must_be_absolute"},
        {id, (home_ / "file.txt").string(), "dest_must_be_directory"},
        {id, (home_ / "nothing").string(), "dest_must_be_directory"},
        {id, project(id).string(), "dest_inside_project"},
        {id, (project(id) / "inner").string(), "dest_inside_project"},
        {"bad id", home_.string(), "invalid_project_id"},
    };
    for (const auto& [pid, dest, code] : refused) {
        EXPECT_EQ(err("editor_project_export", {{"id", pid}, {"dest", dest}}), code) << pid << " " << dest;
    }
    // A default-made iterator is the end iterator, so equality means that the inner folder is
    // still empty.
    EXPECT_EQ(fs::directory_iterator(project(id) / "inner"), fs::directory_iterator());
}

TEST_F(EditorWorkspaceTest, FunctionsIndexLines) {
    const std::string id = create();
    // The lines mix forms that are indexed with near misses. Left out are a plain value, an arrow
    // function without parentheses, destructuring, a generator, a parameter list that does not
    // close on its line, and functions led by "async" or "export default". The second draw is a
    // repeat within this file and is reported once.
    put(project(id) / "a.js",
        "function draw(ctx, x) {\n"
        "export function init()\n"
        "  const onClick = (event) => {\r\n"
        "let load = async (url) => fetch(url)\n"
        "var old = function (a, b) {\n"
        "export const run = async function () {\n"
        "const total = 5;\n"
        "const f = x => x\n"
        "const { a, b } = obj\n"
        "function* gen() {}\n"
        "const make = functionFactory;\n"
        "function  spaced (a) {}\n"
        "function draw(ctx, x) {\n"
        "function open(\n"
        "async function later() {}\n"
        "export default function main() {}\n");
    // The same name and signature in another file is a separate entry, so repeats are dropped per
    // file only.
    put(project(id) / "b" / "c.js", "function draw(ctx, x) {}");
    // Element ids have to be 1 to 64 characters long: both empty ones and the one of 65 are left
    // out, while the one of 64 stays. The value of data-id is picked up as well.
    put(project(id) / "index.html",
        "<div id=\"main\"></div><span data-id=\"row\"></span><i id=''></i><b id=\"\"></b><p id=\"" +
            std::string(65, 'z') + "\"></p><em id=\"" + std::string(64, 'y') + "\">");
    // Extensions are matched exactly, so .JS and .mjs files are passed over, and so is the id in
    // the .json file. The file z.js is skipped for its invalid UTF-8 byte.
    put(project(id) / "UP.JS", "function hidden() {}");
    put(project(id) / "m.mjs", "function hidden() {}");
    put(project(id) / "theme.json", "id=\"theme\"");
    put(project(id) / "z.js", std::string("function bad(") + "\xff" + ") {}");

    json expected = json::array();
    auto fn = [&](const std::string& name, const std::string& file, const std::string& signature) {
        expected.push_back({{"name", name}, {"kind", "function"}, {"file", file}, {"signature", signature}});
    };
    // A declared function keeps the word "function" but loses "export" and extra spaces, as with
    // "function  spaced (a)". One assigned to a variable is shown as the variable's name with the
    // parameters: "let load = async (url) =>" becomes "load(url)".
    fn("draw", "a.js", "function draw(ctx, x)");
    fn("init", "a.js", "function init()");
    fn("onClick", "a.js", "onClick(event)");
    fn("load", "a.js", "load(url)");
    fn("old", "a.js", "old(a, b)");
    fn("run", "a.js", "run()");
    fn("make", "a.js", "make()");
    fn("spaced", "a.js", "function spaced(a)");
    fn("draw", "b/c.js", "function draw(ctx, x)");
    for (const std::string& el : std::vector<std::string>{"main", "row", std::string(64, 'y')}) {
        expected.push_back({{"name", el}, {"kind", "element"}, {"file", "index.html"}, {"signature", "#" + el}});
    }
    // The order counts too: files by path, and entries within a file as they appear in its text.
    EXPECT_EQ(ok("editor_project_functions", {{"id", id}}), expected);
    // A valid id without a project gives an empty index, not an error.
    EXPECT_EQ(ok("editor_project_functions", {{"id", "missing"}}), json::array());
}

}  // namespace
}  // namespace qzn::test
