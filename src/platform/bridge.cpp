#include "platform/bridge.hpp"

#include <openssl/crypto.h>

#include <boost/asio/dispatch.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <deque>
#include <set>
#include <thread>

#include "core/random.hpp"
#include "platform/assets.hpp"
#include "platform/file_scope.hpp"

namespace qzn {

namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
namespace net = boost::asio;
using tcp = net::ip::tcp;

namespace {

bool same_secret(std::string_view given, const std::string& secret) {
    return given.size() == secret.size() && CRYPTO_memcmp(given.data(), secret.data(), secret.size()) == 0;
}

std::string query_param(std::string_view target, std::string_view name) {
    const auto q = target.find('?');
    if (q == std::string_view::npos) return {};
    std::string_view query = target.substr(q + 1);
    while (!query.empty()) {
        const auto amp = query.find('&');
        std::string_view pair = query.substr(0, amp);
        const auto eq = pair.find('=');
        if (pair.substr(0, eq) == name && eq != std::string_view::npos) return std::string(pair.substr(eq + 1));
        if (amp == std::string_view::npos) break;
        query = query.substr(amp + 1);
    }
    return {};
}

std::string percent_decode(std::string_view in) {
    std::string out;
    for (std::size_t i = 0; i < in.size(); ++i) {
        if (in[i] == '%' && i + 2 < in.size() && std::isxdigit(static_cast<unsigned char>(in[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(in[i + 2]))) {
            out += static_cast<char>(std::stoi(std::string(in.substr(i + 1, 2)), nullptr, 16));
            i += 2;
        } else {
            out += in[i];
        }
    }
    return out.find('\0') == std::string::npos ? out : std::string();
}

std::string_view local_content_type(const std::string& file) {
    static constexpr std::pair<std::string_view, std::string_view> kTypes[] = {
        {".png", "image/png"},   {".jpg", "image/jpeg"}, {".jpeg", "image/jpeg"}, {".gif", "image/gif"},
        {".webp", "image/webp"}, {".mp4", "video/mp4"},  {".webm", "video/webm"}, {".mp3", "audio/mpeg"},
        {".ogg", "audio/ogg"},   {".wav", "audio/wav"},  {".m4a", "audio/mp4"},   {".txt", "text/plain"},
    };
    std::string ext = std::filesystem::path(file).extension().string();
    for (auto& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const auto& [e, type] : kTypes) {
        if (e == ext) return type;
    }
    return "application/octet-stream";
}

// The calling window's label; a page that names none is the main window's.
std::string window_label(std::string given) {
    return given.empty() ? std::string("main") : given;
}

std::string json_error(std::string_view text) {
    return json{{"ok", false}, {"error", text}}.dump();
}

}  // namespace

struct Bridge::Impl : std::enable_shared_from_this<Bridge::Impl> {
    Impl(Backend& b, BridgeOptions o) : backend(b), options(std::move(o)), acceptor(io) {
        if (options.secret.empty()) options.secret = hex_encode(secure_random_bytes(32));
    }

    Backend& backend;
    BridgeOptions options;
    net::io_context io{1};
    tcp::acceptor acceptor;
    std::thread thread;
    std::uint16_t bound_port = 0;
    int listener_id = 0;

    class WsSession;
    std::mutex sessions_mutex;
    std::set<std::shared_ptr<WsSession>> sessions;

    // Requests must name our own address, so a page on another origin that
    // resolves a name to 127.0.0.1 cannot reach us.
    bool host_ok(std::string_view host) const {
        const std::string port = std::to_string(bound_port);
        return host == "127.0.0.1:" + port || host == "localhost:" + port;
    }
    bool origin_ok(std::string_view origin) const {
        if (origin.empty()) return true;  // not a browser page
        const std::string port = std::to_string(bound_port);
        return origin == "http://127.0.0.1:" + port || origin == "http://localhost:" + port;
    }

    void broadcast(std::string text);

    class WsSession : public std::enable_shared_from_this<WsSession> {
    public:
        WsSession(std::shared_ptr<Impl> bridge, tcp::socket socket, std::string window)
            : bridge_(std::move(bridge)), ws_(std::move(socket)), window_(std::move(window)) {}

        void run(http::request<http::string_body> request) {
            ws_.read_message_max(bridge_->options.max_body_bytes);
            ws_.set_option(websocket::stream_base::timeout::suggested(beast::role_type::server));
            ws_.async_accept(request, [self = shared_from_this()](beast::error_code ec) {
                if (ec) return;
                {
                    std::lock_guard lock(self->bridge_->sessions_mutex);
                    self->bridge_->sessions.insert(self);
                }
                self->read();
            });
        }

        void send(std::string text) {
            net::post(ws_.get_executor(), [self = shared_from_this(), text = std::move(text)]() mutable {
                self->queue_.push_back(std::move(text));
                if (self->queue_.size() == 1) self->write_next();
            });
        }

    private:
        void read() {
            ws_.async_read(buffer_, [self = shared_from_this()](beast::error_code ec, std::size_t) {
                if (ec) {
                    self->close();
                    return;
                }
                std::string text = beast::buffers_to_string(self->buffer_.data());
                self->buffer_.consume(self->buffer_.size());
                self->handle(text);
                self->read();
            });
        }

        void handle(const std::string& text) {
            json message = json::parse(text, nullptr, false);
            if (!message.is_object() || !message.contains("id") || !message["cmd"].is_string()) {
                send(json{{"ok", false}, {"error", "Message invalide"}}.dump());
                return;
            }
            json id = message["id"];
            std::string name = message["cmd"].get<std::string>();
            json args = message.contains("args") ? message["args"] : json(nullptr);
            auto self = shared_from_this();
            CommandCall call{name, Payload::from_json(std::move(args)), [self, id](Reply reply) {
                                 std::string out = "{\"id\":" + id.dump() + ",\"ok\":" + (reply.ok ? "true" : "false") +
                                                   (reply.ok ? ",\"value\":" : ",\"error\":") + reply.body + "}";
                                 self->send(std::move(out));
                             }};
            if (bridge_->backend.plugins.invoke(window_, call)) return;
            if (!bridge_->backend.dispatcher.invoke_handler(std::move(call))) {
                send(json{
                    {"id", id}, {"ok", false}, {"error", fmt::format("command {} not found", name)}, {"notFound", true}}
                         .dump());
            }
        }

        void write_next() {
            ws_.text(true);
            ws_.async_write(net::buffer(queue_.front()),
                            [self = shared_from_this()](beast::error_code ec, std::size_t) {
                                if (ec) {
                                    self->close();
                                    return;
                                }
                                self->queue_.pop_front();
                                if (!self->queue_.empty()) self->write_next();
                            });
        }

        void close() {
            std::lock_guard lock(bridge_->sessions_mutex);
            bridge_->sessions.erase(shared_from_this());
        }

        std::shared_ptr<Impl> bridge_;
        websocket::stream<beast::tcp_stream> ws_;
        // The label of the window whose page opened this socket; the
        // framework-layer permissions depend on it.
        std::string window_;
        beast::flat_buffer buffer_;
        std::deque<std::string> queue_;
    };

    class HttpSession : public std::enable_shared_from_this<HttpSession> {
    public:
        HttpSession(std::shared_ptr<Impl> bridge, tcp::socket socket)
            : bridge_(std::move(bridge)), stream_(std::move(socket)) {}

        void run() { read(); }

    private:
        void read() {
            parser_.emplace();
            parser_->body_limit(bridge_->options.max_body_bytes);
            parser_->header_limit(16 * 1024);
            stream_.expires_after(std::chrono::seconds(60));
            http::async_read(stream_, buffer_, *parser_,
                             [self = shared_from_this()](beast::error_code ec, std::size_t) {
                                 if (ec == http::error::body_limit) {
                                     self->respond(http::status::payload_too_large, "application/json",
                                                   json_error("Requête trop volumineuse"), false);
                                     return;
                                 }
                                 if (ec == http::error::header_limit) {
                                     self->respond(http::status::request_header_fields_too_large, "application/json",
                                                   json_error("En-têtes trop volumineux"), false);
                                     return;
                                 }
                                 if (ec == http::error::end_of_stream || ec == beast::error::timeout) {
                                     self->stream_.socket().shutdown(tcp::socket::shutdown_send, ec);
                                     return;
                                 }
                                 if (ec) {
                                     self->respond(http::status::bad_request, "application/json",
                                                   json_error("Requête invalide"), false);
                                     return;
                                 }
                                 self->handle(self->parser_->release());
                             });
        }

        void handle(http::request<http::string_body> req) {
            keep_alive_ = req.keep_alive();
            const std::string target(req.target());
            const std::string host(req[http::field::host]);
            const std::string origin(req[http::field::origin]);
            if (!bridge_->host_ok(host)) {
                respond(http::status::forbidden, "application/json", json_error("Hôte refusé"), false);
                return;
            }
            if (!bridge_->origin_ok(origin)) {
                respond(http::status::forbidden, "application/json", json_error("Origine refusée"), false);
                return;
            }
            const std::string_view path = std::string_view(target).substr(0, target.find('?'));
            if (path == "/events") {
                if (!websocket::is_upgrade(req)) {
                    respond(http::status::bad_request, "application/json", json_error("WebSocket attendu"), false);
                    return;
                }
                if (!same_secret(query_param(target, "key"), bridge_->options.secret)) {
                    respond(http::status::unauthorized, "application/json", json_error("Clé de lancement invalide"),
                            false);
                    return;
                }
                std::make_shared<WsSession>(bridge_, stream_.release_socket(),
                                            window_label(query_param(target, "window")))
                    ->run(std::move(req));
                return;
            }
            if (path.rfind("/invoke/", 0) == 0) {
                invoke(std::string(path.substr(8)), req);
                return;
            }
            if (req.method() != http::verb::get && req.method() != http::verb::head) {
                respond(http::status::method_not_allowed, "application/json", json_error("Méthode non autorisée"),
                        keep_alive_);
                return;
            }
            if (path.rfind("/asset/", 0) == 0) {
                serve_local_file(path.substr(6), target, req.method() == http::verb::head);
                return;
            }
            serve_file(target, req.method() == http::verb::head);
        }

        // A local file shown by the page (a picture or a video the user
        // picked, a snap): only within the page's file scope.
        void serve_local_file(std::string_view encoded, const std::string& target, bool head_only) {
            if (!same_secret(query_param(target, "key"), bridge_->options.secret)) {
                respond(http::status::unauthorized, "application/json", json_error("Clé de lancement invalide"),
                        keep_alive_);
                return;
            }
            const std::string file = percent_decode(encoded);
            auto scope = bridge_->backend.runtime.states.find<FileScope>();
            if (file.empty() || !scope || !scope->permits(file)) {
                respond(http::status::forbidden, "text/plain", "forbidden path", keep_alive_);
                return;
            }
            beast::error_code ec;
            http::file_body::value_type body;
            body.open(file.c_str(), beast::file_mode::scan, ec);
            if (ec) {
                respond(http::status::not_found, "text/plain", "asset not found", keep_alive_);
                return;
            }
            auto res = std::make_shared<http::response<http::file_body>>(http::status::ok, 11);
            res->set(http::field::content_type, local_content_type(file));
            res->set(http::field::cache_control, "no-store");
            res->set("X-Content-Type-Options", "nosniff");
            const auto size = body.size();
            if (!head_only) res->body() = std::move(body);
            res->content_length(size);
            res->keep_alive(keep_alive_);
            http::async_write(stream_, *res, [self = shared_from_this(), res](beast::error_code ec, std::size_t) {
                if (ec) return;
                if (!res->keep_alive()) {
                    self->stream_.socket().shutdown(tcp::socket::shutdown_send, ec);
                    return;
                }
                self->read();
            });
        }

        void invoke(std::string name, http::request<http::string_body>& req) {
            if (req.method() != http::verb::post) {
                respond(http::status::method_not_allowed, "application/json", json_error("Méthode non autorisée"),
                        keep_alive_);
                return;
            }
            if (!same_secret(req["X-Qzn-Key"], bridge_->options.secret)) {
                respond(http::status::unauthorized, "application/json", json_error("Clé de lancement invalide"),
                        keep_alive_);
                return;
            }
            Payload payload;
            const std::string_view type = req[http::field::content_type];
            if (type.rfind("application/octet-stream", 0) == 0) {
                payload = Payload::from_bytes(Bytes(req.body().begin(), req.body().end()));
            } else if (req.body().empty()) {
                payload = Payload::from_json(nullptr);
            } else {
                json parsed = json::parse(req.body(), nullptr, false);
                if (parsed.is_discarded()) {
                    respond(http::status::bad_request, "application/json", json_error("Arguments JSON invalides"),
                            keep_alive_);
                    return;
                }
                payload = Payload::from_json(std::move(parsed));
            }
            auto self = shared_from_this();
            CommandCall call{name, std::move(payload), [self](Reply reply) {
                                 std::string body = std::string("{\"ok\":") + (reply.ok ? "true" : "false") +
                                                    (reply.ok ? ",\"value\":" : ",\"error\":") + reply.body + "}";
                                 net::dispatch(self->stream_.get_executor(), [self, body = std::move(body)]() mutable {
                                     self->respond(http::status::ok, "application/json", std::move(body),
                                                   self->keep_alive_);
                                 });
                             }};
            if (bridge_->backend.plugins.invoke(window_label(std::string(req["X-Qzn-Window"])), call)) return;
            if (!bridge_->backend.dispatcher.invoke_handler(std::move(call))) {
                respond(http::status::not_found, "application/json",
                        json{{"ok", false}, {"error", fmt::format("command {} not found", name)}, {"notFound", true}}
                            .dump(),
                        keep_alive_);
            }
        }

        void serve_file(const std::string& target, bool head_only) {
            auto found = assets::serve(target);
            if (!found) {
                respond(http::status::not_found, "text/plain", "asset not found", keep_alive_);
                return;
            }
            auto res = std::make_shared<http::response<http::string_body>>(http::status::ok, 11);
            res->set(http::field::content_type, found->content_type);
            res->set(http::field::cache_control, found->content_type == "text/html" ? "no-cache" : "max-age=3600");
            res->set("X-Content-Type-Options", "nosniff");
            if (!found->policy.empty()) res->set("Content-Security-Policy", found->policy);
            if (head_only) {
                res->content_length(found->body.size());
            } else {
                res->body() = std::move(found->body);
                res->prepare_payload();
            }
            res->keep_alive(keep_alive_);
            write(res);
        }

        void respond(http::status status, std::string_view type, std::string body, bool keep_alive) {
            auto res = std::make_shared<http::response<http::string_body>>(status, 11);
            res->set(http::field::content_type, type);
            res->set(http::field::cache_control, "no-store");
            res->body() = std::move(body);
            res->prepare_payload();
            res->keep_alive(keep_alive);
            write(res);
        }

        void write(std::shared_ptr<http::response<http::string_body>> res) {
            http::async_write(stream_, *res, [self = shared_from_this(), res](beast::error_code ec, std::size_t) {
                if (ec) return;
                if (!res->keep_alive()) {
                    self->stream_.socket().shutdown(tcp::socket::shutdown_send, ec);
                    return;
                }
                self->read();
            });
        }

        std::shared_ptr<Impl> bridge_;
        beast::tcp_stream stream_;
        beast::flat_buffer buffer_;
        std::optional<http::request_parser<http::string_body>> parser_;
        bool keep_alive_ = true;
    };

    void accept() {
        acceptor.async_accept(net::make_strand(io),
                              [self = shared_from_this()](beast::error_code ec, tcp::socket socket) {
                                  if (ec == net::error::operation_aborted) return;
                                  if (!ec) std::make_shared<HttpSession>(self, std::move(socket))->run();
                                  self->accept();
                              });
    }
};

void Bridge::Impl::broadcast(std::string text) {
    std::vector<std::shared_ptr<WsSession>> targets;
    {
        std::lock_guard lock(sessions_mutex);
        targets.assign(sessions.begin(), sessions.end());
    }
    for (auto& s : targets) s->send(text);
}

Bridge::Bridge(Backend& backend, BridgeOptions options) : impl_(std::make_shared<Impl>(backend, std::move(options))) {}

Bridge::~Bridge() {
    stop();
}

void Bridge::start() {
    auto& i = *impl_;
    const tcp::endpoint endpoint(net::ip::make_address("127.0.0.1"), i.options.port);
    i.acceptor.open(endpoint.protocol());
    i.acceptor.set_option(net::socket_base::reuse_address(true));
    i.acceptor.bind(endpoint);
    i.acceptor.listen(net::socket_base::max_listen_connections);
    i.bound_port = i.acceptor.local_endpoint().port();
    std::weak_ptr<Impl> weak = impl_;
    i.listener_id = i.backend.runtime.events.listen([weak](std::string_view event, const json& payload) {
        if (auto self = weak.lock()) self->broadcast(json{{"event", event}, {"payload", payload}}.dump());
    });
    i.accept();
    i.thread = std::thread([impl = impl_] { impl->io.run(); });
}

void Bridge::stop() {
    if (!impl_ || !impl_->thread.joinable()) return;
    impl_->backend.runtime.events.unlisten(impl_->listener_id);
    impl_->io.stop();
    impl_->thread.join();
    {
        std::lock_guard lock(impl_->sessions_mutex);
        impl_->sessions.clear();
    }
}

std::uint16_t Bridge::port() const {
    return impl_->bound_port;
}
const std::string& Bridge::secret() const {
    return impl_->options.secret;
}
std::string Bridge::origin() const {
    return fmt::format("http://127.0.0.1:{}", impl_->bound_port);
}
std::string Bridge::url() const {
    return fmt::format("{}/#key={}", origin(), impl_->options.secret);
}

}  // namespace qzn
