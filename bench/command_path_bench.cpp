// What a one-query command costs the page, against the database round trip
// it cannot avoid: `me_tier` called over HTTP keep-alive through the loopback
// bridge, the dispatcher, a worker and the pool, against the same prepared
// statement run straight on Connector/C. Both run over loopback and through
// a proxy that holds every packet for 1 ms in each direction, as a database
// on the local network would. The "ratio" counter is the command's mean time
// over the raw statement's, "median_ratio" the same of their medians; the
// goal on the delayed link is a median ratio of at most 1.1, and a run of at
// least `kJudgedCalls` calls fails past it (printing both; "judged" is 0 on
// a shorter one), and so does every later run of it in the program
// (`end_run`: a first repetition that failed crashed the library's sum of
// the repetitions). Where the rest goes: "in_process_us" is the
// same call handed to the dispatcher in-process (its worker, the session,
// the pool checkout, the reply's JSON), so "bridge_us", the command's time
// less that one, is the bridge's own part (the HTTP request and answer, the
// parse, the hand-offs between its threads). On a machine whose cores are
// all busy every hand-off between threads costs tens of microseconds: run it
// on a quiet one, or under `chrt -f 5` for the figures of the path itself.
// Needs QZN_DB_URL naming a scratch database (TCP, not a socket).
#include <benchmark/benchmark.h>
#include <mysql.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <numeric>
#include <thread>
#include <vector>

#include "bench_support.hpp"
#include "platform/bridge.hpp"

