#include "app/model_download.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "app/speech.hpp"
#include "core/text.hpp"
#include "platform/http_transfer.hpp"
#include "platform/unique_fd.hpp"

namespace qzn {

namespace fs = std::filesystem;

namespace {

json finished_progress(const std::string& model, std::uint64_t downloaded, std::uint64_t total) {
    auto payload = DownloadProgress{model, downloaded, total, true}.to_json();
    payload["percent"] = 100;
    return payload;
}

// The temporary file being filled, and the progress sent for it so far.
class ModelTransfer {
public:
    ModelTransfer(Ctx& ctx, std::string_view event, std::string model, fs::path part)
        : ctx_(ctx), event_(event), model_(std::move(model)), part_(std::move(part)) {}

    void begin(long status, std::optional<std::uint64_t> length) {
        if (status < 200 || status > 299) {
            fail("Modèle '{}' introuvable sur le serveur (HTTP {}).", model_, platform::status_line(status));
        }
        progress_.total = length.value_or(0);
        file_ = std::make_unique<UniqueFd>(::open(part_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
        if (!file_->valid()) fail("Écriture fichier : {}", std::strerror(errno));
    }

    void write(std::string_view piece) {
        while (!piece.empty()) {
            const ssize_t n = ::write(file_->get(), piece.data(), piece.size());
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) fail("Écriture fichier : {}", std::strerror(errno));
            piece.remove_prefix(static_cast<std::size_t>(n));
            progress_.downloaded += static_cast<std::uint64_t>(n);
        }
        const auto percent = progress_.percent();
        if (percent != last_percent_) {
            last_percent_ = percent;
            ctx_.emit(event_, progress_.to_json());
        }
    }

    // Closes the file (a late write error shows here) and puts it in place.
    void finish(const fs::path& target) {
        const int fd = file_->get();
        if (::fsync(fd) != 0 && errno != EINVAL) fail("Écriture fichier : {}", std::strerror(errno));
        file_.reset();
        std::error_code ec;
        fs::rename(part_, target, ec);
        if (ec) fail("Finalisation : {}", ec.message());
        ctx_.emit(event_, finished_progress(model_, progress_.downloaded, progress_.total));
    }

private:
    Ctx& ctx_;
    std::string_view event_;
    std::string model_;
    fs::path part_;
    std::unique_ptr<UniqueFd> file_;
    DownloadProgress progress_{model_};
    std::uint32_t last_percent_ = 0;
};

}  // namespace

std::string model_path_text(const fs::path& path) {
    const auto text = path.string();
    if (is_valid_utf8(text)) return text;
    std::string out;
    for (unsigned char c : text) out += c < 0x80 ? std::string(1, static_cast<char>(c)) : "\xEF\xBF\xBD";
    return out;
}

std::string download_model_file(Ctx& ctx, std::string_view event, const std::string& model, const std::string& url,
                                const fs::path& target, std::chrono::seconds timeout) {
    std::error_code ec;
    if (fs::exists(fs::status(target, ec))) {
        ctx.emit(event, finished_progress(model, 0, 0));
        return model_path_text(target);
    }
    auto part = target;
    part.replace_extension("part");
    ModelTransfer transfer(ctx, event, model, part);
    platform::HttpDownloadHooks hooks{
        [&](long status, std::optional<std::uint64_t> length) { transfer.begin(status, length); },
        [&](std::string_view piece) { transfer.write(piece); },
    };
    try {
        platform::http_download(url, timeout, hooks);
    } catch (const platform::HttpClientError& e) {
        fail(e.what());
    } catch (const platform::HttpBodyError& e) {
        fail("Flux interrompu : {}", e.what());
    } catch (const platform::HttpRequestError& e) {
        fail("Téléchargement impossible : {}", e.what());
    }
    transfer.finish(target);
    return model_path_text(target);
}

}  // namespace qzn
