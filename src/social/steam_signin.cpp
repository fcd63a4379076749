#include "social/steam_signin.hpp"

#include <algorithm>
#include <functional>
#include <memory>
#include <set>
#include <thread>

#include <boost/asio.hpp>

#include "core/account_settings.hpp"
#include "core/binding.hpp"
#include "core/ctx.hpp"
#include "core/db_steps.hpp"
#include "core/late_answer.hpp"
#include "core/guards.hpp"
#include "core/log.hpp"
#include "core/text.hpp"
#include "platform/child_process.hpp"
#include "platform/http_get.hpp"
#include "social/social_links.hpp"

namespace qzn {

namespace {

namespace asio = boost::asio;
using asio::ip::tcp;

constexpr Logger kLog{"steam"};

constexpr std::string_view kUserAgent = "Qu3nzo/1.0";
constexpr std::string_view kOpenidNs = "http://specs.openid.net/auth/2.0";
constexpr std::string_view kIdentifierSelect = "http://specs.openid.net/auth/2.0/identifier_select";
constexpr auto kVerifyTimeout = std::chrono::seconds(10);
constexpr auto kProfileTimeout = std::chrono::seconds(8);
constexpr auto kReadTimeout = std::chrono::seconds(10);
constexpr std::size_t kRequestBytes = 8192;
// Steam's answers are a few hundred bytes; anything far larger is refused.
constexpr std::size_t kMaxVerifyBody = 64 * 1024;
constexpr std::size_t kMaxProfileBody = 512 * 1024;

constexpr std::string_view kInvalidSignature = "Signature Steam invalide — connexion rejetee.";

constexpr std::string_view kConfirmationPage =
    "<!doctype html><html><head><meta charset=\"utf-8\"><title>Qu3nzo</title></head>"
    "<body style=\"margin:0;font-family:sans-serif;background:#12141a;color:#e8e8e8;display:flex;"
    "align-items:center;justify-content:center;min-height:100vh;flex-direction:column\">"
    "<h2>Connexion Steam validee</h2><p>Tu peux fermer cet onglet et revenir a Qu3nzo.</p></body></html>";

constexpr std::string_view kUpsertSteamLink =
    "INSERT INTO user_social_links (user_id, provider, external_id, external_username, avatar_url) "
    "VALUES (?, 'steam', ?, ?, ?) ON DUPLICATE KEY UPDATE external_id = VALUES(external_id), "
    "external_username = VALUES(external_username), avatar_url = VALUES(avatar_url), "
    "linked_at = current_timestamp()";
constexpr std::string_view kCountProfiles = "SELECT COUNT(*) FROM user_profiles WHERE user_id = ?";
constexpr std::string_view kUpdateProfileSteam = "UPDATE user_profiles SET steam_username = ? WHERE user_id = ?";
constexpr std::string_view kInsertProfileSteam = "INSERT INTO user_profiles (user_id, steam_username) VALUES (?, ?)";

std::string http_answer(std::string_view body) {
    return fmt::format(
        "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: {}\r\nConnection: "
        "close\r\n\r\n{}",
        body.size(), body);
}

// The query of a request's first line ("GET /callback?a=b HTTP/1.1"), empty
// when the line has no target or the target no question mark.
std::string request_query(std::string_view request) {
    const auto line = request.substr(0, request.find_first_of("\r\n"));
    const auto words = split_white_space(line);
    if (words.size() < 2) return {};
    const auto mark = words[1].find('?');
    return mark == std::string_view::npos ? std::string() : std::string(words[1].substr(mark + 1));
}

using Clock = std::chrono::steady_clock;

constexpr std::string_view kTimedOut = "Delai depasse : connexion Steam non terminee.";
constexpr std::string_view kReplaced = "tache loopback: remplacee par une nouvelle connexion Steam";
constexpr std::string_view kStopped = "tache loopback: arret du client";

}  // namespace

// One sign-in's wait for the browser's return, run on the waits' event
// loop: stray requests (an icon) get "ok", the first request whose query
// names `openid.mode` gets the confirmation page and ends the wait with its
// query. The deadline is only looked at between connections, so one that
// came in time is served. The listener closes when the wait ends, however.
class BrowserReturnWait : public std::enable_shared_from_this<BrowserReturnWait> {
public:
    // The return's query, or the failure text.
    using Done = std::function<void(std::optional<std::string> query, std::string failure)>;

