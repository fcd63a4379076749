// The commands that read a file the page names, through the page's own
// entry: each hostile path (a pipe, a device, a folder, a kernel view, a
// link out of what the page may reach, a file past the command's limit) is
// answered promptly with the command's own sentence, never read, never an
// internal error.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <future>

#include "app/startup.hpp"
#include "platform/file_scope.hpp"
#include "support/no_descriptor_left.hpp"
#include "support/slow_factor.hpp"

namespace qzn {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Most rows expect this sentence as it stands. The log commands put "read_failed:" before it, and
// the jar and database ones add their own opening, so a change of wording here reaches every table
// below.
const std::string kNoFileSentence = "Chemin invalide (pas un fichier)";
const std::string kPagePathNotPicked = "Chemin non autorisé : choisis le fichier depuis l'application.";

enum class Hostile { Pipe, DevZero, DevUrandom, Folder, ProcMem, ProcPagemap, LinkOut, TooLarge };

// Serves two purposes: a label in failure traces and, for the /dev and /proc kinds, the real path
// that is opened or linked to. Those four strings must therefore stay exact absolute paths.
const char* hostile_name(Hostile h) {
    switch (h) {
        case Hostile::Pipe: return "pipe";
        case Hostile::DevZero: return "/dev/zero";
        case Hostile::DevUrandom: return "/dev/urandom";
        case Hostile::Folder: return "folder";
        case Hostile::ProcMem: return "/proc/self/mem";
        case Hostile::ProcPagemap: return "/proc/self/pagemap";
        case Hostile::LinkOut: return "link out";
        case Hostile::TooLarge: return "too large";
    }
    // Reached only by a value outside the enumerators. The switch has no default, so a compiler
    // that warns about unhandled enumerators can point here when a kind is added.
    return "?";
}

struct PageAnswer {
    bool ok = false;
    // Holds a JSON string without its quotes, so it compares directly with an expected sentence;
    // any other JSON value is kept as its dumped text.
    std::string text;
};

class PageFileReadsTest : public ::testing::Test {
protected:
    // The folders and environment variables come first and the Backend last, so whatever it looks
    // up while starting already points into this test's own tree.
    void SetUp() override {
        // The process id and test name keep tests and parallel runs apart. The removal that
        // follows clears what an earlier run with the same id may have left, which would otherwise
        // make mkfifo or create_symlink fail.
        home_ = fs::path("/tmp") / ("qzn-page-reads-" + std::to_string(::getpid()) + "-" +
                                    ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(home_);
        fs::create_directories(home_ / "tmp");
        fs::create_directories(home_ / "picked");
        fs::create_directories(app_dir());
        ::setenv("XDG_DATA_HOME", (home_ / "data").c_str(), 1);
        ::setenv("TMPDIR", (home_ / "tmp").c_str(), 1);
        ::setenv("APPDATA", home_.c_str(), 1);
        backend_ = std::make_unique<Backend>();
    }
    void TearDown() override {
        // The Backend goes before its folder, so nothing of it is still running on files that are
        // being deleted.
        backend_.reset();
        ::unsetenv("TMPDIR");
        ::unsetenv("APPDATA");
        fs::remove_all(home_);
    }

    fs::path app_dir() const { return home_ / "data" / "com.quenzo.app"; }
    // The scope belongs to the running Backend, so what a test allows here is what the next
    // page_call meets. The reference is valid only while backend_ lives.
    FileScope& scope() { return *backend_->runtime.states.find<FileScope>(); }

    // The call as the page makes it, answered within the budget. A reader
    // still held past it by one of the test's pipes is let go (a writer
    // comes and leaves), so a failing case ends.
    PageAnswer page_call(const std::string& name, json args) {
        // Shared, because the routing task and the answer callback both hold the promise and
        // either may be the last to let it go.
        auto answer = std::make_shared<std::promise<CallAnswer>>();
        auto answered = answer->get_future();
        // Routing runs on its own thread, so a command that blocks while opening a pipe blocks
        // that thread and not the timed wait below. The name and arguments are captured by
        // reference, which holds because routed.get() is reached before this function returns.
        auto routed = std::async(std::launch::async, [&, answer] {
            backend_->router.route("main", name, Payload::from_json(std::move(args)),
                                   [answer](CallAnswer a) { answer->set_value(std::move(a)); });
        });
        if (answered.wait_for(test::scaled(10s)) != std::future_status::ready) {
            // A non-fatal failure: the function must go on to free the blocked reader, or the
            // joins below would never end.
            ADD_FAILURE() << name << " gave no answer in time";
            for (const auto& pipe : pipes_) {
                // With a reader waiting, this open succeeds at once and the close gives that
                // reader its end of file. With no reader, O_NONBLOCK makes the open fail instead
                // of blocking the test in its turn.
                const int fd = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK);
                if (fd >= 0) ::close(fd);
            }
        }
        // Joins the routing thread first and rethrows here anything that route threw, before the
        // wait for the answer itself.
        routed.get();
        const auto reply = answered.get();
        const auto body = json::parse(reply.body);
        // Error sentences arrive as JSON strings and are unwrapped; objects, arrays and null are
        // dumped, so a successful answer can be shown in a failure message too.
        return {reply.ok, body.is_string() ? body.get<std::string>() : body.dump()};
    }