namespace command_path_bench {

namespace beast = boost::beast;
namespace http = beast::http;
namespace net = boost::asio;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// The statement `me_tier` runs once its session is resolved.
constexpr const char* kTierQuery = "SELECT tier, trust_score FROM users WHERE id = ? LIMIT 1";

// A TCP proxy on 127.0.0.1 that forwards to one address and holds every
// chunk it reads for `delay` before writing it on, in both directions.
class DelayProxy {
public:
    DelayProxy(const std::string& host, unsigned port, std::chrono::microseconds delay) : delay_(delay) {
        addrinfo hints{};
        hints.ai_family = AF_INET;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* found = nullptr;
        const std::string target_host = host == "localhost" ? "127.0.0.1" : host;
        if (getaddrinfo(target_host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0 || !found) {
            throw std::runtime_error("proxy: cannot resolve " + host);
        }
        std::memcpy(&target_, found->ai_addr, sizeof target_);
        freeaddrinfo(found);
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        if (::bind(listener_, reinterpret_cast<sockaddr*>(&addr), len) != 0 || ::listen(listener_, 64) != 0 ||
            ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
            throw std::runtime_error("proxy: cannot listen");
        }
        port_ = ntohs(addr.sin_port);
        acceptor_ = std::thread([this] { accept_loop(); });
    }

    ~DelayProxy() {
        stopping_ = true;
        ::shutdown(listener_, SHUT_RDWR);
        acceptor_.join();  // no connection is added after this
        for (int fd : sockets_) ::shutdown(fd, SHUT_RDWR);
        for (auto& t : threads_) t.join();
        for (int fd : sockets_) ::close(fd);
        ::close(listener_);
    }

    unsigned port() const { return port_; }

private:
    struct Pipe {
        std::mutex mutex;
        std::condition_variable cv;
        std::deque<std::pair<Clock::time_point, std::string>> chunks;
        bool closed = false;
    };

    static void no_delay(int fd) {
        int on = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    }

    void accept_loop() {
        while (!stopping_) {
            const int client = ::accept(listener_, nullptr, nullptr);
            if (client < 0) return;
            const int server = ::socket(AF_INET, SOCK_STREAM, 0);
            if (::connect(server, reinterpret_cast<const sockaddr*>(&target_), sizeof target_) != 0) {
                ::close(client);
                ::close(server);
                continue;
            }
            no_delay(client);
            no_delay(server);
            sockets_.push_back(client);
            sockets_.push_back(server);
            forward(client, server);
            forward(server, client);
        }
    }

    // One direction: a reader stamps each chunk, a writer sends it once its
    // delay has passed, so chunks overlap in flight as on a real link.
    void forward(int from, int to) {
        auto pipe = std::make_shared<Pipe>();
        threads_.emplace_back([this, pipe, from] {
            std::vector<char> buffer(64 * 1024);
            for (;;) {
                const ssize_t n = ::recv(from, buffer.data(), buffer.size(), 0);
                std::lock_guard lock(pipe->mutex);
                if (n <= 0) {
                    pipe->closed = true;
                    pipe->cv.notify_one();
                    return;
                }
                pipe->chunks.emplace_back(Clock::now() + delay_, std::string(buffer.data(), static_cast<size_t>(n)));
                pipe->cv.notify_one();
            }
        });
        threads_.emplace_back([pipe, to] {
            for (;;) {
                std::unique_lock lock(pipe->mutex);
                pipe->cv.wait(lock, [&] { return pipe->closed || !pipe->chunks.empty(); });
                if (pipe->chunks.empty()) {
                    ::shutdown(to, SHUT_WR);
                    return;
                }
                auto [due, data] = std::move(pipe->chunks.front());
                pipe->chunks.pop_front();
                lock.unlock();
                std::this_thread::sleep_until(due);
                for (std::size_t sent = 0; sent < data.size();) {
                    const ssize_t n = ::send(to, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
                    if (n <= 0) return;
                    sent += static_cast<std::size_t>(n);
                }
            }
        });
    }

    std::chrono::microseconds delay_;
    sockaddr_in target_{};
    int listener_ = -1;
    unsigned port_ = 0;
    std::atomic<bool> stopping_{false};
    std::thread acceptor_;
    // Both written by the accept loop only.
    std::vector<int> sockets_;
    std::vector<std::thread> threads_;
};

// The same database address with another port on 127.0.0.1.
std::string through_port(const qzn::db::ConnectOptions& o, unsigned port) {
    return fmt::format("mysql://{}:{}@127.0.0.1:{}/{}", o.user, o.password, port, o.database);
}

// One account whose tier the command reads; its id.
std::int32_t bench_user(qzn::Runtime& runtime) {
    static std::once_flag prepared;
    std::call_once(prepared, [&] { qzn::bench::prepare_database(runtime); });
    auto pool = runtime.pool.get();
    pool->exec(
        "INSERT INTO users (username, email, password) VALUES ('bench_tier', 'bench-tier@example.com', '') "
        "ON DUPLICATE KEY UPDATE id = LAST_INSERT_ID(id)");
    return pool->query_one("SELECT id FROM users WHERE email = 'bench-tier@example.com'")->i32(0);
}

// A prepared statement held open on its own Connector/C connection.
class RawStatement {
public:
    RawStatement(const qzn::db::ConnectOptions& o, std::int32_t id) : id_(id) {
        mysql_ = mysql_init(nullptr);
        if (!mysql_real_connect(mysql_, o.host.c_str(), o.user.c_str(), o.password.c_str(), o.database.c_str(), o.port,
                                nullptr, 0)) {
            throw std::runtime_error(mysql_error(mysql_));
        }
        stmt_ = mysql_stmt_init(mysql_);
        if (mysql_stmt_prepare(stmt_, kTierQuery, std::strlen(kTierQuery)) != 0) {
            throw std::runtime_error(mysql_stmt_error(stmt_));
        }
        param_.buffer_type = MYSQL_TYPE_LONG;
        param_.buffer = &id_;
        result_[0].buffer_type = MYSQL_TYPE_STRING;
        result_[0].buffer = tier_;
        result_[0].buffer_length = sizeof tier_;
        result_[1].buffer_type = MYSQL_TYPE_LONG;
        result_[1].buffer = &trust_;
        mysql_stmt_bind_param(stmt_, &param_);
    }
    ~RawStatement() {
        mysql_stmt_close(stmt_);
        mysql_close(mysql_);
    }
    void run() {
        if (mysql_stmt_execute(stmt_) != 0) throw std::runtime_error(mysql_stmt_error(stmt_));
        mysql_stmt_bind_result(stmt_, result_);
        mysql_stmt_store_result(stmt_);
        while (mysql_stmt_fetch(stmt_) == 0) benchmark::DoNotOptimize(trust_);
        mysql_stmt_free_result(stmt_);
    }

private:
    MYSQL* mysql_ = nullptr;
    MYSQL_STMT* stmt_ = nullptr;
    std::int32_t id_;
    std::int32_t trust_ = 0;
    char tier_[64] = {};
    MYSQL_BIND param_{};
    MYSQL_BIND result_[2] = {};
};

// The page's side of the bridge: one keep-alive connection.
class PageClient {
public:
    PageClient(const qzn::Bridge& bridge, std::string token)
        : stream_(io_),
          host_(fmt::format("127.0.0.1:{}", bridge.port())),
          secret_(bridge.secret()),
          body_(qzn::json{{"token", std::move(token)}}.dump()) {
        stream_.connect(net::ip::tcp::endpoint(net::ip::make_address("127.0.0.1"), bridge.port()));
        stream_.socket().set_option(net::ip::tcp::no_delay(true));
    }
    std::string call(const std::string& command) {
        http::request<http::string_body> req(http::verb::post, "/invoke/" + command, 11);
        req.set(http::field::host, host_);
        req.set(http::field::content_type, "application/json");
        req.set("X-Qzn-Key", secret_);
        req.body() = body_;
        req.prepare_payload();
        http::write(stream_, req);
        http::response<http::string_body> res;
        http::read(stream_, buffer_, res);
        return std::move(res.body());
    }

private:
    net::io_context io_;
    beast::tcp_stream stream_;
    beast::flat_buffer buffer_;
    std::string host_, secret_, body_;
};

// The goal of the command over its raw statement on a delayed link.
constexpr double kDelayedGoal = 1.1;
// The calls a run needs before its ratio is judged: one call's time, or a
// few, say more about the machine's moment than about the path (Google
// Benchmark's random interleaving gives a repetition a single iteration).
constexpr std::size_t kJudgedCalls = 100;

void BM_OneQueryCommandOverRaw(benchmark::State& state, std::chrono::microseconds delay) {
    const std::string url = qzn::bench::bench_url();
    if (url.empty()) {
        state.SkipWithError("QZN_DB_URL is not set");
        return;
    }
    const auto direct = qzn::db::parse_db_url(url);
    std::unique_ptr<DelayProxy> proxy;
    std::string link_url = url;
    if (delay.count() > 0) {
        proxy = std::make_unique<DelayProxy>(direct.host, direct.port, delay);
        link_url = through_port(direct, proxy->port());
    }
    const auto link = qzn::db::parse_db_url(link_url);

    qzn::Backend backend([link_url] { return link_url; }, 16);
    const auto user_id = bench_user(backend.runtime);
    const std::string token = qzn::generate_session_token();
    qzn::insert_session(*backend.runtime.states.find<qzn::SessionState>(), token, user_id, "bench_tier");
    qzn::Bridge bridge(backend.runtime, backend.router);
    bridge.start();
    PageClient page(bridge, token);
    RawStatement raw(link, user_id);

    // Each run ends through `end_run`: a repetition that passes after one
    // that failed fails too.
    const std::string run_name = fmt::format("BM_OneQueryCommandOverRaw/{}us", delay.count());
    const std::string answer = page.call("me_tier");
    if (answer.find("\"ok\":true") == std::string::npos) {
        qzn::bench::end_run(state, run_name, "me_tier answered " + answer);
        return;
    }
    for (int i = 0; i < 20; ++i) {  // warm both paths: statement caches, pool
        page.call("me_tier");
        raw.run();
    }
    const qzn::json args{{"token", token}};
    // Alternate the three so that any drift of the machine hits all alike.
    std::vector<double> command_times, in_process_times, raw_times;
    for (auto _ : state) {
        auto start = Clock::now();
        benchmark::DoNotOptimize(page.call("me_tier"));
        command_times.push_back(qzn::bench::micros_since(start));
        start = Clock::now();
        raw.run();
        raw_times.push_back(qzn::bench::micros_since(start));
        start = Clock::now();
        benchmark::DoNotOptimize(qzn::bench::dispatch(backend, "me_tier", args));
        in_process_times.push_back(qzn::bench::micros_since(start));
    }
    const auto mean = [](const std::vector<double>& times) {
        return std::accumulate(times.begin(), times.end(), 0.0) / static_cast<double>(times.size());
    };
    const auto median = [](const std::vector<double>& times) { return qzn::bench::percentile(times, 0.5); };
    const double command_us = mean(command_times), raw_us = mean(raw_times);
    state.counters["command_us"] = command_us;
    state.counters["raw_us"] = raw_us;
    state.counters["in_process_us"] = mean(in_process_times);
    state.counters["bridge_us"] = command_us - mean(in_process_times);
    state.counters["ratio"] = command_us / raw_us;
    // A shared machine stalls a few calls by milliseconds now and then: the
    // medians tell the path's own cost apart from those.
    const double median_command = median(command_times), median_raw = median(raw_times);
    state.counters["median_command_us"] = median_command;
    state.counters["median_in_process_us"] = median(in_process_times);
    state.counters["median_raw_us"] = median_raw;
    state.counters["median_ratio"] = median_command / median_raw;
    state.counters["pool_size"] = backend.runtime.pool.get()->size();
    const bool judged = command_times.size() >= kJudgedCalls;
    state.counters["judged"] = judged ? 1 : 0;
    bridge.stop();
    std::string failure;
    if (delay.count() > 0 && judged && median_command / median_raw > kDelayedGoal) {
        failure = fmt::format(
            "the command takes {:.3f} times its raw statement (goal {}): medians {:.0f} us over the "
            "bridge, {:.0f} us in-process, {:.0f} us raw (means ratio {:.3f})",
            median_command / median_raw, kDelayedGoal, median_command, median(in_process_times), median_raw,
            command_us / raw_us);
    }
    qzn::bench::end_run(state, run_name, failure);
}
BENCHMARK_CAPTURE(BM_OneQueryCommandOverRaw, loopback, 0us)->UseRealTime()->MinTime(2.0);
BENCHMARK_CAPTURE(BM_OneQueryCommandOverRaw, delayed_1ms_each_way, 1000us)->UseRealTime()->MinTime(3.0);

}  // namespace command_path_bench