    BrowserReturnWait(tcp::acceptor acceptor, Clock::time_point deadline, Done done)
        : acceptor_(std::move(acceptor)),
          deadline_(acceptor_.get_executor(), deadline),
          read_limit_(acceptor_.get_executor()),
          done_(std::move(done)) {}

    // Both on the loop.
    void begin() {
        deadline_.async_wait([self = shared_from_this()](const boost::system::error_code& e) {
            if (e) return;
            self->expired_ = true;
            if (!self->serving_) self->finish(std::nullopt, std::string(kTimedOut));
        });
        accept_next();
    }
    void end(std::string_view failure) { finish(std::nullopt, std::string(failure)); }

private:
    void accept_next() {
        auto socket = std::make_shared<tcp::socket>(acceptor_.get_executor());
        acceptor_.async_accept(*socket, [self = shared_from_this(), socket](const boost::system::error_code& e) {
            if (self->finished_) return;
            if (e) return self->finish(std::nullopt, fmt::format("accept loopback: {}", e.message()));
            self->serve(socket);
        });
    }

    void serve(const std::shared_ptr<tcp::socket>& socket) {
        serving_ = true;
        auto request = std::make_shared<std::string>(kRequestBytes, '\0');
        read_limit_.expires_after(kReadTimeout);
        read_limit_.async_wait([socket](const boost::system::error_code& e) {
            boost::system::error_code ignored;
            if (!e) socket->cancel(ignored);
        });
        socket->async_read_some(asio::buffer(*request), [self = shared_from_this(), socket, request](
                                                            const boost::system::error_code& e, std::size_t n) {
            self->read_limit_.cancel();
            // A read error counts as an empty request.
            request->resize(e ? 0 : n);
            self->answer(socket, request_query(*request));
        });
    }

    void answer(const std::shared_ptr<tcp::socket>& socket, std::string query) {
        const bool is_return = query.find("openid.mode") != std::string::npos;
        auto reply = std::make_shared<std::string>(http_answer(is_return ? kConfirmationPage : "ok"));
        asio::async_write(*socket, asio::buffer(*reply),
                          [self = shared_from_this(), socket, reply, is_return, query = std::move(query)](
                              const boost::system::error_code&, std::size_t) mutable {
                              // Errors while answering are ignored.
                              boost::system::error_code ignored;
                              socket->shutdown(tcp::socket::shutdown_both, ignored);
                              socket->close(ignored);
                              self->serving_ = false;
                              if (self->finished_) return;
                              if (is_return) return self->finish(std::move(query), {});
                              if (self->expired_) return self->finish(std::nullopt, std::string(kTimedOut));
                              self->accept_next();
                          });
    }

    void finish(std::optional<std::string> query, std::string failure) {
        if (finished_) return;
        finished_ = true;
        boost::system::error_code ignored;
        deadline_.cancel();
        read_limit_.cancel();
        acceptor_.close(ignored);
        auto done = std::move(done_);
        if (done) done(std::move(query), std::move(failure));
    }

    tcp::acceptor acceptor_;
    asio::steady_timer deadline_;
    asio::steady_timer read_limit_;
    Done done_;
    bool serving_ = false;
    bool expired_ = false;
    bool finished_ = false;
};

namespace {

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string form_decode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '+') {
            out.push_back(' ');
        } else if (text[i] == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 &&
                   hex_value(text[i + 2]) >= 0) {
            out.push_back(static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2])));
            i += 2;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

using Pairs = std::vector<std::pair<std::string, std::string>>;

const std::string* first_value(const Pairs& pairs, std::string_view name) {
    for (const auto& [key, value] : pairs)
        if (key == name) return &value;
    return nullptr;
}

Pairs check_authentication_params(Pairs pairs) {
    for (auto& [key, value] : pairs)
        if (key == "openid.mode") value = "check_authentication";
    return pairs;
}

