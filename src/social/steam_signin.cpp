#include "social/steam_signin.hpp"

#include <algorithm>
#include <set>

#include <boost/asio.hpp>

#include "core/account_settings.hpp"
#include "core/ctx.hpp"
#include "core/db_steps.hpp"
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

// Waits for the browser's return on the listener: stray requests (an icon)
// get "ok", the first request whose query names `openid.mode` gets the
// confirmation page and ends the wait. The listener closes when this ends.
std::string steam_openid_callback(asio::io_context& io, tcp::acceptor& acceptor, std::chrono::milliseconds wait) {
    const auto deadline = std::chrono::steady_clock::now() + wait;
    while (true) {
        tcp::socket socket(io);
        boost::system::error_code accept_error = asio::error::would_block;
        acceptor.async_accept(socket, [&](const boost::system::error_code& e) { accept_error = e; });
        io.restart();
        io.run_until(deadline);
        if (accept_error == asio::error::would_block) {
            acceptor.cancel();
            io.restart();
            io.run();
            acceptor.close();
            fail("Delai depasse : connexion Steam non terminee.");
        }
        if (accept_error) fail("accept loopback: {}", accept_error.message());

        std::string request(kRequestBytes, '\0');
        std::size_t received = 0;
        bool read_done = false;
        socket.async_read_some(asio::buffer(request), [&](const boost::system::error_code& e, std::size_t n) {
            received = e ? 0 : n;
            read_done = true;
        });
        io.restart();
        io.run_for(kReadTimeout);
        if (!read_done) {
            boost::system::error_code ignored;
            socket.cancel(ignored);
            io.restart();
            io.run();
        }
        request.resize(received);
        const auto query = request_query(request);
        const bool is_return = query.find("openid.mode") != std::string::npos;
        boost::system::error_code ignored;
        asio::write(socket, asio::buffer(http_answer(is_return ? kConfirmationPage : "ok")), ignored);
        socket.shutdown(tcp::socket::shutdown_both, ignored);
        socket.close(ignored);
        if (is_return) {
            acceptor.close(ignored);
            return query;
        }
    }
}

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

json steam_openid_login(Ctx& ctx, const Args& a) {
    const auto token = read_token(a);
    const auto uid = session_user(ctx, token);
    if (!uid) fail("Session expiree, reconnecte-toi");
    const auto& settings = ctx.state<AccountSettings>();
    const auto endpoint = fmt::format("{}/openid/login", settings.steam_community_url);

    asio::io_context io;
    tcp::acceptor acceptor(io);
    boost::system::error_code error;
    acceptor.open(tcp::v4(), error);
    if (!error) acceptor.bind(tcp::endpoint(asio::ip::address_v4::loopback(), 0), error);
    if (!error) acceptor.listen(asio::socket_base::max_listen_connections, error);
    if (error) fail("bind loopback: {}", error.message());
    const auto local = acceptor.local_endpoint(error);
    if (error) fail("addr loopback: {}", error.message());
    const auto realm = fmt::format("http://127.0.0.1:{}", local.port());
    const auto return_to = realm + "/callback";
    const auto signin = fmt::format(
        "{}?openid.ns={}&openid.mode=checkid_setup&openid.return_to={}&openid.realm={}&openid.identity={}"
        "&openid.claimed_id={}",
        endpoint, platform::url_encode(kOpenidNs), return_to, realm, platform::url_encode(kIdentifierSelect),
        platform::url_encode(kIdentifierSelect));
    open_in_browser(settings, signin);

    const auto query = steam_openid_callback(io, acceptor, ctx.state<SteamSigninTimings>().wait);
    const auto pairs = decode_form_query(query);
    const auto* claimed = first_value(pairs, "openid.claimed_id");
    if (!claimed) fail("Reponse Steam invalide (claimed_id absent).");
    require_bound_answer(pairs, endpoint, return_to);

    platform::HttpReply verdict;
    try {
        verdict = platform::http_post_form(endpoint, form_encode(check_authentication_params(pairs)), kVerifyTimeout,
                                           kUserAgent, kMaxVerifyBody);
    } catch (const platform::HttpClientError& e) {
        fail("client HTTP: {}", e.what());
    } catch (const platform::HttpRequestError& e) {
        fail("verif Steam echouee: {}", e.what());
    }
    if (verdict.body.find("is_valid:true") == std::string::npos) fail(std::string(kInvalidSignature));
    const auto steam_id = steam_id_of(*claimed, settings.steam_community_url);
    const auto profile = read_steam_profile(settings.steam_community_url, steam_id);
    store_steam_link(ctx, *uid, steam_id, profile);
    return social_link_json("steam", steam_id, profile.name, profile.avatar, std::nullopt);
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

const ModuleDescriptor& steam_signin_module() {
    static constexpr CommandBinding kCommands[] = {{"steam_openid_login", steam_openid_login}};
    static constexpr StateBinding kStates[] = {
        {"SteamSigninTimings", [](Runtime& r) { r.states.emplace<SteamSigninTimings>(); }}};
    static constexpr ModuleDescriptor kModule{"steam_signin", kCommands, {}, {}, kStates};
    return kModule;
}

}  // namespace qzn
