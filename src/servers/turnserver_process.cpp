/*
 * Launches turnserver in a private folder and hands it over only once its UDP listener has
 * answered a STUN probe. The start finds the program, writes the user database, spawns the child,
 * then alternates between checking for an early exit and probing until one of them or the deadline
 * settles it. The resulting object owns both the child and the folder, and a pid of -1 marks a
 * child already reaped, which no later call may signal or wait for. Nothing here locks, so calls
 * on one object must be serialised by its holder.
 */
#include "servers/turnserver_process.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <regex>
#include <system_error>
#include <thread>
#include <vector>

#include "core/errors.hpp"
#include "core/random.hpp"
#include "core/text.hpp"
#include "platform/app_paths.hpp"
#include "platform/unique_fd.hpp"

namespace qzn {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kCreationFailed = "Création Server TURN a échoué : ";
constexpr std::string_view kNoTurnserver = "turnserver introuvable (paquet coturn)";
constexpr std::string_view kNoStunAnswer = "aucune réponse STUN en 2 s";

// RFC 5389: a Binding request, and the two answers it can get.
constexpr std::uint16_t kBindingRequest = 0x0001;
constexpr std::uint16_t kBindingSuccess = 0x0101;
// An error answer counts as much as a success: either one proves that a STUN server is reading the
// port.
constexpr std::uint16_t kBindingError = 0x0111;
constexpr std::uint32_t kMagicCookie = 0x2112A442;
constexpr std::size_t kStunHeader = 20;
// The length of one send-and-listen round. A probe of 200 ms therefore sends up to two requests.
constexpr std::chrono::milliseconds kStunRetry{100};

// The reason is passed as an argument, not as the format, so braces in a log line or a path stay
// plain text.
[[noreturn]] void creation_failed(std::string_view reason) {
    fail("{}{}", kCreationFailed, reason);
}

// Takes the errno value as a parameter, so a caller can save it before another call overwrites it.
std::string turn_errno_text(int error) {
    return std::error_code(error, std::generic_category()).message();
}

// The program's full path when a folder of PATH holds it as an executable.
std::optional<fs::path> program_on_path(std::string_view name) {
    const char* path = std::getenv("PATH");
    // An unset PATH reads as an empty one, and the search then finds nothing.
    std::string_view folders = path ? path : "";
    while (!folders.empty()) {
        const auto colon = folders.find(':');
        const std::string_view folder = folders.substr(0, colon);
        // Cuts the entry just read off the list before any `continue`, so the loop moves on each
        // time. With "/usr/bin::/bin" it tries /usr/bin, skips the empty entry, then tries /bin.
        folders = colon == std::string_view::npos ? std::string_view() : folders.substr(colon + 1);
        if (folder.empty()) continue;
        fs::path candidate = fs::path(folder) / name;
        std::error_code ec;
        // The file type is checked as well, because a folder can pass the X_OK test too.
        if (fs::is_regular_file(candidate, ec) && ::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return std::nullopt;
}

// A file of ours only: created here, mode 0600, refused when it exists.
void create_private_file(const fs::path& file) {
    // O_EXCL also refuses a link at the name, so the key cannot land in a file that was there
    // before.
    const int fd = ::open(file.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0) creation_failed(fmt::format("{} : {}", file.string(), turn_errno_text(errno)));
    ::close(fd);
}

// Owns one SQLite connection for the length of a scope. It is not copyable, since two owners would
// close the same handle twice.
class Sqlite {
public:
    explicit Sqlite(const fs::path& file) {
        // Opened without SQLITE_OPEN_CREATE: the file must already exist, which keeps the mode
        // that create_private_file gave it. SQLite takes an empty file as an empty database.
        if (sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) fail_here("open");
    }
    ~Sqlite() { sqlite3_close(db_); }
    Sqlite(const Sqlite&) = delete;
    Sqlite& operator=(const Sqlite&) = delete;

    void exec(const char* sql) {
        if (sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) != SQLITE_OK) fail_here("schema");
    }
    // One row of the long-term users, bound as texts.
    void insert_user(const std::string& realm, const std::string& name, const std::string& key_hex) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db_, "INSERT INTO turnusers_lt (realm, name, hmackey) VALUES (?, ?, ?)", -1, &statement,
                               nullptr) != SQLITE_OK)
            fail_here("user");
        // The sizes are explicit, and SQLITE_TRANSIENT makes SQLite take its own copy of each
        // text.
        sqlite3_bind_text(statement, 1, realm.data(), static_cast<int>(realm.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(statement, 2, name.data(), static_cast<int>(name.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(statement, 3, key_hex.data(), static_cast<int>(key_hex.size()), SQLITE_TRANSIENT);
        const int rc = sqlite3_step(statement);
        // Finalized before the result is looked at, so the failure path releases the statement as
        // well; sqlite3_close refuses to close a connection that still has one.
        sqlite3_finalize(statement);
        if (rc != SQLITE_DONE) fail_here("user");
    }

private:
    [[noreturn]] void fail_here(std::string_view step) {
        // SQLite leaves the handle null when it cannot allocate it, and there is then no
        // connection to ask for a message.
        creation_failed(fmt::format("userdb {} : {}", step, db_ ? sqlite3_errmsg(db_) : "out of memory"));
    }
    sqlite3* db_ = nullptr;
};

// The table turnserver reads its long-term users from (its own schema; it
// adds its other tables itself).
constexpr const char* kUsersTable =
    "CREATE TABLE turnusers_lt (realm varchar(127) default '', name varchar(512), hmackey char(128), "
    "PRIMARY KEY (realm, name))";

// The file must be created first, as the connection only opens an existing one. Each statement
// commits by itself and the connection closes on return, so the row is on file before the child is
// spawned.
void write_user_database(const fs::path& file, const TurnServerPlan& plan) {
    create_private_file(file);
    Sqlite db(file);
    db.exec(kUsersTable);
    db.insert_user(plan.realm, plan.username, plan.key_hex);
}

// The command line: nothing secret is on it. `-n` keeps the machine's own
// /etc/turnserver.conf out of it.
std::vector<std::string> turnserver_argv(const fs::path& program, const fs::path& folder, const TurnServerPlan& plan) {
    // setpriv sets the death signal and then executes turnserver in its own place, so the pid of
    // the spawned child is turnserver's. The "--" ends setpriv's own options. The database, pid
    // file and log all go in the private folder and disappear with it.
    std::vector<std::string> argv = {
        // The relay ends with the client, even when the client is killed.
        "setpriv",
        "--pdeathsig",
        "KILL",
        "--",
        program.string(),
        "-n",
        "--listening-ip=" + plan.listening_ip,
        fmt::format("--listening-port={}", plan.port),
        "--realm=" + plan.realm,
        "--lt-cred-mech",
        "--userdb=" + (folder / "turndb").string(),
        "--pidfile=" + (folder / "turnserver.pid").string(),
        "--log-file=" + (folder / "turnserver.log").string(),
        "--simple-log",
        "--no-stdout-log",
        "--no-tcp",
        "--no-tls",
        "--no-dtls",
        "--no-cli",
        "--no-tcp-relay",
    };
    // An empty address leaves its option out altogether instead of passing an empty value.
    if (!plan.relay_ip.empty()) argv.push_back("--relay-ip=" + plan.relay_ip);
    if (!plan.external_ip.empty()) argv.push_back("--external-ip=" + plan.external_ip);
    if (plan.allow_loopback_peers) argv.push_back("--allow-loopback-peers");
    return argv;
}

// The last line turnserver logged, without its uptime and level prefix
// ("12: : ERROR: ..." reads "ERROR: ...").
std::optional<std::string> last_log_line(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    constexpr std::streamoff kTail = 16384;
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    // Reads the last 16 KiB at most. The first line of that tail may be cut in two, which does not
    // matter when a later line replaces it as the last one.
    in.seekg(size > kTail ? size - kTail : 0);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::optional<std::string> last;
    std::size_t start = 0;
    while (start < text.size()) {
        auto end = text.find('\n', start);
        // A last line without a newline ends at the end of the text; `start` then passes the size
        // and the loop stops.
        if (end == std::string::npos) end = text.size();
        const auto line = trim_ws(std::string_view(text).substr(start, end - start));
        // Blank lines are passed over, so trailing newlines do not hide the last message.
        if (!line.empty()) last = std::string(line);
        start = end + 1;
    }
    if (!last) return std::nullopt;
    static const std::regex kPrefix(R"(^[0-9]+: [^:]*: )");
    std::string line = std::regex_replace(*last, kPrefix, "", std::regex_constants::format_first_only);
    // A line that held nothing but its prefix counts as no line, which lets the caller fall back
    // on another reason.
    return line.empty() ? std::nullopt : std::optional<std::string>(line);
}

// STUN fields are in network byte order, high byte first: the bytes 01 11 read as 0x0111.
std::uint16_t read_u16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>((p[0] << 8) | p[1]);
}
std::uint32_t read_u32(const std::uint8_t* p) {
    // The bytes are widened before the shift: as a plain int, a first byte of 0x80 or more would
    // be shifted into the sign bit.
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

// Whether `reply` answers the Binding request that carried `transaction`.
bool answers_binding(const std::uint8_t* reply, std::size_t size, const std::vector<std::uint8_t>& transaction) {
    // This check covers the reads below: the type is at bytes 0 and 1, the cookie at 4 to 7 and
    // the 12-byte transaction at 8 to 19.
    if (size < kStunHeader) return false;
    const std::uint16_t type = read_u16(reply);
    if (type != kBindingSuccess && type != kBindingError) return false;
    if (read_u32(reply + 4) != kMagicCookie) return false;
    // The random transaction ties the reply to this probe; any other datagram is not taken as an
    // answer.
    return std::memcmp(reply + 8, transaction.data(), transaction.size()) == 0;
}

}  // namespace

// Tries IPv4, then IPv6, over the same zeroed storage, and sets the family only once the text has
// parsed. `len` is written only on success. The port must already lie within 0 to 65535, as the
// cast keeps just its low 16 bits.
bool numeric_socket_address(const std::string& ip, unsigned port, sockaddr_storage& out, socklen_t& len) {
    std::memset(&out, 0, sizeof out);
    // The C parser would stop at a NUL and read only the text before it.
    if (ip.find('\0') != std::string::npos) return false;
    auto* v4 = reinterpret_cast<sockaddr_in*>(&out);
    if (::inet_pton(AF_INET, ip.c_str(), &v4->sin_addr) == 1) {
        v4->sin_family = AF_INET;
        v4->sin_port = htons(static_cast<std::uint16_t>(port));
        len = sizeof(sockaddr_in);
        return true;
    }
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&out);
    if (::inet_pton(AF_INET6, ip.c_str(), &v6->sin6_addr) == 1) {
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(static_cast<std::uint16_t>(port));
        len = sizeof(sockaddr_in6);
        return true;
    }
    return false;
}

bool stun_binding_answered(const std::string& ip, unsigned port, std::chrono::milliseconds timeout) {
    sockaddr_storage target{};
    socklen_t target_len = 0;
    if (!numeric_socket_address(ip, port, target, target_len)) return false;
    const UniqueFd socket(::socket(target.ss_family, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    if (!socket.valid()) return false;
    const int fd = socket.get();
    // Connected, so that a closed port answers at once (ICMP refusal).
    if (::connect(fd, reinterpret_cast<sockaddr*>(&target), target_len) != 0) return false;

    // One transaction serves all the rounds, so a late answer to an earlier request still counts.
    const auto transaction = secure_random_bytes(12);
    std::array<std::uint8_t, kStunHeader> request{};
    request[0] = kBindingRequest >> 8;
    request[1] = kBindingRequest & 0xff;
    // Writes the cookie high byte first: shifts of 24, 16, 8 and 0 give 21 12 A4 42. Bytes 2 and
    // 3, the message length, stay zero because the request has no attributes.
    for (int i = 0; i < 4; ++i) request[4 + i] = static_cast<std::uint8_t>(kMagicCookie >> (24 - 8 * i));
    std::memcpy(request.data() + 8, transaction.data(), transaction.size());

    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::array<std::uint8_t, 1500> reply{};
    // The steady clock keeps the wait unaffected by changes to the system time. A zero timeout
    // sends nothing and answers false.
    while (std::chrono::steady_clock::now() < deadline) {
        const auto round_end = std::min(deadline, std::chrono::steady_clock::now() + kStunRetry);
        if (::send(fd, request.data(), request.size(), 0) < 0) {
            // A send on a connected socket can report the refusal of an earlier datagram. Sleeping
            // out the round keeps a closed port from turning this into a busy loop.
            std::this_thread::sleep_until(round_end);
            continue;
        }
        while (true) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(round_end - std::chrono::steady_clock::now());
            // The cast drops fractions of a millisecond, so a rest below 1 ms ends the round; poll
            // would take a negative value as an endless wait.
            if (left.count() <= 0) break;
            pollfd p{fd, POLLIN, 0};
            const int ready = ::poll(&p, 1, static_cast<int>(left.count()));
            if (ready <= 0) {
                // A signal interrupted the wait: the remaining time is computed again and the
                // round goes on.
                if (ready < 0 && errno == EINTR) continue;
                break;
            }
            const ssize_t got = ::recv(fd, reply.data(), reply.size(), 0);
            if (got < 0) {
                // Nothing listens yet: wait out the round, then ask again.
                std::this_thread::sleep_until(round_end);
                break;
            }
            // A datagram that does not match is dropped and the wait continues within the same
            // round.
            if (answers_binding(reply.data(), static_cast<std::size_t>(got), transaction)) return true;
        }
    }
    return false;
}

std::string turnserver_exit_text(int wait_status) {
    if (WIFSIGNALED(wait_status)) {
        const int sig = WTERMSIG(wait_status);
        // The name comes without "SIG", such as "KILL", and is null for a signal that has none.
        const char* abbrev = ::sigabbrev_np(sig);
        return abbrev ? fmt::format("turnserver s'est arrêté (signal {}, SIG{})", sig, abbrev)
                      : fmt::format("turnserver s'est arrêté (signal {})", sig);
    }
    return fmt::format("turnserver s'est arrêté (code {})", WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1);
}

fs::path turn_runtime_parent() {
    std::error_code ec;
    // An unset or empty variable, or one that names no folder, leads to the fallback below.
    if (const char* run = std::getenv("XDG_RUNTIME_DIR"); run && *run && fs::is_directory(run, ec)) return run;
    fs::path folder = paths::data_dir() / "run";
    // Errors are ignored here; a folder that could not be made shows up when mkdtemp fails in it.
    fs::create_directories(folder, ec);
    // Replaces the mode of a folder that already existed, too, so that one left wider is narrowed
    // to 0700.
    fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace, ec);
    return folder;
}

std::unique_ptr<TurnServerProcess> TurnServerProcess::start(const TurnServerPlan& plan) {
    const auto program = program_on_path("turnserver");
    if (!program) creation_failed(kNoTurnserver);

    fs::path parent;
    try {
        parent = turn_runtime_parent();
    } catch (const std::exception& e) {
        creation_failed(e.what());
    }
    std::string pattern = (parent / "qu3nzo-turn-XXXXXX").string();
    // mkdtemp replaces the X's in place and creates the folder with mode 0700, so `pattern` must
    // be writable and holds the real name afterwards.
    if (!::mkdtemp(pattern.data())) creation_failed(fmt::format("{} : {}", pattern, turn_errno_text(errno)));
    const fs::path folder = pattern;
    // Until the relay answers, a failure takes its folder (and the key in
    // it) away.
    struct FolderGuard {
        fs::path folder;
        bool keep = false;
        ~FolderGuard() {
            std::error_code ec;
            if (!keep) fs::remove_all(folder, ec);
        }
    } guard{folder};

    write_user_database(folder / "turndb", plan);
    ChildProcess child;
    try {
        child = spawn_process(turnserver_argv(*program, folder, plan), false);
    } catch (const std::system_error& e) {
        creation_failed(e.what());
    }
    // The object owns the child from here on. Declared after `guard`, it is destroyed first, so
    // the child is dead before the guard clears the folder. The constructor is private, out of
    // reach of std::make_unique.
    std::unique_ptr<TurnServerProcess> server(new TurnServerProcess(folder, child));

    const auto deadline = std::chrono::steady_clock::now() + kTurnReadyTimeout;
    std::optional<std::string> ended;
    // The exit is checked before each probe, so a child that dies early, say on a bad option, ends
    // the wait well before the 2 s are over.
    while (!(ended = server->ended())) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        // Each probe lasts 200 ms at most, or what is left of the deadline, so that the exit check
        // comes round regularly.
        if (stun_binding_answered(plan.probe_ip, plan.port, std::min(left, kStunRetry * 2))) {
            // From now on the folder belongs to the returned object, whose destructor removes it.
            guard.keep = true;
            return server;
        }
    }
    // The log must be read before the reset below, which deletes the folder it is in. The logged
    // line goes first as the most precise reason, then the exit text, then the missing answer.
    const auto logged = last_log_line(folder / "turnserver.log");
    const std::string reason = logged ? *logged : ended ? *ended : std::string(kNoStunAnswer);
    server.reset();
    creation_failed(reason);
}

