/*
 * Checks the commands that act on existing containers and images: pull, start, stop, remove,
 * commit, save and load. With a stub client the tests fix the exact arguments, the answers and the
 * refusals that must come before the client is run. Much of the rest concerns where an archive may
 * be written: a full path must have been allowed in the file scope, while a bare name goes to the
 * exports folder and never replaces an earlier file. The last test takes one container through its
 * whole life on a real engine.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <set>

#include "docker_test_support.hpp"
#include "platform/app_paths.hpp"
#include "platform/file_scope.hpp"
#include "servers/docker_lifecycle.hpp"
#include "streaming/streaming_support.hpp"
#include "support/call.hpp"
#include "support/docker_env.hpp"

namespace qzn {
namespace {

using Calls = std::vector<std::vector<std::string>>;

// The tests share a private data folder and a way to allow a path; without `pick` a full path is
// refused as a save target.
class DockerLifecycleTest : public test::BackendTest {
protected:
    // The exports folder of each test is its own: the tests empty and list
    // it, and run side by side.
    test::PrivateDataHome data_home_;

    // The archive path the user picked in the save dialog.
    void pick(const std::filesystem::path& path) { backend_->runtime.states.find<FileScope>()->allow_file(path); }
};

TEST_F(DockerLifecycleTest, ChecksAndArgumentsOfEachCommand) {
    // The command trims its path, so allowing the trimmed spelling also covers " /tmp/w.tar "
    // below.
    pick("/tmp/w.tar");
    // Each kind of output shows a different treatment. A pull's text comes back whole, commit and
    // load answer it trimmed, and for the other commands "dropped" must not appear: they answer
    // null or, for a save, the path.
    test::StubDocker stub(
        "case \"$1\" in pull) printf 'line 1\\nline 2\\n';; commit|load) printf ' out \\n';; "
        "*) printf 'dropped\\n';; esac");
    // Pull, start and stop hand their value over exactly as sent, spaces and even an empty id
    // included, whereas commit, save and load trim theirs. A blank tag adds nothing to the image;
    // any other is joined with a colon without looking at the name, so "world:1" and "2" give
    // "world:1:2".
    const struct {
        const char* command;
        json args;
        json answer;
    } succeeding[] = {
        {"docker_pull", {{"image", " repo/x:1 "}}, "line 1\nline 2\n"},
        {"docker_start", {{"id", ""}}, nullptr},
        {"docker_stop", {{"id", " web "}}, nullptr},
        {"docker_remove", {{"id", "web"}}, nullptr},
        {"docker_commit", {{"containerId", " web "}, {"image", " world "}, {"tag", " beta "}}, "out"},
        {"docker_commit", {{"containerId", "web"}, {"image", "world:1"}, {"tag", "  "}}, "out"},
        {"docker_commit", {{"containerId", "web"}, {"image", "world:1"}, {"tag", "2"}}, "out"},
        {"docker_save_image", {{"image", " world "}, {"path", " /tmp/w.tar "}}, "/tmp/w.tar"},
        {"docker_load_image", {{"path", " /tmp/w.tar "}}, "out"},
    };
    for (const auto& c : succeeding) EXPECT_EQ(ok(c.command, c.args), c.answer) << c.command << c.args.dump();
    EXPECT_EQ(stub.calls(), (Calls{{"pull", " repo/x:1 "},
                                   {"start", ""},
                                   {"stop", " web "},
                                   {"rm", "-f", "web"},
                                   {"commit", "web", "world:beta"},
                                   {"commit", "web", "world:1"},
                                   {"commit", "web", "world:1:2"},
                                   {"save", "-o", "/tmp/w.tar", "world"},
                                   {"load", "-i", "/tmp/w.tar"}}));
}

TEST_F(DockerLifecycleTest, RefusesBlankAndOptionLikeValuesWithoutRunningTheClient) {
    test::StubDocker stub("exit 0");
    // Where two values are bad, the first in the order container, image, tag or path is the one
    // reported: a blank container with a blank image gives "container_id is empty". The test for a
    // leading hyphen looks past spaces, as " -t" shows. A tag may be blank but its key may not be
    // missing.
    const struct {
        const char* command;
        json args;
        std::string error;
    } cases[] = {
        {"docker_pull", {{"image", " \t "}}, "image name is empty"},
        {"docker_pull", {{"image", ""}}, "image name is empty"},
        {"docker_pull", {{"image", "-v/:/x"}}, "image is invalid"},
        {"docker_start", {{"id", "--help"}}, "id is invalid"},
        {"docker_stop", {{"id", " -t"}}, "id is invalid"},
        {"docker_remove", {{"id", "-v"}}, "id is invalid"},
        {"docker_commit", {{"containerId", " "}, {"image", " "}, {"tag", ""}}, "container_id is empty"},
        {"docker_commit", {{"containerId", "web"}, {"image", ""}, {"tag", ""}}, "image is empty"},
        {"docker_commit", {{"containerId", "-p"}, {"image", "x"}, {"tag", ""}}, "container_id is invalid"},
        {"docker_commit", {{"containerId", "web"}, {"image", "-x"}, {"tag", ""}}, "image is invalid"},
        {"docker_commit", {{"containerId", "web"}, {"image", "x"}, {"tag", "-y"}}, "tag is invalid"},
        {"docker_save_image", {{"image", ""}, {"path", ""}}, "image is empty"},
        {"docker_save_image", {{"image", "x"}, {"path", "  "}}, "path is empty"},
        {"docker_save_image", {{"image", "x"}, {"path", "-o"}}, "path is invalid"},
        {"docker_load_image", {{"path", ""}}, "path is empty"},
        {"docker_load_image", {{"path", "-q"}}, "path is invalid"},
        {"docker_commit",
         {{"containerId", "web"}, {"image", "x"}},
         "invalid args `tag` for command `docker_commit`: command docker_commit missing required key tag"},
        {"docker_start",
         {{"id", 5}},
         "invalid args `id` for command `docker_start`: invalid type: integer `5`, expected a string"},
    };
    for (const auto& c : cases) EXPECT_EQ(err(c.command, c.args), c.error) << c.command << c.args.dump();
    EXPECT_TRUE(stub.calls().empty());
}

// A path the client would wait on (a pipe, a device, a folder) never reaches
// it, and an archive is written only where the user chose to save one. This
// client has no window: a refused path says what to give instead.
TEST_F(DockerLifecycleTest, PathsThatWouldHoldTheClientOrLeaveTheScopeAreRefused) {
    namespace fs = std::filesystem;
    const std::string not_a_file = "Chemin invalide (pas un fichier)";
    const std::string not_picked =
        "Chemin non autorisé : sans fenêtre, donne seulement un nom de fichier, il sera écrit dans le dossier des "
        "exports de l'application.";
    // The process id keeps test processes that run at the same time out of each other's folder.
    const auto dir = fs::temp_directory_path() / ("qzn-docker-paths-" + std::to_string(::getpid()));
    fs::create_directories(dir / "folder");
    const auto fifo = dir / "pipe.tar";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // The pipe and the folder are allowed on purpose, so their refusal on saving can only come
    // from what they are and not from where they lie.
    for (const auto& p : {fifo, dir / "folder", dir / "new.tar"}) pick(p);
    test::StubDocker stub("exit 0");
    // Loading names the kind of file as the reason. /proc/self/mem is a case of its own, since the
    // system reports it as a regular file, so a check of the file type alone would accept it. For
    // saving, "folder/../../escape.tar" climbs out of `dir`, and "~" is not expanded. "/dev/null"
    // was never allowed, so it gets that refusal first. ".." has no slash but is no file name
    // either.
    const struct {
        const char* command;
        std::string path;
        std::string error;
    } cases[] = {
        {"docker_load_image", fifo.string(), not_a_file},
        {"docker_load_image", (dir / "folder").string(), not_a_file},
        {"docker_load_image", "/dev/zero", not_a_file},
        {"docker_load_image", "/proc/self/mem", not_a_file},
        {"docker_save_image", fifo.string(), not_a_file},
        {"docker_save_image", (dir / "folder").string(), not_a_file},
        {"docker_save_image", (dir / "other.tar").string(), not_picked},
        {"docker_save_image", (dir / "folder" / ".." / ".." / "escape.tar").string(), not_picked},
        {"docker_save_image", "/dev/null", not_picked},
        {"docker_save_image", "~/export.tar", not_picked},
        {"docker_save_image", "..", "path is invalid"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.command) + " " + c.path);
        json args = {{"path", c.path}};
        // Loading takes no image, so the key is added for saving alone.
        if (std::string_view(c.command) == "docker_save_image") args["image"] = "world";
        EXPECT_EQ(err(c.command, args), c.error);
    }
    EXPECT_TRUE(stub.calls().empty());
    // The picked new file is written.
    EXPECT_EQ(ok("docker_save_image", {{"image", "world"}, {"path", (dir / "new.tar").string()}}),
              (dir / "new.tar").string());
    // The count spans the whole test: the one call is the allowed save, after eleven refusals that
    // ran nothing.
    EXPECT_EQ(stub.calls().size(), 1U);
    fs::remove_all(dir);
}

// Without a save dialog the screen sends the name it shows: the archive is
// written under it in the exports folder, which the answer names; a folder
// of that name is refused as any other.
TEST_F(DockerLifecycleTest, ABareFileNameIsWrittenInTheExportsFolder) {
    namespace fs = std::filesystem;
    test::StubDocker stub("exit 0");
    const auto exports = paths::data_dir() / "exports";
    // Starting without the folder makes the first export create it, which is checked after the
    // loop.
    fs::remove_all(exports);
    const struct {
        std::string name;
        std::string written;
    } cases[] = {
        {"qu3nzo-snapshot_2026-12-31.tar", (exports / "qu3nzo-snapshot_2026-12-31.tar").string()},
        {" spaced name.tar ", (exports / "spaced name.tar").string()},
    };
    for (const auto& c : cases) EXPECT_EQ(ok("docker_save_image", {{"image", "world"}, {"path", c.name}}), c.written);
    EXPECT_TRUE(fs::is_directory(exports));
    // The client is given the full path, never the bare name, which it would resolve against its
    // own working folder.
    EXPECT_EQ(stub.calls(),
              (Calls{{"save", "-o", cases[0].written, "world"}, {"save", "-o", cases[1].written, "world"}}));
    // A folder in the way is an error. It is not stepped past with a numbered name, as an earlier
    // export would be.
    fs::create_directories(exports / "taken.tar");
    EXPECT_EQ(err("docker_save_image", {{"image", "world"}, {"path", "taken.tar"}}),
              "Chemin invalide (pas un fichier)");
    fs::remove_all(exports);
}

// A stand-in client that writes as the real one does (a temporary file of
// the folder, renamed over the target), each archive telling which export
// wrote it.
constexpr const char* kWritingClient =
    "if [ \"$1\" = save ]; then n=$(( $(cat \"$(dirname \"$0\")/n\" 2>/dev/null || echo 0) + 1 )); "
    "echo $n > \"$(dirname \"$0\")/n\"; t=\"$(dirname \"$3\")/.docker_temp_$$\"; "
    "printf 'export %s of %s' $n \"$4\" > \"$t\" && mv \"$t\" \"$3\"; fi";

// Reads the whole file byte for byte; a file that cannot be opened gives an empty string.
std::string file_text(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Without a save dialog an export never replaces an earlier one: a second
// snapshot of one day, or an image whose default name comes out as
// another's (team/app:v1 and team_app:v1), goes under the next free
// numbered name, which the answer gives; a numbered name past the file
// system's bound of 255 bytes is cut back to whole characters. A name with
// a control character, or past that bound in bytes, is refused with a
// sentence that says so, and nothing is written.
TEST_F(DockerLifecycleTest, ABareNameNeverReplacesAnEarlierExport) {
    namespace fs = std::filesystem;
    test::StubDocker stub(kWritingClient);
    // The folder starts empty, since the numbers expected below depend on which names are already
    // taken.
    const auto exports = paths::data_dir() / "exports";
    fs::remove_all(exports);
    std::string e_acute;
    for (int i = 0; i < 125; ++i) e_acute += "\u00e9";  // 250 bytes, 125 characters
    const std::string control = "Nom de fichier refusé : il contient un caractère de contrôle.";
    const std::string too_long = "Nom de fichier trop long : 255 octets au plus.";
    // The rows build on each other and must stay in this order: a "(2)" is right only because an
    // earlier row wrote the plain name. The NUL row gives its length, 4 + 1 + 8 = 13, as the
    // literal would otherwise end at the NUL. For the numbered long name, " (2).tar" takes 8 of
    // 255 bytes and leaves 247; at two bytes a character that is 123 whole ones, or 246 bytes.
    const struct {
        const char* what;
        std::string image, name;
        std::string written;  // in the exports folder
        std::string refusal;  // when refused
    } cases[] = {
        {"a day's snapshot", "qu3nzo-snapshot:2026-12-31", "qu3nzo-snapshot_2026-12-31.tar",
         "qu3nzo-snapshot_2026-12-31.tar", ""},
        {"the day's second snapshot", "qu3nzo-snapshot:2026-12-31", "qu3nzo-snapshot_2026-12-31.tar",
         "qu3nzo-snapshot_2026-12-31 (2).tar", ""},
        {"the day's third snapshot", "qu3nzo-snapshot:2026-12-31", "qu3nzo-snapshot_2026-12-31.tar",
         "qu3nzo-snapshot_2026-12-31 (3).tar", ""},
        {"team/app:v1", "team/app:v1", "team_app_v1.tar", "team_app_v1.tar", ""},
        {"team_app:v1", "team_app:v1", "team_app_v1.tar", "team_app_v1 (2).tar", ""},
        {"a NUL", "world", std::string("snap\0shot.tar", 13), "", control},
        {"a line feed", "world", "snap\nshot.tar", "", control},
        {"an escape", "world", "snap\x1bshot.tar", "", control},
        {"300 characters", "world", std::string(296, 'a') + ".tar", "", too_long},
        {"254 bytes in 129 characters", "world", e_acute + ".tar", e_acute + ".tar", ""},
        {"the same, numbered within 255 bytes", "world", e_acute + ".tar", e_acute.substr(0, 246) + " (2).tar", ""},
        {"255 bytes", "world", "a" + e_acute + ".tar", "a" + e_acute + ".tar", ""},
        {"256 bytes in 130 characters", "world", "ab" + e_acute + ".tar", "", too_long},
    };
    std::vector<std::string> written;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // `call` is used because a row may expect either outcome; the refusal text decides which
        // one is checked.
        const auto answer = call("docker_save_image", {{"image", c.image}, {"path", c.name}});
        if (!c.refusal.empty()) {
            EXPECT_EQ(answer.error(), c.refusal);
            continue;
        }
        ASSERT_TRUE(answer.ok) << answer.error();
        EXPECT_EQ(answer.value, (exports / c.written).string());
        // Refused rows are skipped above, so position i here belongs to the export the client
        // counted as i + 1.
        written.push_back(c.written);
    }
    // Each archive is still the one its export wrote, and nothing else lies
    // in the folder.
    std::set<std::string> listed;
    for (const auto& entry : fs::directory_iterator(exports)) listed.insert(entry.path().filename().string());
    // Equality of the sets also rules out leftovers, such as a temporary file or an empty file
    // held for a refused name.
    EXPECT_EQ(listed, std::set<std::string>(written.begin(), written.end()));
    for (std::size_t i = 0; i < written.size(); ++i) {
        // The client numbers its runs, so the first archive must still say "export 1 of " after
        // the later ones. The " of " matters: without it "export 1" would also match a tenth
        // export. A search that may only match at position 0 is a test of the beginning.
        EXPECT_EQ(file_text(exports / written[i]).rfind("export " + std::to_string(i + 1) + " of ", 0), 0u)
            << written[i];
    }
    // Refused names did not start the client, so its calls equal the archives written.
    EXPECT_EQ(stub.calls().size(), written.size());
    fs::remove_all(exports);
}

// Two exports of one name at once get two files.
TEST_F(DockerLifecycleTest, TwoExportsOfOneNameAtOnceGetTwoFiles) {
    namespace fs = std::filesystem;
    test::StubDocker stub(kWritingClient);
    const auto exports = paths::data_dir() / "exports";
    fs::remove_all(exports);
    for (int round = 0; round < 5; ++round) {
        // A new name each round keeps the expected pair the same, the plain name and "(2)",
        // without emptying the folder in between.
        const auto name = "race" + std::to_string(round) + ".tar";
        std::promise<void> start;
        // Both threads wait on copies of one shared future, so a single `set_value` releases them
        // together.
        std::shared_future<void> go = start.get_future().share();
        auto save = [&](const std::string& image) {
            // `std::launch::async` demands a thread of its own; a deferred task would run only
            // inside `get`, one after the other.
            return std::async(std::launch::async, [this, go, image, name] {
                go.wait();
                return call("docker_save_image", {{"image", image}, {"path", name}});
            });
        };
        // The futures are kept in variables because the destructor of a future from `std::async`
        // waits for its task: dropping it here would block before `start` is set.
        auto one = save("one");
        auto two = save("two");
        start.set_value();
        const auto a = one.get();
        const auto b = two.get();
        ASSERT_TRUE(a.ok && b.ok) << a.error() << " / " << b.error();
        // Either export may win the plain name, so the answers are compared as a set. Two equal
        // answers would shrink it to one element and fail the comparison.
        const std::set<std::string> answers{a.value.get<std::string>(), b.value.get<std::string>()};
        EXPECT_EQ(answers, (std::set<std::string>{(exports / name).string(),
                                                  (exports / ("race" + std::to_string(round) + " (2).tar")).string()}));
    }
    fs::remove_all(exports);
}

TEST_F(DockerLifecycleTest, StopStartSnapshotSaveAndLoadOnTheTestEngine) {
    QZN_REQUIRE_TEST_DOCKER();
    test::ContainerSweep sweep;
    const auto name = test::test_container_name("qzn-life-", "web");
    // Serves as the image's repository name, the temporary folder's name and the stem of the bare
    // file name.
    const auto snapshot = test::test_container_name("qzn-life-", "snap");
    sweep.names.push_back(name);
    const auto dir = std::filesystem::temp_directory_path() / snapshot;
    std::filesystem::create_directories(dir);
    ASSERT_TRUE(run_docker({"run", "-d", "--name", name, "qzn-test/server:latest"}).ok);
    // Start and stop answer null, so the engine itself is asked for the container's state after
    // each of them.
    auto state = [&] { return run_docker({"inspect", "--format", "{{.State.Status}}", name}).text; };

    EXPECT_EQ(ok("docker_stop", {{"id", name}}), nullptr);
    EXPECT_EQ(state(), "exited\n");
    EXPECT_EQ(ok("docker_start", {{"id", name}}), nullptr);
    EXPECT_EQ(state(), "running\n");

    const auto image_id = ok("docker_commit", {{"containerId", name}, {"image", snapshot}, {"tag", "v1"}});
    // The commit's answer is the new image's id, which the engine prints with its digest's
    // algorithm in front.
    EXPECT_EQ(image_id.get<std::string>().rfind("sha256:", 0), 0u);
    const auto archive = (dir / "snap.tar").string();
    // The archive has a full path outside the exports folder, so it must be allowed before it can
    // be saved.
    pick(archive);
    EXPECT_EQ(ok("docker_save_image", {{"image", snapshot + ":v1"}, {"path", archive}}), archive);
    EXPECT_GT(std::filesystem::file_size(archive), 0u);
    // Under a bare name, twice: the engine's client writes the second archive
    // over the empty file that holds its numbered name, beside the first.
    const auto exports = paths::data_dir() / "exports";
    const auto bare = snapshot + ".tar";
    const auto numbered = snapshot + " (2).tar";
    EXPECT_EQ(ok("docker_save_image", {{"image", snapshot + ":v1"}, {"path", bare}}), (exports / bare).string());
    EXPECT_EQ(ok("docker_save_image", {{"image", snapshot + ":v1"}, {"path", bare}}), (exports / numbered).string());
    // All three archives hold the same image, so equal sizes show that both files under the bare
    // name are complete, and that neither was left as an empty placeholder.
    EXPECT_EQ(std::filesystem::file_size(exports / bare), std::filesystem::file_size(archive));
    EXPECT_EQ(std::filesystem::file_size(exports / numbered), std::filesystem::file_size(archive));
    std::filesystem::remove(exports / bare);
    std::filesystem::remove(exports / numbered);
    // The image has to be gone before the load; otherwise finding it afterwards would not prove
    // that it came from the archive.
    ASSERT_TRUE(run_docker({"rmi", snapshot + ":v1"}).ok);
    EXPECT_NE(ok("docker_load_image", {{"path", archive}}).get<std::string>().find(snapshot + ":v1"),
              std::string::npos);
    EXPECT_TRUE(run_docker({"image", "inspect", snapshot + ":v1"}).ok);
    // The sweep was given only the container's name, so the image is removed by hand.
    run_docker({"rmi", snapshot + ":v1"});

    // The container was started again above and still runs; removal works because the command
    // passes -f.
    EXPECT_EQ(ok("docker_remove", {{"id", name}}), nullptr);
    EXPECT_FALSE(run_docker({"inspect", name}).ok);
    // The engine's own refusals come back unchanged.
    EXPECT_NE(err("docker_start", {{"id", name}}).find(name), std::string::npos);
    // Repository names must be in lower case, so the client rejects this one by its form.
    EXPECT_NE(err("docker_pull", {{"image", "Not/Lower:case"}}).find("invalid reference format"), std::string::npos);
    // Only the presence of an error is checked for a file that does not exist, not its wording.
    EXPECT_NE(err("docker_load_image", {{"path", (dir / "missing.tar").string()}}), "");
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace qzn
