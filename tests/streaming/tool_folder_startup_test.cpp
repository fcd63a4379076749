// The client executable itself puts its tool folder first on PATH as it
// starts: an encoder there answers instead of the system's.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "core/json.hpp"
#include "streaming_support.hpp"
#include "support/source_paths.hpp"

// Starts the real client program with a chosen environment, reads the loopback address and key of
// its bridge from its standard output, and sends it a command over HTTP. The test plants a shell
// script named ffmpeg in the tool folder, which writes down the arguments it was run with. The
// PATH handed to the client lacks that folder, so the script can answer only if the client adds
// it. The address has to be read before a command can be sent.
extern char** environ;

namespace qzn {
namespace {

namespace fs = std::filesystem;
namespace http = boost::beast::http;

// One headless client started with `env` laid over ours, and the bridge
// address it prints.
class HeadlessClient {
public:
    // The given entries go in first, then ours, less the replaced ones and the two display
    // variables. Blocks until the address is printed or the output ends.
    explicit HeadlessClient(const std::vector<std::string>& env) {
        std::vector<std::string> entries = env;
        for (char** e = environ; *e; ++e) {
            const std::string entry(*e);
            // The name keeps its equals sign, so PATH= does not match an entry such as PATH_X=1.
            const auto name = entry.substr(0, entry.find('=') + 1);
            const bool replaced =
                std::any_of(env.begin(), env.end(), [&](const auto& v) { return v.starts_with(name); });
            if (!replaced && name != "DISPLAY=" && name != "WAYLAND_DISPLAY=") entries.push_back(entry);
        }
        // These pointers reach into the strings of entries, which must not change before the
        // spawn.
        std::vector<char*> envp;
        for (auto& e : entries) envp.push_back(e.data());
        envp.push_back(nullptr);
        int out[2];
        if (::pipe(out) != 0) throw std::runtime_error("pipe");
        posix_spawn_file_actions_t actions;
        ::posix_spawn_file_actions_init(&actions);
        ::posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        ::posix_spawn_file_actions_addclose(&actions, out[0]);
        std::string exe = qzn::test::binary_dir() + "/qu3nzo";
        char* argv[] = {exe.data(), nullptr};
        const int error = ::posix_spawn(&pid_, exe.c_str(), &actions, nullptr, argv, envp.data());
        ::posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        if (error != 0) throw std::runtime_error("client did not start");
        output_ = ::fdopen(out[0], "r");
        char line[512];
        // Our own write end is closed by now, so a client that exits early ends this loop, with
        // port_ left empty, instead of blocking it.
        while (std::fgets(line, sizeof line, output_)) {
            const std::string text(line);
            if (const auto at = text.find("http://127.0.0.1:"); at != std::string::npos) {
                const auto colon = text.find(':', at + 7);
                port_ = text.substr(colon + 1, text.find('/', colon) - colon - 1);
                key_ = text.substr(text.find("#key=") + 5);
                while (!key_.empty() && std::isspace(static_cast<unsigned char>(key_.back()))) key_.pop_back();
                break;
            }
        }
    }
    // The pipe is closed after the client has ended, so that its last writes do not meet a closed
    // reader.
    ~HeadlessClient() {
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
        if (output_) std::fclose(output_);
    }

    // The reply body of one command through the bridge.
    json invoke(const std::string& command) const {
        boost::asio::io_context io;
        boost::beast::tcp_stream stream(io);
        stream.connect(boost::asio::ip::tcp::endpoint(boost::asio::ip::make_address("127.0.0.1"),
                                                      static_cast<unsigned short>(std::stoi(port_))));
        http::request<http::string_body> request(http::verb::post, "/invoke/" + command, 11);
        request.set(http::field::host, "127.0.0.1:" + port_);
        request.set("X-Qzn-Key", key_);
        request.set(http::field::content_type, "application/json");
        request.body() = "{}";
        // Derives Content-Length from the body, so it has to come after the body is set.
        request.prepare_payload();
        http::write(stream, request);
        boost::beast::flat_buffer buffer;
        http::response<http::string_body> response;
        http::read(stream, buffer, response);
        return json::parse(response.body());
    }
    bool ready() const { return !port_.empty(); }

private:
    pid_t pid_ = -1;
    FILE* output_ = nullptr;
    std::string port_;
    std::string key_;
};

TEST(ToolFolderAtStartUp, TheToolFoldersEncoderAnswersFirst) {
    test::PrivateDataHome home;
    const auto folder = home.root() / "com.quenzo.app" / "bin";
    fs::create_directories(folder);
    const auto marker = home.root() / "tool-encoder-ran";
    std::ofstream(folder / "ffmpeg") << "#!/bin/sh\necho \"$@\" >> '" << marker.string() << "'\nexit 0\n";
    // Without the execute bit a PATH search would pass the script over.
    fs::permissions(folder / "ffmpeg", fs::perms::owner_all);
    // The system's encoder is on PATH too, behind it.
    HeadlessClient client(
        {"XDG_DATA_HOME=" + home.root().string(), "PATH=/usr/bin:/bin", "QZN_DB_URL=mysql://nobody@127.0.0.1:1/none"});
    ASSERT_TRUE(client.ready());
    const auto reply = client.invoke("ffmpeg_install_auto");
    EXPECT_EQ(reply["value"]["method"], "already-installed") << reply.dump();
    std::ifstream ran(marker);
    std::string line;
    ASSERT_TRUE(std::getline(ran, line)) << "the tool folder's ffmpeg was not run";
    // The script appends one line a run, so the first line holds the arguments of the first run.
    EXPECT_EQ(line, "-version");
}

}  // namespace
}  // namespace qzn