TurnServerProcess::TurnServerProcess(fs::path folder, ChildProcess child) : folder_(std::move(folder)), child_(child) {}

TurnServerProcess::~TurnServerProcess() {
    // The child goes first: while it runs it could still write its log or database into the folder
    // being removed.
    stop();
    std::error_code ec;
    fs::remove_all(folder_, ec);
}

std::optional<std::string> TurnServerProcess::ended() {
    // The pid test matters, as waitpid would take -1 to mean any child of this process. After
    // stop() this answers nothing, since that end was not the child's own.
    if (exit_text_ || child_.pid <= 0) return exit_text_;
    int status = 0;
    const pid_t r = ::waitpid(child_.pid, &status, WNOHANG);
    // With WNOHANG, waitpid returns 0 while the child still runs.
    if (r != child_.pid) return std::nullopt;
    // Once reaped, the number may be given to an unrelated process, so it is forgotten at once.
    child_.pid = -1;
    exit_text_ = turnserver_exit_text(status);
    return exit_text_;
}

std::optional<std::string> TurnServerProcess::stop() {
    // Makes a second call harmless, and keeps kill from a pid of 0 or -1, which would signal a
    // whole group or every process within reach.
    if (child_.pid <= 0) return std::nullopt;
    ::kill(child_.pid, SIGKILL);
    // SIGKILL cannot be caught or ignored, so the wait needs no timeout. A child that had already
    // ended unreaped is collected here as well.
    int status = 0;
    pid_t r;
    do {
        r = ::waitpid(child_.pid, &status, 0);
    } while (r < 0 && errno == EINTR);
    // Saved before anything else can change errno; it has a meaning only when the wait failed.
    const int error = errno;
    child_.pid = -1;
    if (r < 0) return turn_errno_text(error);
    return std::nullopt;
}

}  // namespace qzn