    fs::path make_pipe(const fs::path& path) {
        EXPECT_EQ(::mkfifo(path.c_str(), 0600), 0) << path;
        // Remembered so that page_call can free a reader stuck on it. A pipe made without this
        // helper would leave a failing case hanging.
        pipes_.push_back(path);
        return path;
    }
    // A file claiming `size` bytes without holding them.
    static fs::path sparse(const fs::path& path, std::uintmax_t size) {
        // resize_file needs a file that exists; this temporary stream creates it empty and closes
        // it at the end of the statement.
        std::ofstream(path, std::ios::binary).flush();
        // Extends the file without writing data, so on a file system with holes even the 1 GiB + 1
        // byte log takes almost no disk space.
        fs::resize_file(path, size);
        return path;
    }

    fs::path home_;
    std::unique_ptr<Backend> backend_;
    std::vector<fs::path> pipes_;
};

// A command that reads the file at a path it is given, and its answers.
struct PathCommand {
    const char* name;
    // Builds the whole argument object around the path, since the key differs by command: path,
    // filePath, logPath, imagePath or inputPath.
    std::function<json(const std::string&)> args;
    std::string not_a_file;  // a pipe, a device, a kernel view
    std::string folder;
    // The answer for a link that leads out of what the page may reach, with
    // the path given; empty where the command reads any path.
    std::function<std::string(const std::string&)> link_out;
    // In bytes. The test makes a file of limit + 1, the smallest size that has to be refused; with
    // 0 the too-large kind is skipped.
    std::uintmax_t limit = 0;  // 0: none of its own
    // Takes the path and the file's size. It may be null only where limit is 0, as the skip comes
    // before the call.
    std::function<std::string(const std::string&, std::uintmax_t)> too_large;
};

// Returns a builder that copies rest on each call, so one table row serves every kind of path
// without carrying over the last one. For example, path_key("logPath", {{"game", "cs2"}}) called
// with "/x" gives {"game":"cs2","logPath":"/x"}. The key is kept as a bare pointer, so it has to
// be a string literal or outlive the builder.
std::function<json(const std::string&)> path_key(const char* key, json rest = json::object()) {
    return [key, rest](const std::string& path) {
        json args = rest;
        args[key] = path;
        return args;
    };
}

// Has the shape of link_out but ignores the path, as this sentence does not name it; the fs
// plugin's "forbidden path: " does.
std::string page_path_not_picked(const std::string&) {
    return kPagePathNotPicked;
}

// Crosses 11 commands with 8 kinds of path. Of the 88 pairs, 4 are skipped: the link for the two
// image commands, which have no link_out, and the large file for the two commands with limit 0.
// That leaves 84 calls.
TEST_F(PageFileReadsTest, HostilePathsAreAnsweredUnread) {
    const auto recordings = home_ / "tmp" / "qu3nzo";
    const auto log_refusal = "read_failed:" + kNoFileSentence;
    const auto log_too_large = [](const std::string&, std::uintmax_t size) {
        return fmt::format("read_failed:Fichier trop volumineux ({} octets, max 1073741824)", size);
    };
    const auto forbidden = [](const std::string& path) { return "forbidden path: " + path; };
    // Names the path and the actual size but not the limit: 64u << 20 is 67108864, so the text
    // ends with 67108865 bytes.
    const auto fs_too_large = [](const std::string& path, std::uintmax_t size) {
        return fmt::format("file too large: {} ({} bytes)", path, size);
    };
    // The size is shown in megabytes with one decimal, so 26214401 bytes, one over the limit,
    // still reads 25.0 and the sentence is constant.
    const auto whisper_too_large = [](const std::string&, std::uintmax_t) {
        return std::string("Fichier trop volumineux (25.0 Mo, max 25 Mo)");
    };
    // The two log commands are the only rows whose folder answer differs from their pipe answer:
    // they pass on the system's "Is a directory" text.
    const PathCommand commands[] = {
        {"image_resize_avatar", path_key("path"), kNoFileSentence, kNoFileSentence, nullptr, 10'485'760,
         [](const std::string&, std::uintmax_t size) {
             return fmt::format("Image trop volumineuse ({} octets, max 10485760)", size);
         }},
        {"image_resize_banner", path_key("path"), kNoFileSentence, kNoFileSentence, nullptr, 10'485'760,
         [](const std::string&, std::uintmax_t size) {
             return fmt::format("Image trop volumineuse ({} octets, max 10485760)", size);
         }},
        {"audio_read_file", path_key("path"), kNoFileSentence, kNoFileSentence, page_path_not_picked, 2'097'152,
         [](const std::string&, std::uintmax_t size) {
             return fmt::format("Fichier trop volumineux ({} octets, max 2097152)", size);
         }},
        {"whisper_read_audio_bytes", path_key("path"), kNoFileSentence, kNoFileSentence, page_path_not_picked,
         26'214'400, whisper_too_large},
        {"whisper_transcribe_api",
         path_key("filePath", {{"provider", "openai"}, {"model", "whisper-1"}, {"language", "fr"}}), kNoFileSentence,
         kNoFileSentence, page_path_not_picked, 26'214'400, whisper_too_large},
        {"plugin:fs|read_file", path_key("path"), kNoFileSentence, kNoFileSentence, forbidden, 64u << 20, fs_too_large},
        {"plugin:fs|read_text_file", path_key("path"), kNoFileSentence, kNoFileSentence, forbidden, 64u << 20,
         fs_too_large},
        {"parse_game_log", path_key("logPath", {{"game", "cs2"}}), log_refusal, "read_failed:Is a directory",
         page_path_not_picked, 1u << 30, log_too_large},
        {"mc_parse_log", path_key("logPath"), log_refusal, "read_failed:Is a directory", page_path_not_picked, 1u << 30,
         log_too_large},
        {"ocr_scoreboard", path_key("imagePath", {{"game", "cs2"}}), kNoFileSentence, kNoFileSentence,
         page_path_not_picked, 0, nullptr},
        {"stream_clip_trim",
         path_key("inputPath", {{"outputPath", (recordings / "trim.mp4").string()}, {"startMs", 0}, {"endMs", 1000}}),
         kNoFileSentence, kNoFileSentence, page_path_not_picked, 0, nullptr},
    };
    // Written out by hand: a kind added to the enum is not exercised until it is listed here as
    // well.
    const Hostile kinds[] = {Hostile::Pipe,    Hostile::DevZero,     Hostile::DevUrandom, Hostile::Folder,
                             Hostile::ProcMem, Hostile::ProcPagemap, Hostile::LinkOut,    Hostile::TooLarge};
    // Lies beside the application folder and is never allowed in the scope, so a link to it leads
    // out of reach.
    const auto outside = home_ / "outside.bin";
    std::ofstream(outside) << "not picked";
    int serial = 0;
    for (const auto& command : commands) {
        for (const auto kind : kinds) {
            SCOPED_TRACE(std::string(command.name) + " × " + hostile_name(kind));
            // The number goes up for every pair, skipped ones included, so no entry collides with
            // a pipe, folder or file made for an earlier pair.
            const auto own = home_ / "picked" / std::to_string(++serial);
            std::string path;
            std::string expected;
            switch (kind) {
                case Hostile::Pipe:
                    path = make_pipe(own).string();
                    expected = command.not_a_file;
                    break;
                case Hostile::DevZero:
                case Hostile::DevUrandom:
                case Hostile::ProcMem:
                case Hostile::ProcPagemap:
                    // Nothing is created for these kinds: the name is itself the path of the
                    // device or kernel view.
                    path = hostile_name(kind);
                    expected = command.not_a_file;
                    break;
                case Hostile::Folder:
                    fs::create_directories(own);
                    path = own.string();
                    expected = command.folder;
                    break;
                case Hostile::LinkOut:
                    // Inside the switch, continue goes on to the next kind of the loop, so no call
                    // is made for this pair.
                    if (!command.link_out) continue;
                    // The link sits in the application folder, which the page may reach without
                    // picking anything. Only where it leads can cause the refusal.
                    path = (app_dir() / std::to_string(serial)).string();
                    fs::create_symlink(outside, path);
                    expected = command.link_out(path);
                    break;
                case Hostile::TooLarge:
                    if (command.limit == 0) continue;
                    path = sparse(own, command.limit + 1).string();
                    expected = command.too_large(path, command.limit + 1);
                    break;
            }
            // The user picked it (but for the link, which leads elsewhere).
            if (kind != Hostile::LinkOut) scope().allow_file(path);
            const auto answer = page_call(command.name, command.args(path));
            EXPECT_FALSE(answer.ok);
            EXPECT_EQ(answer.text, expected);
        }
    }
}

// Commands that read a file by its name inside a folder of their own: a
// pipe, a device or a kernel view put there under a plausible name, a folder
// of that name, a file past the limit.
TEST_F(PageFileReadsTest, HostileEntriesOfTheCommandsFoldersAreAnsweredUnread) {
    // Under home_, which SetUp gave as APPDATA; the commands are passed only a file name and find
    // the folder themselves.
    const auto config = home_ / ".minecraft" / "config";
    const auto mods = home_ / ".minecraft" / "mods";
    fs::create_directories(config);
    fs::create_directories(mods);
    const auto jar_refusal = "Open jar : " + kNoFileSentence;
    struct Case {
        const char* command;
        // What is put on disk, which need not be the name in args: random.jar.disabled is found
        // when the page asks for random.jar.
        fs::path entry;
        Hostile kind;
        json args;
        std::string expected;
    };
    const auto config_read = [](const char* name) { return json{{"relPath", name}}; };
    const auto jar = [](const char* name) { return json{{"fileName", name}}; };
    const auto db = (app_dir() / "pipe.db").string();
    // The same link to /dev/zero gets three answers. The config reader names the target as outside
    // its root, the jar reader follows it and finds no regular file, and the database reports the
    // link itself.
    const Case cases[] = {
        {"mods_local_config_read", config / "pipe.cfg", Hostile::Pipe, config_read("pipe.cfg"), kNoFileSentence},
        {"mods_local_config_read", config / "zero.cfg", Hostile::DevZero, config_read("zero.cfg"),
         "Chemin '/dev/zero' sort de la racine config — refusé."},
        {"mods_local_config_read", config / "folder.cfg", Hostile::Folder, config_read("folder.cfg"),
         "Chemin pointe sur un dossier."},
        {"mods_local_config_read", config / "big.cfg", Hostile::TooLarge, config_read("big.cfg"),
         "Fichier trop volumineux (5242881 > 5 MiB)."},
        // A jar is read wherever its link leads, but only a regular file.
        {"mods_jar_metadata_local", mods / "pipe.jar", Hostile::Pipe, jar("pipe.jar"), jar_refusal},
        {"mods_jar_metadata_local", mods / "zero.jar", Hostile::DevZero, jar("zero.jar"), jar_refusal},
        {"mods_jar_metadata_local", mods / "random.jar.disabled", Hostile::DevUrandom, jar("random.jar"), jar_refusal},
        {"mods_jar_metadata_local", mods / "mem.jar", Hostile::ProcMem, jar("mem.jar"), jar_refusal},
        {"mods_jar_metadata_local", mods / "pagemap.jar", Hostile::ProcPagemap, jar("pagemap.jar"), jar_refusal},
        {"mods_jar_metadata_local", mods / "folder.jar", Hostile::Folder, jar("folder.jar"), jar_refusal},
        // The page's local database is never opened through a link.
        {"plugin:sql|load",
         app_dir() / "pipe.db",
         Hostile::Pipe,
         {{"db", "sqlite:pipe.db"}},
         "unable to open database file " + db + ": " + kNoFileSentence},
        {"plugin:sql|load",
         app_dir() / "zero.db",
         Hostile::DevZero,
         {{"db", "sqlite:zero.db"}},
         "unable to open database file " + (app_dir() / "zero.db").string() + ": Too many levels of symbolic links"},
        {"plugin:sql|load",
         app_dir() / "folder.db",
         Hostile::Folder,
         {{"db", "sqlite:folder.db"}},
         "unable to open database file " + (app_dir() / "folder.db").string() + ": Is a directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.command) + " × " + c.entry.filename().string());
        switch (c.kind) {
            case Hostile::Pipe: make_pipe(c.entry); break;
            case Hostile::Folder: fs::create_directories(c.entry); break;
            // 5 MiB is 5 × 1048576 = 5242880 bytes, so this is one byte over the limit.
            case Hostile::TooLarge: sparse(c.entry, 5'242'881); break;
            // The device and kernel kinds become links, since creating a device node takes
            // privileges a test may lack. The entry has an ordinary name and only its target is
            // special.
            default: fs::create_symlink(hostile_name(c.kind), c.entry);
        }
        const auto answer = page_call(c.command, c.args);
        EXPECT_FALSE(answer.ok);
        EXPECT_EQ(answer.text, c.expected);
    }
    // A refused database holds nothing up: the page's own one still opens.
    EXPECT_TRUE(page_call("plugin:sql|load", {{"db", "sqlite:quenzo.db"}}).ok);
}

// With no descriptor left to the client, reading or writing one of the
// page's files answers why in French, not the system's English.
TEST_F(PageFileReadsTest, FilesOpenedWithNoDescriptorLeftAnswerInFrench) {
    // Inside the application folder, so no allow_file is needed and the scope cannot be what
    // refuses it.
    const auto file = (app_dir() / "notes.txt").string();
    std::ofstream(file) << "gg";
    struct Case {
        const char* name;
        json args;
        std::string text;
    };
    const Case cases[] = {
        {"plugin:fs|read_text_file", {{"path", file}}, "Lecture impossible : trop de fichiers ouverts"},
        {"plugin:fs|read_file", {{"path", file}}, "Lecture impossible : trop de fichiers ouverts"},
        {"plugin:fs|write_text_file", {{"path", file}, {"data", "ff"}}, "Écriture fichier : trop de fichiers ouverts"},
    };
    for (const auto& c : cases) {
        // Declared outside the inner block so that the checks run after the descriptor shortage
        // has ended, when reporting a failure can open files again.
        PageAnswer answer;
        {
            const test::NoDescriptorLeft none;
            answer = page_call(c.name, c.args);
        }
        EXPECT_FALSE(answer.ok) << c.name;
        EXPECT_EQ(answer.text, c.text) << c.name;
    }
    // The same read succeeds once descriptors are available, so the refusal leaves nothing behind.
    EXPECT_TRUE(page_call("plugin:fs|read_text_file", {{"path", file}}).ok);
}

}  // namespace
}  // namespace qzn