std::string form_encode(const Pairs& pairs) {
    std::string out;
    for (const auto& [key, value] : pairs) {
        if (!out.empty()) out.push_back('&');
        out += platform::url_encode(key);
        out.push_back('=');
        out += platform::url_encode(value);
    }
    return out;
}

std::string ascii_digits(std::string_view text) {
    std::string out;
    std::copy_if(text.begin(), text.end(), std::back_inserter(out), [](char c) { return c >= '0' && c <= '9'; });
    return out;
}

// The browser's answer must be about this sign-in and signed over what we
// rely on: Steam's endpoint, our own return address, the identity fields, a
// signature list that covers them, and no `openid.*` key given twice (a
// second value could differ from the one Steam verified).
void require_bound_answer(const Pairs& pairs, std::string_view endpoint, std::string_view return_to) {
    std::set<std::string_view> seen;
    for (const auto& [key, value] : pairs)
        if (key.starts_with("openid.") && !seen.insert(key).second) fail(std::string(kInvalidSignature));
    const auto* op_endpoint = first_value(pairs, "openid.op_endpoint");
    const auto* returned_to = first_value(pairs, "openid.return_to");
    const auto* identity = first_value(pairs, "openid.identity");
    const auto* claimed = first_value(pairs, "openid.claimed_id");
    const auto* signed_list = first_value(pairs, "openid.signed");
    if (!op_endpoint || *op_endpoint != endpoint || !returned_to || *returned_to != return_to || !identity ||
        *identity != *claimed || !signed_list)
        fail(std::string(kInvalidSignature));
    std::set<std::string> covered;
    std::string_view rest = *signed_list;
    while (!rest.empty()) {
        const auto comma = rest.find(',');
        covered.emplace(rest.substr(0, comma));
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
    }
    for (const auto field : {"claimed_id", "identity", "op_endpoint", "return_to"})
        if (!covered.contains(field)) fail(std::string(kInvalidSignature));
}

// The SteamID64 of a verified claimed identifier: 17 digits after its last
// slash, and the whole identifier Steam's own form for them.
std::string steam_id_of(std::string_view claimed, std::string_view community) {
    const auto slash = claimed.rfind('/');
    const auto tail = slash == std::string_view::npos ? claimed : claimed.substr(slash + 1);
    const auto digits = ascii_digits(tail);
    if (digits.size() != 17) fail("SteamID64 introuvable dans la reponse.");
    if (claimed != fmt::format("{}/openid/id/{}", community, digits)) fail(std::string(kInvalidSignature));
    return digits;
}

struct SteamProfile {
    std::optional<std::string> name;
    std::optional<std::string> avatar;
};

SteamProfile read_steam_profile(std::string_view community, std::string_view steam_id) {
    SteamProfile profile;
    best_effort(kLog, "profil Steam", [&] {
        const auto reply = platform::http_get_bounded(fmt::format("{}/profiles/{}/?xml=1", community, steam_id),
                                                      kProfileTimeout, kUserAgent, kMaxProfileBody);
        profile.name = xml_tag_text(reply.body, "steamID");
        profile.avatar = xml_tag_text(reply.body, "avatarFull");
    });
    return profile;
}

void open_in_browser(const AccountSettings& settings, const std::string& address) {
    try {
        launch_detached({settings.browser_command, address});
    } catch (const std::exception& e) {
        fail("ouverture navigateur: {}", e.what());
    }
}

void store_steam_link(Ctx& ctx, std::int32_t uid, const std::string& steam_id, const SteamProfile& profile) {
    ctx.require_db();
    ensure_social_links_table(ctx);
    // The link and the profile's Steam id are written together.
    db_transaction_step("enregistrement lien Steam", [&] {
        auto tx = ctx.db().begin();
        tx->exec(kUpsertSteamLink, uid, steam_id, profile.name, profile.avatar);
        const auto profiles = db_step("maj profil Steam", [&] { return tx->query_one(kCountProfiles, uid)->i64(0); });
        if (profiles > 0) {
            db_step("maj profil Steam", [&] { return tx->exec(kUpdateProfileSteam, steam_id, uid); });
        } else {
            db_step("insert profil Steam", [&] { return tx->exec(kInsertProfileSteam, uid, steam_id); });
        }
        tx.commit();
    });
}

