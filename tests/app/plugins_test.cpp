// Framework-layer calls: the permission table's answers per window, and the
// router's answers for local SQL, files and windows on a client without a
// display.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

#include "app/startup.hpp"
#include "config/permissions.hpp"
#include "core/vpn_settings.hpp"
#include "platform/child_process.hpp"
#include "platform/desktop_host.hpp"
#include "platform/file_scope.hpp"
#include "servers/vpn_config.hpp"
#include "support/stand_in_programs.hpp"
#include "support/slow_factor.hpp"

namespace qzn {
namespace {

namespace fs = std::filesystem;

// Asks the permission table directly, with no Backend: what a granted command then does is for the
// router tests below.
TEST(PluginPermissions, RefusalTexts) {
    struct Case {
        const char* key;
        const char* window;
        bool granted;
    };
    // Covers both directions for each window, then two edge keys: a window name the table does not
    // know is granted nothing, and a plugin name without a command part is refused even to main.
    const Case cases[] = {
        {"plugin:window|close", "voice-overlay", true},
        {"plugin:event|listen", "voice-overlay", true},
        {"plugin:window|start_dragging", "voice-overlay", true},
        {"plugin:window|minimize", "voice-overlay", false},
        {"plugin:window|hide", "voice-overlay", false},
        {"plugin:fs|read_file", "voice-overlay", false},
        {"plugin:sql|load", "voice-overlay", false},
        {"plugin:window|minimize", "main", true},
        {"plugin:fs|read_file", "main", true},
        {"plugin:sql|execute", "main", true},
        {"plugin:dialog|open", "main", true},
        {"plugin:window|show", "main", false},
        {"plugin:window|set_title", "main", false},
        {"plugin:dialog|ask", "main", false},
        {"plugin:os|hostname", "main", false},
        // Push-to-talk's key grab serves the main window only.
        {"plugin:global-shortcut|register", "main", true},
        {"plugin:global-shortcut|unregister", "main", true},
        {"plugin:global-shortcut|register", "voice-overlay", false},
        {"plugin:websocket|connect", "main", false},
        {"plugin:screencap|start_capture", "main", true},
        {"plugin:screencap|stop_capture", "main", true},
        {"plugin:screencap|start_capture", "voice-overlay", false},
        // No generic shell: execute is scoped by its handler to stopping a
        // local game server and spawn to opening the desktop's WireGuard
        // tool; nothing else that runs a program is offered.
        {"plugin:shell|execute", "main", true},
        {"plugin:shell|execute", "voice-overlay", false},
        {"plugin:shell|spawn", "main", true},
        {"plugin:shell|spawn", "voice-overlay", false},
        {"plugin:window|close", "other", false},
        {"plugin:window", "main", false},
    };
    for (const auto& c : cases) {
        // An empty optional means granted; otherwise it holds the text the page receives.
        auto refusal = config::refuse_plugin_call(c.key, c.window);
        if (c.granted) {
            EXPECT_FALSE(refusal) << c.key << " from " << c.window;
        } else {
            // Fatal, unlike the check above, because the next line dereferences the optional.
            ASSERT_TRUE(refusal) << c.key << " from " << c.window;
            // The sentence names the command but not the window, so it is the same whichever
            // window asked.
            EXPECT_EQ(*refusal, fmt::format("Command {} not allowed by ACL", c.key));
        }
    }
    // Pins the size of this window's list: granting it one more command, or taking one away, has
    // to change this number too, even if no row above mentions the command.
    EXPECT_EQ(config::granted_plugin_commands("voice-overlay").size(), 94u);
}

// Hands calls to the plugin layer itself through plugins.invoke, rather than through the router's
// general entry. Each test gets its own Backend and data folder.
class PluginRouterTest : public ::testing::Test {
protected:
    void SetUp() override {
        data_home_ = fs::temp_directory_path() / ("qzn-plugins-" + std::to_string(::getpid()) + "-" +
                                                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(data_home_);
        fs::create_directories(data_home_);
        ::setenv("XDG_DATA_HOME", data_home_.c_str(), 1);
        // Built after XDG_DATA_HOME is set, so the data folder it finds is the test's and not the
        // user's.
        backend_ = std::make_unique<Backend>();
    }
    void TearDown() override {
        // Destroyed first, so an open database is closed before its folder is deleted.
        backend_.reset();
        fs::remove_all(data_home_);
    }

    // Answers {ok, value-or-error}.
    std::pair<bool, json> call(const std::string& name, json args = json::object(), const char* window = "main") {
        // The promise lives on this stack frame and the callback holds a reference to it, which
        // works because get() below does not return before the answer has come.
        std::promise<Reply> answer;
        CommandCall c{name, Payload::from_json(std::move(args)), [&](Reply r) { answer.set_value(std::move(r)); }};
        // The name must be one the plugin layer takes: a declined call is never answered, and the
        // wait that follows has no time limit.
        EXPECT_TRUE(backend_->plugins.invoke(window, c));
        auto r = answer.get_future().get();
        return {r.ok, json::parse(r.body)};
    }
    // The check is not fatal, so after a failure the error value is returned and the caller's
    // comparison reports it as well.
    json ok(const std::string& name, json args = json::object()) {
        auto [good, value] = call(name, std::move(args));
        EXPECT_TRUE(good) << name << ": " << value;
        return value;
    }
    std::string err(const std::string& name, json args = json::object(), const char* window = "main") {
        auto [good, value] = call(name, std::move(args), window);
        EXPECT_FALSE(good) << name;
        // Plain sentences lose their JSON quotes; an error of any other shape is dumped so that it
        // can still be compared and printed.
        return value.is_string() ? value.get<std::string>() : value.dump();
    }
    // SetUp creates only the folder above it, so a test that puts files here itself calls
    // create_directories first.
    fs::path app_dir() const { return data_home_ / "com.quenzo.app"; }

    fs::path data_home_;
    std::unique_ptr<Backend> backend_;
};

// False means "not mine", which lets the caller pass the name on to the application's commands. No
// callback is given, since a declined call must not answer.
TEST_F(PluginRouterTest, ApplicationCommandsAreLeftToTheDispatcher) {
    CommandCall c{"greet", Payload::from_json(json::object()), nullptr};
    EXPECT_FALSE(backend_->plugins.invoke("main", c));
}

TEST_F(PluginRouterTest, LocalSqlFromThePage) {
    const json db = {{"db", "sqlite:quenzo.db"}};
    // Loading answers with the name it was given, and that same string is how later calls refer to
    // the database.
    EXPECT_EQ(ok("plugin:sql|load", db), "sqlite:quenzo.db");
    // The part after "sqlite:" is a file name inside the application folder.
    EXPECT_TRUE(fs::exists(app_dir() / "quenzo.db"));
    // The test creates no table: it is there once the load has answered. $1 and $2 take the values
    // in order, and title is left out so that the next query shows its default.
    EXPECT_EQ(ok("plugin:sql|execute", {{"db", "sqlite:quenzo.db"},
                                        {"query", "INSERT INTO ai_conversations (id, provider) VALUES ($1, $2)"},
                                        {"values", {"c1", "local"}}}),
              json::array({1, 1}));
    EXPECT_EQ(ok("plugin:sql|select",
                 {{"db", "sqlite:quenzo.db"}, {"query", "SELECT id, title FROM ai_conversations"}, {"values", {}}}),
              json::parse(R"([{"id":"c1","title":"Nouvelle conversation"}])"));
    // A database must be loaded before it is queried; select does not open one by itself.
    EXPECT_EQ(err("plugin:sql|select", {{"db", "sqlite:other.db"}, {"query", "SELECT 1"}}),
              "database sqlite:other.db not loaded");
    EXPECT_EQ(err("plugin:sql|load", db, "voice-overlay"), "Command plugin:sql|load not allowed by ACL");
}

TEST_F(PluginRouterTest, FilesStayInsideTheApplicationFolderAndPickedPaths) {
    fs::create_directories(app_dir());
    const auto outside = data_home_ / "outside.txt";
    std::ofstream(outside) << "secret";
    // A name inside the application folder with a target outside it, so looking at the name alone
    // would let it through.
    fs::create_symlink(outside, app_dir() / "link.txt");

    const auto inside = (app_dir() / "notes.txt").string();
    EXPECT_EQ(ok("plugin:fs|write_text_file", {{"path", inside}, {"data", "bonjour"}}), nullptr);
    EXPECT_EQ(ok("plugin:fs|read_text_file", {{"path", inside}}), "bonjour");
    // The bytes come back as a JSON array, where size() counts elements: 7 for "bonjour". On a
    // JSON string it would be 1.
    EXPECT_EQ(ok("plugin:fs|read_file", {{"path", inside}}).size(), 7u);

    // Four routes to a file out of reach: its own path, the link, a ".." step and a system file.
    // The refusal repeats the path as the page wrote it, not the resolved one.
    for (const auto& path : {outside.string(), (app_dir() / "link.txt").string(),
                             (app_dir() / ".." / "outside.txt").string(), std::string("/etc/passwd")}) {
        EXPECT_EQ(err("plugin:fs|read_text_file", {{"path", path}}), "forbidden path: " + path);
    }
    // Starts under /tmp but names /etc/x once ".." is applied. Writes are held to the same rule as
    // reads.
    EXPECT_EQ(err("plugin:fs|write_text_file", {{"path", "/tmp/../etc/x"}, {"data", ""}}),
              "forbidden path: /tmp/../etc/x");
    // Removing the link removes the link, not its target.
    EXPECT_EQ(ok("plugin:fs|remove", {{"path", (app_dir() / "link.txt").string()}}), nullptr);
    EXPECT_TRUE(fs::exists(outside));

    // A file the user picked in a dialog during this run is reachable.
    backend_->runtime.states.find<FileScope>()->allow_file(outside);
    // The loop above had this very path refused; the allow_file call is the only thing that
    // changed for it.
    EXPECT_EQ(ok("plugin:fs|read_text_file", {{"path", outside.string()}}), "secret");
}

// wg-quick runs the tunnel file's hook lines as root: the page's file
// commands reach neither the file nor its folder, nor move or remove a
// folder above it, wherever the runtime folder lies (unset, or set inside
// the data folder the page may write).
TEST_F(PluginRouterTest, TheTunnelFileIsOutOfThePagesReach) {
    fs::create_directories(app_dir());
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    // Copied at once, because later setenv calls may invalidate the pointer getenv returned.
    // Whether that pointer was null is still used at the end, to choose between restoring the
    // variable and unsetting it.
    const std::string saved = runtime ? runtime : "";
    // A place the page may normally write to, so in that round the refusals have to come from the
    // rule on the tunnel folder and not from the general limits on paths.
    const fs::path inside_data = app_dir() / "run";
    fs::create_directories(inside_data);
    fs::create_directories(data_home_ / "tmp");
    ::setenv("TMPDIR", (data_home_ / "tmp").c_str(), 1);
    // The first round runs with the variable unset and the second with it inside the data folder.
    // Folder and file are asked for again in each round, since they may move with it.
    for (const std::optional<fs::path>& runtime_dir : {std::optional<fs::path>(), std::optional(inside_data)}) {
        if (runtime_dir)
            ::setenv("XDG_RUNTIME_DIR", runtime_dir->c_str(), 1);
        else
            ::unsetenv("XDG_RUNTIME_DIR");
        const auto& settings = *backend_->runtime.states.find<VpnSettings>();
        const fs::path folder = tunnel_folder_path(settings);
        const fs::path file = *tunnel_config_path(settings);
        SCOPED_TRACE(folder.string());
        // No refusal means the folder is there and fit for use. It is fatal because the file
        // written next, and every case after it, needs that folder.
        ASSERT_EQ(private_folder_refusal(folder, FolderUse::Create), std::nullopt);
        std::ofstream(file) << "[Interface]\nAddress = 10.8.0.2/32\n";
        // The picked folder holding it does not open it either.
        backend_->runtime.states.find<FileScope>()->allow_tree(folder.parent_path());
        // A destination the page may write to, so a refused rename can only be due to its source.
        const std::string moved = (app_dir() / "moved").string();
        const struct {
            std::string command;
            json args;
            // The path the refusal must name. For rename it is the source, but for copy_file it is
            // the destination, because notes.txt is within reach.
            std::string path;
        } cases[] = {
            {"plugin:fs|read_text_file", {{"path", file.string()}}, file.string()},
            {"plugin:fs|read_file", {{"path", file.string()}}, file.string()},
            {"plugin:fs|write_text_file", {{"path", file.string()}, {"data", "PostUp = touch /x\n"}}, file.string()},
            {"plugin:fs|write_text_file",
             {{"path", file.string()}, {"data", "PostUp = touch /x\n"}, {"options", {{"append", true}}}},
             file.string()},
            {"plugin:fs|write_file", {{"path", file.string()}, {"data", {80, 111}}}, file.string()},
            {"plugin:fs|copy_file",
             {{"fromPath", (app_dir() / "notes.txt").string()}, {"toPath", file.string()}},
             file.string()},
            {"plugin:fs|rename", {{"oldPath", file.string()}, {"newPath", moved}}, file.string()},
            {"plugin:fs|rename", {{"oldPath", folder.string()}, {"newPath", moved}}, folder.string()},
            {"plugin:fs|rename",
             {{"oldPath", folder.parent_path().string()}, {"newPath", moved}},
             folder.parent_path().string()},
            {"plugin:fs|remove", {{"path", file.string()}}, file.string()},
            {"plugin:fs|remove", {{"path", folder.string()}, {"options", {{"recursive", true}}}}, folder.string()},
            {"plugin:fs|remove",
             {{"path", folder.parent_path().string()}, {"options", {{"recursive", true}}}},
             folder.parent_path().string()},
            {"plugin:fs|mkdir", {{"path", (folder / "sub").string()}}, (folder / "sub").string()},
            {"plugin:fs|read_dir", {{"path", folder.string()}}, folder.string()},
            {"plugin:fs|stat", {{"path", file.string()}}, file.string()},
            {"plugin:fs|exists", {{"path", file.string()}}, file.string()},
        };
        // The source of the copy case has to exist; otherwise the copy could fail for want of a
        // file and not because of its destination.
        std::ofstream(app_dir() / "notes.txt") << "PostUp = touch /x\n";
        for (const auto& c : cases) {
            EXPECT_EQ(err(c.command, c.args), "forbidden path: " + c.path) << c.command << " " << c.args.dump();
        }
        // Read from disk directly, not through the page's commands: the unchanged text shows that
        // no write, append, copy, rename or remove got through before its refusal.
        std::ifstream in(file);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "[Interface]\nAddress = 10.8.0.2/32\n");
        // Removed here so that the next round creates its folder and file afresh.
        fs::remove_all(folder);
    }
    ::unsetenv("TMPDIR");
    if (runtime)
        ::setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
    else
        ::unsetenv("XDG_RUNTIME_DIR");
}

TEST_F(PluginRouterTest, WindowCommandsWithoutADisplay) {
    EXPECT_EQ(err("plugin:window|minimize"), kNoDisplay);
    EXPECT_EQ(err("plugin:dialog|open"), kNoDisplay);
    // This one needs no window, so it answers even without a display.
    EXPECT_EQ(ok("plugin:window-state|filename"), ".window-state.json");
}

// The two openers refuse with different sentences, one for a url and one for a path, and each
// repeats what it was given.
TEST_F(PluginRouterTest, OpenerTakesWebLinksOnly) {
    EXPECT_EQ(err("plugin:opener|open_url", {{"url", "file:///etc/passwd"}}),
              "Not allowed to open url file:///etc/passwd");
    EXPECT_EQ(err("plugin:shell|open", {{"path", "/usr/bin/xterm"}}), "Not allowed to open path /usr/bin/xterm");
}

TEST_F(PluginRouterTest, ShellExecuteStopsALocalServerProcess) {
    ChildProcess server = spawn_process({"sleep", "30"}, false);
    // Fatal for a reason: the id goes into a kill command, where 0 or a negative number would
    // signal a whole group of processes instead of this child.
    ASSERT_GT(server.pid, 0);
    const auto kill = fmt::format("kill -TERM {} 2>/dev/null || true", server.pid);
    // The answer describes the shell and not the server: bash ends with code 0 and no signal of
    // its own, and both outputs are empty.
    EXPECT_EQ(ok("plugin:shell|execute", {{"program", "bash"}, {"args", {"-c", kill}}, {"options", json::object()}}),
              json({{"code", 0}, {"signal", nullptr}, {"stdout", ""}, {"stderr", ""}}));
    int status = 0;
    // Waits for the child's end and also reaps it. Until then the dead process would keep its id
    // and accept another signal, so the second call below would not meet a missing process.
    ASSERT_EQ(::waitpid(server.pid, &status, 0), server.pid);
    EXPECT_TRUE(WIFSIGNALED(status));
    // Ended by the signal that was sent, not by sleep running out its 30 seconds.
    EXPECT_EQ(WTERMSIG(status), SIGTERM);
    // The process is gone: asking again still answers success, as the
    // command swallows kill's failure.
    EXPECT_EQ(ok("plugin:shell|execute", {{"program", "bash"}, {"args", {"-c", kill}}})["code"], 0);
}

TEST_F(PluginRouterTest, ShellExecuteRefusesEverythingElse) {
    const std::string program_refused = "program not allowed on the configured shell scope: ";
    const std::string bad_args = "invalid args `args` for command `plugin:shell|execute`: ";
    struct Case {
        json args;
        std::string error;
    };
    // An accepted command text, so in the rows that use it the refusal must come from the program,
    // the number of arguments or the first argument.
    const std::string stop = "kill -TERM 12 2>/dev/null || true";
    // Programs are matched by exact name, so /bin/bash is refused although bash is accepted. For
    // bash, the argument count has to be 2 and position 0 has to be -c.
    const Case cases[] = {
        {{{"program", "cmd"}, {"args", {"/c", "taskkill /T /F /PID 12"}}}, program_refused + "cmd"},
        {{{"program", "sh"}, {"args", {"-c", stop}}}, program_refused + "sh"},
        {{{"program", "/bin/bash"}, {"args", {"-c", stop}}}, program_refused + "/bin/bash"},
        {{{"program", "bash"}, {"args", {"-c"}}}, bad_args + "expected 2 arguments for bash, got 1"},
        {{{"program", "bash"}, {"args", {"-c", stop, "x"}}}, bad_args + "expected 2 arguments for bash, got 3"},
        {{{"program", "bash"}, {"args", {"-x", stop}}}, bad_args + "argument at position 0 must be -c"},
    };
    for (const auto& c : cases) EXPECT_EQ(err("plugin:shell|execute", c.args), c.error) << c.args.dump();
    // Only one TERM signal to one positive process id, and nothing after it.
    const char* not_a_stop[] = {
        "kill -TERM 12 2>/dev/null || true; rm -rf ~",
        "kill -TERM 12 2>/dev/null || true\nid",
        "kill -TERM 0 2>/dev/null || true",
        "kill -TERM -1 2>/dev/null || true",
        "kill -TERM 12345678901 2>/dev/null || true",
        "kill -KILL 12 2>/dev/null || true",
        "kill -TERM $(id -u) 2>/dev/null || true",
    };
    // Program, count and -c are right here, which leaves only the text to refuse. kill takes 0 as
    // the caller's own process group and -1 as every process it may signal, and 12345678901 is
    // beyond 2147483647, the largest signed 32-bit number.
    for (const char* text : not_a_stop) {
        EXPECT_EQ(err("plugin:shell|execute", {{"program", "bash"}, {"args", {"-c", text}}}),
                  bad_args + "argument at position 1 is not a stop-server command")
            << text;
    }
    // The same text that main may send is stopped by the window's permissions before its arguments
    // matter.
    EXPECT_EQ(err("plugin:shell|execute", {{"program", "bash"}, {"args", {"-c", stop}}}, "voice-overlay"),
              "Command plugin:shell|execute not allowed by ACL");
}

TEST_F(PluginRouterTest, ScreenCaptureIsLeftToTheBrowserOnTheDesktop) {
    // The command is granted to main in the permission table, yet a well-formed request gets this
    // sentence, which sends the page to getDisplayMedia.
    const std::string refusal =
        "La capture d'écran native n'est disponible que sur mobile (utilise getDisplayMedia sur desktop).";
    const std::string bad_request = "invalid args `payload` for command `plugin:screencap|start_capture`: ";
    struct Case {
        json args;
        std::string error;
    };
    // The payload is read as an object or as an array of exactly two elements. Missing and null
    // fields pass and unknown keys are ignored, but a number has to fit u32: 4294967296 is 2^32,
    // one more than the largest value 4294967295.
    const Case cases[] = {
        {{{"payload", {{"fps", 12}, {"quality", 60}}}}, refusal},
        {{{"payload", json::object()}}, refusal},
        {{{"payload", {{"fps", nullptr}, {"quality", nullptr}}}}, refusal},
        {{{"payload", {{"fps", 30}, {"other", "ignored"}}}}, refusal},
        {{{"payload", {12, 60}}}, refusal},
        {{{"payload", {nullptr, nullptr}}}, refusal},
        // Refused while the request is read, before the sentence.
        {{{"payload", {{"fps", -1}}}}, bad_request + "invalid value: integer `-1`, expected u32"},
        {{{"payload", {{"fps", 2.5}}}}, bad_request + "invalid type: floating point `2.5`, expected u32"},
        {{{"payload", {{"quality", 4294967296}}}}, bad_request + "invalid value: integer `4294967296`, expected u32"},
        {{{"payload", {12}}}, bad_request + "invalid length 1, expected struct StartCaptureRequest with 2 elements"},
        {{{"payload", {12, 60, 1}}},
         bad_request + "invalid length 3, expected struct StartCaptureRequest with 2 elements"},
        {{{"payload", "12 fps"}}, bad_request + "invalid type: string \"12 fps\", expected struct StartCaptureRequest"},
        {json::object(), bad_request + "command plugin:screencap|start_capture missing required key payload"},
    };
    for (const auto& c : cases) EXPECT_EQ(err("plugin:screencap|start_capture", c.args), c.error) << c.args;

    // Stopping answers the same whether anything was started or not.
    for (int i = 0; i < 2; ++i) EXPECT_EQ(ok("plugin:screencap|stop_capture"), json({{"stopped", true}}));
    EXPECT_EQ(err("plugin:screencap|stop_capture", json::object(), "voice-overlay"),
              "Command plugin:screencap|stop_capture not allowed by ACL");
}

// "Ouvrir WireGuard" starts the desktop's WireGuard tool, detached and
// without arguments. No such tool is packaged here: a stand-in on PATH
// records that it ran.
TEST_F(PluginRouterTest, ShellSpawnStartsAWireGuardTool) {
    const test::StandInPrograms programs(test::StandInPrograms::Place::Only);
    const auto ran = data_home_ / "ran.txt";
    // $# is the number of arguments the tool received, so the file also proves that none were
    // passed. Only wg-gui is added, which the last check relies on to find no wireguard-gui.
    programs.add("wg-gui", "echo \"args:$#\" > '" + ran.string() + "'");

    // The answer is null and does not wait for the tool to finish, so the file has to be polled
    // for afterwards.
    EXPECT_EQ(ok("plugin:shell|spawn", {{"program", "wg-gui"}, {"args", json::array()}, {"options", json::object()}}),
              nullptr);
    // "args:0" and its line end, once the tool has written them.
    const auto written = [&] {
        // The error_code overloads report a file that is not there yet as false instead of
        // throwing. The 7 bytes are the 6 of "args:0" and a newline, so a file that exists but is
        // still empty does not count.
        std::error_code ec;
        return fs::exists(ran, ec) && fs::file_size(ran, ec) == 7;
    };
    // The result is not checked: if the tool never wrote its line within 5 seconds, the comparison
    // below fails and shows what was found.
    qzn::test::poll_until(written, std::chrono::seconds(5));
    std::ifstream in(ran);
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line, "args:0");
    // The page tries the next one when a tool cannot start.
    EXPECT_EQ(err("plugin:shell|spawn", {{"program", "wireguard-gui"}, {"args", json::array()}}),
              "failed to run wireguard-gui: wireguard-gui: No such file or directory");
}

TEST_F(PluginRouterTest, ShellSpawnRefusesEverythingElse) {
    const std::string program_refused = "program not allowed on the configured shell scope: ";
    const std::string bad_args = "invalid args `args` for command `plugin:shell|spawn`: ";
    struct Case {
        json args;
        std::string error;
    };
    // Names must match whole and in the same case: neither wireguard nor WG-GUI is accepted.
    // nm-connection-editor is an accepted program, as its row is refused only for the extra
    // argument. Leaving args out is an error too, not the same as an empty list.
    const Case cases[] = {
        {{{"program", "bash"}, {"args", json::array()}}, program_refused + "bash"},
        {{{"program", "/usr/bin/wg-gui"}, {"args", json::array()}}, program_refused + "/usr/bin/wg-gui"},
        {{{"program", "wireguard"}, {"args", json::array()}}, program_refused + "wireguard"},
        {{{"program", "WG-GUI"}, {"args", json::array()}}, program_refused + "WG-GUI"},
        {{{"program", "nm-connection-editor"}, {"args", {"--create"}}},
         bad_args + "expected 0 arguments for nm-connection-editor, got 1"},
        {{{"program", "wg-gui"}}, bad_args + "command plugin:shell|spawn missing required key args"},
    };
    for (const auto& c : cases) EXPECT_EQ(err("plugin:shell|spawn", c.args), c.error) << c.args.dump();
    // The request that succeeds from main in the test above, here refused because of the window
    // alone.
    EXPECT_EQ(err("plugin:shell|spawn", {{"program", "wg-gui"}, {"args", json::array()}}, "voice-overlay"),
              "Command plugin:shell|spawn not allowed by ACL");
}

}  // namespace
}  // namespace qzn
