// An avatar upload through `upload_avatar` (session, file check and read,
// user name, the picture fitted to 256 x 256 as JPEG, a fresh SSH
// connection, the write beside the old file and its move into place, the
// stem's clean-up listing, the profile row) against a plain SFTP write of the
// same JPEG bytes over a fresh connection of its own. The source is a
// 1000 x 500 PNG; the server is the tests' loopback SFTP server.
// Needs QZN_DB_URL (an empty database of its own) and a keyring.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>

#include "bench_support.hpp"
#include "core/network_settings.hpp"
#include "platform/file_scope.hpp"
#include "platform/image_codec.hpp"
#include "platform/media_host.hpp"
#include "support/sftp_server.hpp"

namespace media_upload_bench {

using qzn::json;
using qzn::bench::bench_url;
using qzn::test::SftpTestServer;

struct World {
    std::unique_ptr<qzn::Backend> backend;
    std::unique_ptr<SftpTestServer> server;
    std::filesystem::path source;
    json args;
};

std::string read_all(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

World& world() {
    static World w = [] {
        World out;
        out.backend = std::make_unique<qzn::Backend>([] { return bench_url(); }, 4);
        qzn::bench::prepare_database(out.backend->runtime);
        out.server = std::make_unique<SftpTestServer>();
        SftpTestServer::store_account();
        *out.backend->runtime.states.find<qzn::NetworkSettings>() = out.server->settings();

        qzn::Image picture{1000, 500, 4, std::vector<std::uint8_t>(1000 * 500 * 4)};
        for (std::size_t i = 0; i < picture.pixels.size(); ++i) picture.pixels[i] = static_cast<std::uint8_t>(i * 7);
        out.source = out.server->root().parent_path() / "bench-source.png";
        qzn::save_png(picture, out.source);
        out.backend->runtime.states.find<qzn::FileScope>()->allow_file(out.source);

        auto conn = out.backend->runtime.pool.get()->acquire();
        const auto uid = static_cast<std::int32_t>(
            conn->exec("INSERT INTO users (username, email, password) VALUES ('avatar_bench', 'a@bench.test', 'x')")
                .last_insert_id);
        auto token = qzn::generate_session_token();
        qzn::insert_session(*out.backend->runtime.states.find<qzn::SessionState>(), token, uid, "avatar_bench");
        out.args = {{"token", token}, {"path", out.source.string()}};
        return out;
    }();
    return w;
}

// The same bytes written over a fresh connection of the media host's own:
// connect, log in, create, write, close.
void bare_write(const qzn::NetworkSettings& settings, const std::string& bytes) {
    auto sftp = qzn::platform::MediaSftp::open(settings);
    sftp.write_file(sftp.host().web_root + "/avatar/raw_avatar.jpeg", bytes);
}

void BM_UploadAvatar(benchmark::State& state) {
    if (bench_url().empty()) return state.SkipWithError("QZN_DB_URL is not set");
    auto& w = world();
    qzn::bench::dispatch(*w.backend, "upload_avatar", w.args);
    const auto jpeg = read_all(w.server->published("avatar/avatar_bench_avatar.jpeg"));
    if (jpeg.empty()) return state.SkipWithError("the avatar was not stored");
    std::vector<double> command_times, raw_times;
    for (auto _ : state) {
        auto start = qzn::bench::Clock::now();
        benchmark::DoNotOptimize(qzn::bench::dispatch(*w.backend, "upload_avatar", w.args));
        command_times.push_back(qzn::bench::micros_since(start));
        start = qzn::bench::Clock::now();
        bare_write(w.server->settings(), jpeg);
        raw_times.push_back(qzn::bench::micros_since(start));
    }
    qzn::bench::report_times(state, command_times, raw_times);
}
BENCHMARK(BM_UploadAvatar)->Iterations(20)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace media_upload_bench