// What the browser's return needs from the call that opened the sign-in.
struct SigninCall {
    std::int32_t uid = 0;
    std::string community;
    std::string endpoint;
    std::string return_to;
};

// The rest of a sign-in once the browser came back: verify the answer with
// Steam, read the profile, store the link.
SocialLink finish_steam_link(Ctx& ctx, const SigninCall& call, const std::string& query) {
    const auto pairs = decode_form_query(query);
    const auto* claimed = first_value(pairs, "openid.claimed_id");
    if (!claimed) fail("Reponse Steam invalide (claimed_id absent).");
    require_bound_answer(pairs, call.endpoint, call.return_to);

    platform::HttpReply verdict;
    try {
        verdict = platform::http_post_form(call.endpoint, form_encode(check_authentication_params(pairs)),
                                           kVerifyTimeout, kUserAgent, kMaxVerifyBody);
    } catch (const platform::HttpClientError& e) {
        fail("client HTTP: {}", e.what());
    } catch (const platform::HttpRequestError& e) {
        fail("verif Steam echouee: {}", e.what());
    }
    if (verdict.body.find("is_valid:true") == std::string::npos) fail(std::string(kInvalidSignature));
    const auto steam_id = steam_id_of(*claimed, call.community);
    const auto profile = read_steam_profile(call.community, steam_id);
    store_steam_link(ctx, call.uid, steam_id, profile);
    return SocialLink{"steam", steam_id, profile.name, profile.avatar, std::nullopt};
}

// The caller's session, refused as "Session expiree, reconnecte-toi".
std::int32_t steam_session(Ctx& ctx, const SessionToken& token) {
    const auto uid = session_user(ctx, token);
    if (!uid) fail("Session expiree, reconnecte-toi");
    return *uid;
}

struct SteamLoginArgs {};
constexpr std::string_view record_name(const SteamLoginArgs*) {
    return "SteamLoginArgs";
}
template <typename V, typename R>
requires same_record<R, SteamLoginArgs>
void visit(V&, R&) {}
constexpr SessionCheck session_check(const SteamLoginArgs*) {
    return &steam_session;
}

// The browser's return can take minutes: the call hands its answer to the
// waits' event loop and frees its worker at once; the rest runs on a worker
// again once the browser came back.
AnswersLater<SocialLink> steam_openid_login(Ctx& ctx, const Caller& me, const SteamLoginArgs&) {
    const auto& settings = ctx.state<AccountSettings>();
    auto& waits = ctx.state<SteamSigninWaits>();
    SigninCall call{
        me.user_id, settings.steam_community_url, fmt::format("{}/openid/login", settings.steam_community_url), {}};

    tcp::acceptor acceptor(waits.loop());
    boost::system::error_code error;
    acceptor.open(tcp::v4(), error);
    if (!error) acceptor.bind(tcp::endpoint(asio::ip::address_v4::loopback(), 0), error);
    if (!error) acceptor.listen(asio::socket_base::max_listen_connections, error);
    if (error) fail("bind loopback: {}", error.message());
    const auto local = acceptor.local_endpoint(error);
    if (error) fail("addr loopback: {}", error.message());
    const auto realm = fmt::format("http://127.0.0.1:{}", local.port());
    call.return_to = realm + "/callback";
    const auto signin = fmt::format(
        "{}?openid.ns={}&openid.mode=checkid_setup&openid.return_to={}&openid.realm={}&openid.identity={}"
        "&openid.claimed_id={}",
        call.endpoint, platform::url_encode(kOpenidNs), call.return_to, realm, platform::url_encode(kIdentifierSelect),
        platform::url_encode(kIdentifierSelect));
    open_in_browser(settings, signin);

    const auto late = ctx.answer_later();
    const auto deadline = Clock::now() + ctx.state<SteamSigninTimings>().wait;
    waits.replace(std::make_shared<BrowserReturnWait>(
        std::move(acceptor), deadline,
        [late, call = std::move(call)](std::optional<std::string> query, std::string failure) {
            if (!query) return late.fail(std::move(failure));
            AnswersLater<SocialLink>::resume(
                late, [call, query = std::move(*query)](Ctx& rest) { return finish_steam_link(rest, call, query); });
        }));
    return {};
}

}  // namespace

