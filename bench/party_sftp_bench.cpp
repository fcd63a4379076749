// A party server folder of 5,000 files listed through `party_sftp_list_dir`
// (session, right, configuration and password, path guard, a fresh SSH
// connection, the listing, the sort and the JSON answer) against the bare
// libssh listing of the same folder over a fresh connection of its own.
// The server is the tests' loopback SFTP server.
// Needs QZN_DB_URL (an empty database of its own) and a keyring (qbench).
#include <benchmark/benchmark.h>
#include <libssh/libssh.h>
#include <libssh/sftp.h>

#include <filesystem>
#include <fstream>

#include "bench_support.hpp"
#include "core/network_settings.hpp"
#include "groups/group_schema.hpp"
#include "parties/party_roles.hpp"
#include "parties/party_tables.hpp"
#include "servers/party_sftp_config.hpp"
#include "servers/server_passwords.hpp"
#include "support/sftp_server.hpp"

namespace party_sftp_bench {

using qzn::json;
using qzn::bench::bench_url;
using qzn::test::SftpTestServer;

constexpr int kEntries = 5'000;

struct World {
    std::unique_ptr<qzn::Backend> backend;
    std::unique_ptr<SftpTestServer> server;
    json args;
};

World& world() {
    static World w = [] {
        World out;
        out.backend = std::make_unique<qzn::Backend>([] { return bench_url(); }, 4);
        qzn::bench::prepare_database(out.backend->runtime);
        out.server = std::make_unique<SftpTestServer>();
        *out.backend->runtime.states.find<qzn::NetworkSettings>() = out.server->settings();
        const auto folder = out.server->root() / "srv/game/many";
        std::filesystem::create_directories(folder);
        for (int i = 0; i < kEntries; ++i) std::ofstream(folder / fmt::format("file-{:05}.cfg", i)) << i;

        auto conn = out.backend->runtime.pool.get()->acquire();
        qzn::Ctx ctx(out.backend->runtime, "bench_setup");
        qzn::ensure_groups_schema(ctx);
        qzn::ensure_party_tables(ctx);
        qzn::ensure_party_roles_tables(ctx);
        qzn::ensure_party_sftp_table(ctx);
        const auto host = static_cast<std::int32_t>(
            conn->exec("INSERT INTO users (username, email, password) VALUES ('sftp_host', 'h@bench.test', 'x')")
                .last_insert_id);
        conn->exec("INSERT INTO `groups` (id, name, created_by, kind) VALUES ('sftp-bench', 'g', ?, 'community')",
                   host);
        const auto party = static_cast<std::int64_t>(
            conn->exec("INSERT INTO group_parties (group_id, party_type, host_user_id, title, visibility, "
                       "public_code) VALUES ('sftp-bench', 'dedicated', ?, 'Serveur', 'group', 'sftpbnch')",
                       host)
                .last_insert_id);
        const auto key = qzn::party_sftp_key(party);
        conn->exec(
            "INSERT INTO party_sftp_configs (party_id, protocol, host, port, username, base_path, "
            "password_keychain_key) VALUES (?, 'sftp', '127.0.0.1', ?, ?, '/srv/game', ?)",
            party, out.server->port(), SftpTestServer::kUser, key);
        qzn::store_bound_password(qzn::kSftpCredentialService, key, SftpTestServer::kPassword,
                                  {"127.0.0.1", out.server->port(), SftpTestServer::kUser});
        auto token = qzn::generate_session_token();
        qzn::insert_session(*out.backend->runtime.states.find<qzn::SessionState>(), token, host, "sftp_host");
        out.args = {{"token", token}, {"partyId", party}, {"path", "many"}};
        return out;
    }();
    return w;
}

// The same folder over a fresh libssh connection: connect, log in, list.
std::size_t bare_listing(int port) {
    ssh_session s = ssh_new();
    const unsigned int wire_port = static_cast<unsigned int>(port);
    const int no = 0;
    ssh_options_set(s, SSH_OPTIONS_HOST, "127.0.0.1");
    ssh_options_set(s, SSH_OPTIONS_PORT, &wire_port);
    ssh_options_set(s, SSH_OPTIONS_PROCESS_CONFIG, &no);
    std::size_t count = 0;
    if (ssh_connect(s) == SSH_OK &&
        ssh_userauth_password(s, SftpTestServer::kUser, SftpTestServer::kPassword) == SSH_AUTH_SUCCESS) {
        sftp_session sftp = sftp_new(s);
        if (sftp && sftp_init(sftp) == SSH_OK) {
            if (sftp_dir dir = sftp_opendir(sftp, "/srv/game/many")) {
                while (sftp_attributes a = sftp_readdir(sftp, dir)) {
                    ++count;
                    sftp_attributes_free(a);
                }
                sftp_closedir(dir);
            }
        }
        if (sftp) sftp_free(sftp);
        ssh_disconnect(s);
    }
    ssh_free(s);
    return count;
}

void BM_PartySftpListDir(benchmark::State& state) {
    if (bench_url().empty()) return state.SkipWithError("QZN_DB_URL is not set");
    auto& w = world();
    const auto first = qzn::bench::dispatch(*w.backend, "party_sftp_list_dir", w.args);
    if (first.size() != kEntries) return state.SkipWithError("the listing is incomplete");
    std::vector<double> command_times, raw_times;
    for (auto _ : state) {
        auto start = qzn::bench::Clock::now();
        benchmark::DoNotOptimize(qzn::bench::dispatch(*w.backend, "party_sftp_list_dir", w.args));
        command_times.push_back(qzn::bench::micros_since(start));
        start = qzn::bench::Clock::now();
        benchmark::DoNotOptimize(bare_listing(w.server->port()));
        raw_times.push_back(qzn::bench::micros_since(start));
    }
    qzn::bench::report_times(state, command_times, raw_times);
}
BENCHMARK(BM_PartySftpListDir)->Iterations(20)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace party_sftp_bench
