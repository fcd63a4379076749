/*
 * Serves scripted HTTP replies on a loopback port, so that tests talk to the AI providers over a
 * real socket. One thread accepts connections and gives each its own worker, which reads a
 * request, records it, runs the current handler and writes the answer before closing. The handler,
 * the recorded requests, the stop flag and the worker list are shared under one mutex, which is
 * not held while a handler runs or a reply is sent. Around the server stand the settings that
 * point at it, reply builders for each dialect, and a holder that deletes its keyring entries at
 * the end.
 */
#include "ai_fake_support.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <functional>

#include <fmt/format.h>

#include "platform/credentials.hpp"

namespace qzn::test {

namespace {

// The cast to unsigned char matters because std::tolower is undefined for negative values. The
// length never changes, so a position found in the result also holds in the original text.
std::string lower(std::string text) {
    for (auto& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

}  // namespace

std::string FakeRequest::header(const std::string& name) const {
    const std::string lowered = lower(head);
    // Searching from the line break ties the name to the start of a header line, so the tail of a
    // longer name does not match.
    const auto at = lowered.find("\r\n" + lower(name) + ":");
    if (at == std::string::npos) return {};
    // Skips the two line break characters, the name and the colon: 17 characters for
    // "content-length".
    auto start = at + name.size() + 3;
    while (start < head.size() && head[start] == ' ') ++start;
    const auto end = head.find("\r\n", start);
    // The last header has no line break after it, because serve() cuts the head before the blank
    // line.
    return head.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

AiFakeProvider::AiFakeProvider() {
    listen_fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int one = 1;
    ::setsockopt(listen_fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    // The port stays 0, so the kernel picks a free one, and getsockname reads it back for url().
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    ::getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    ::listen(listen_fd_, 512);
    // Set before the accepting thread starts, so even the first connection finds a handler.
    handler_ = [](const FakeRequest& r) { return text_reply_for(r, "OK"); };
    acceptor_ = std::thread([this] {
        while (true) {
            const int fd = ::accept(listen_fd_, nullptr, nullptr);
            // The destructor's shutdown of the listening socket makes accept fail, which ends this
            // thread.
            if (fd < 0) break;
            std::lock_guard lock(mutex_);
            if (stopping_) {
                ::close(fd);
                break;
            }
            workers_.emplace_back([this, fd] { serve(fd); });
        }
    });
}

AiFakeProvider::~AiFakeProvider() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    ::shutdown(listen_fd_, SHUT_RDWR);
    ::close(listen_fd_);
    // The accepting thread is the one that adds workers, so it has to end before their list is
    // taken.
    if (acceptor_.joinable()) acceptor_.join();
    std::vector<std::thread> workers;
    {
        std::lock_guard lock(mutex_);
        // The list is moved out and joined without the lock, since a worker still needs the mutex
        // to record its request.
        workers.swap(workers_);
    }
    for (auto& w : workers)
        if (w.joinable()) w.join();
}

void AiFakeProvider::answer(Handler handler) {
    std::lock_guard lock(mutex_);
    handler_ = std::move(handler);
}

void AiFakeProvider::answer(HttpAnswer fixed) {
    answer([fixed](const FakeRequest&) { return fixed; });
}

std::vector<FakeRequest> AiFakeProvider::requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

std::size_t AiFakeProvider::request_count() const {
    std::lock_guard lock(mutex_);
    return requests_.size();
}

FakeRequest AiFakeProvider::last() const {
    std::lock_guard lock(mutex_);
    return requests_.empty() ? FakeRequest{} : requests_.back();
}

void AiFakeProvider::clear() {
    std::lock_guard lock(mutex_);
    requests_.clear();
}

void AiFakeProvider::serve(int fd) {
    std::string data;
    char buffer[8192];
    while (data.find("\r\n\r\n") == std::string::npos) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        data.append(buffer, static_cast<std::size_t>(n));
    }
    FakeRequest request;
    const auto head_end = data.find("\r\n\r\n");
    // A peer that closes before the head is complete gets no reply and leaves no recorded request.
    if (head_end == std::string::npos) {
        ::close(fd);
        return;
    }
    request.head = data.substr(0, head_end);
    // One read can carry the end of the head and the start of the body, so what follows the blank
    // line is kept.
    request.body = data.substr(head_end + 4);
    const auto length_text = request.header("content-length");
    const std::size_t length = length_text.empty() ? 0 : std::stoul(length_text);
    while (request.body.size() < length) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        request.body.append(buffer, static_cast<std::size_t>(n));
    }
    const auto first_space = request.head.find(' ');
    const auto second_space = request.head.find(' ', first_space + 1);
    request.method = request.head.substr(0, first_space);
    // In "GET /api/tags HTTP/1.1" the spaces are at 3 and 13, so the target is the 9 characters
    // from 4.
    request.target = request.head.substr(first_space + 1, second_space - first_space - 1);
    Handler handler;
    {
        std::lock_guard lock(mutex_);
        requests_.push_back(request);
        // The handler is copied to run without the lock, so it may itself call answer() or
        // requests(), and a slow one does not hold up other connections.
        handler = handler_;
    }
    const HttpAnswer answer = handler(request);
    if (answer.delay.count() > 0) std::this_thread::sleep_for(answer.delay);
    std::string head = "HTTP/1.1 " + std::to_string(answer.status) + " X\r\n";
    bool typed = false;
    for (const auto& [name, value] : answer.headers) {
        head += name + ": " + value + "\r\n";
        typed = typed || lower(name) == "content-type";
    }
    if (!typed) head += "Content-Type: application/json\r\n";
    std::size_t total = answer.body.size();
    for (const auto& piece : answer.pieces) total += piece.size();
    // A test can announce a length other than the bytes sent, or none, in which case closing the
    // connection ends the body.
    if (!answer.no_length)
        head += "Content-Length: " + std::to_string(answer.announced_length.value_or(total)) + "\r\n";
    const std::string reply = head + "Connection: close\r\n\r\n" + answer.body;
    ::send(fd, reply.data(), reply.size(), MSG_NOSIGNAL);
    for (const auto& piece : answer.pieces) {
        if (answer.piece_gap.count() > 0) std::this_thread::sleep_for(answer.piece_gap);
        ::send(fd, piece.data(), piece.size(), MSG_NOSIGNAL);
    }
    ::shutdown(fd, SHUT_WR);
    ::close(fd);
}

Settings ai_fake_settings(const std::string& url) {
    auto s = Settings::from_environment();
    for (auto* host : {&s.openai_api_host, &s.mistral_api_host, &s.kimi_api_host, &s.qwen_api_host, &s.venice_api_host,
                       &s.anthropic_api_host, &s.gemini_api_host, &s.stability_api_host, &s.recraft_api_host,
                       &s.kling_api_host, &s.seedance_api_host, &s.ollama_url}) {
        *host = url;
    }
    return s;
}

HttpAnswer openai_text_reply(const std::string& text) {
    return {200, json{{"choices",
                       json::array({json{{"index", 0}, {"message", {{"role", "assistant"}, {"content", text}}}}})}}
                     .dump()};
}

HttpAnswer anthropic_text_reply(const std::string& text) {
    return {200, json{{"content", json::array({json{{"type", "text"}, {"text", text}}})}}.dump()};
}

HttpAnswer gemini_text_reply(const std::string& text) {
    return {200,
            json{{"candidates", json::array({json{{"content", {{"parts", json::array({json{{"text", text}}})}}}}})}}
                .dump()};
}

HttpAnswer ollama_text_reply(const std::string& text) {
    return {200, json{{"message", {{"role", "assistant"}, {"content", text}}}, {"done", true}}.dump()};
}

HttpAnswer text_reply_for(const FakeRequest& request, const std::string& text) {
    const auto path = request.path();
    if (path == "/v1/messages") return anthropic_text_reply(text);
    if (path.find(":generateContent") != std::string::npos) return gemini_text_reply(text);
    if (path == "/api/chat") return ollama_text_reply(text);
    return openai_text_reply(text);
}

// The size must be above 0 or the loop never advances. "abcdefg" cut by 3 gives "abc", "def" and
// "g", and an empty text gives no pieces.
std::vector<std::string> cut_pieces(const std::string& text, std::size_t size) {
    std::vector<std::string> out;
    for (std::size_t at = 0; at < text.size(); at += size) out.push_back(text.substr(at, size));
    return out;
}

StoredAiKeys::StoredAiKeys(std::initializer_list<std::pair<std::string, std::string>> keys) {
    for (const auto& [account, key] : keys) set(account, key);
}

void StoredAiKeys::set(const std::string& account, const std::string& key) {
    platform::set_secret("qu3nzo-ai", account, key);
    accounts_.push_back(account);
}

void StoredAiKeys::remove(const std::string& account) {
    platform::delete_secret("qu3nzo-ai", account);
}

StoredAiKeys::~StoredAiKeys() {
    for (const auto& account : accounts_) {
        // Each deletion has its own try, so an entry that is already gone neither stops the others
        // nor lets an exception leave the destructor.
        try {
            platform::delete_secret("qu3nzo-ai", account);
        } catch (...) {
        }
    }
}

}  // namespace qzn::test