std::vector<std::pair<std::string, std::string>> decode_form_query(std::string_view query) {
    Pairs out;
    while (!query.empty()) {
        const auto amp = query.find('&');
        const auto part = query.substr(0, amp);
        if (!part.empty()) {
            const auto eq = part.find('=');
            out.emplace_back(form_decode(part.substr(0, eq)),
                             eq == std::string_view::npos ? std::string() : form_decode(part.substr(eq + 1)));
        }
        if (amp == std::string_view::npos) break;
        query.remove_prefix(amp + 1);
    }
    return out;
}

std::optional<std::string> xml_tag_text(std::string_view document, std::string_view tag) {
    const auto open = fmt::format("<{}>", tag);
    const auto close = fmt::format("</{}>", tag);
    const auto start = document.find(open);
    if (start == std::string_view::npos) return std::nullopt;
    const auto inner_start = start + open.size();
    const auto end = document.find(close, inner_start);
    if (end == std::string_view::npos) return std::nullopt;
    auto text = trim_ws(document.substr(inner_start, end - inner_start));
    constexpr std::string_view kCdataOpen = "<![CDATA[";
    constexpr std::string_view kCdataClose = "]]>";
    if (text.size() >= 12 && text.starts_with(kCdataOpen) && text.ends_with(kCdataClose))
        text = trim_ws(text.substr(kCdataOpen.size(), text.size() - kCdataOpen.size() - kCdataClose.size()));
    if (text.empty()) return std::nullopt;
    return std::string(text);
}

struct SteamSigninWaits::Loop {
    asio::io_context io;
    asio::executor_work_guard<asio::io_context::executor_type> work{io.get_executor()};
    std::thread thread;
    // Touched on the loop only.
    std::shared_ptr<BrowserReturnWait> current;
    bool closed = false;
};

SteamSigninWaits::SteamSigninWaits() : loop_(std::make_unique<Loop>()) {}

SteamSigninWaits::~SteamSigninWaits() {
    shutdown();
}

asio::io_context& SteamSigninWaits::loop() {
    std::lock_guard lock(mutex_);
    // The thread starts with the first sign-in of the run.
    if (!stopped_ && !loop_->thread.joinable()) loop_->thread = std::thread([loop = loop_.get()] { loop->io.run(); });
    return loop_->io;
}

void SteamSigninWaits::replace(std::shared_ptr<BrowserReturnWait> wait) {
    {
        std::lock_guard lock(mutex_);
        if (!stopped_) {
            asio::post(loop_->io, [loop = loop_.get(), wait = std::move(wait)] {
                if (loop->closed) return wait->end(kStopped);
                if (loop->current) loop->current->end(kReplaced);
                loop->current = wait;
                wait->begin();
            });
            return;
        }
    }
    // The loop no longer runs: nothing else touches the wait.
    wait->end(kStopped);
}

void SteamSigninWaits::shutdown() {
    {
        std::lock_guard lock(mutex_);
        if (stopped_) return;
        stopped_ = true;
        if (!loop_->thread.joinable()) return;
    }
    // The waiting call is answered; the loop then runs out of work.
    asio::post(loop_->io, [loop = loop_.get()] {
        loop->closed = true;
        if (loop->current) loop->current->end(kStopped);
        loop->current.reset();
        loop->work.reset();
    });
    loop_->thread.join();
}

void stop_steam_signin_waits(Runtime& runtime) {
    if (auto waits = runtime.states.find<SteamSigninWaits>()) waits->shutdown();
}

const ModuleDescriptor& steam_signin_module() {
    static constexpr CommandBinding kCommands[] = {
        {.name = "steam_openid_login", .fn = bind<steam_openid_login>(), .needs = Needs::Session},
    };
    static constexpr StateBinding kStates[] = {
        {"SteamSigninTimings", [](Runtime& r) { r.states.emplace<SteamSigninTimings>(); }},
        {"SteamSigninWaits", [](Runtime& r) { r.states.emplace<SteamSigninWaits>(); }}};
    static constexpr ModuleDescriptor kModule{"steam_signin", kCommands, {}, {}, kStates};
    return kModule;
}

}  // namespace qzn
