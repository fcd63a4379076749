#pragma once
// What the picture-upload tests share: local image files "picked" by the
// user (written into a throwaway folder and allowed in the back end's file
// scope), small pictures of known size and colour in the formats the uploads
// read, and a loopback media host whose published folders they inspect.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/startup.hpp"
#include "core/network_settings.hpp"
#include "platform/file_scope.hpp"
#include "platform/image_codec.hpp"
#include "support/sftp_server.hpp"

namespace qzn::test {

class PickedFiles {
public:
    PickedFiles() {
        std::string pattern = (std::filesystem::temp_directory_path() / "qzn-picked.XXXXXX").string();
        if (::mkdtemp(pattern.data())) dir_ = pattern;
    }
    ~PickedFiles() {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    PickedFiles(const PickedFiles&) = delete;
    PickedFiles& operator=(const PickedFiles&) = delete;

    // Writes `bytes` as `name` and, unless `allow` is false, lets the back
    // end read it as a file the user picked.
    std::string pick(FileScope& scope, const std::string& name, const std::string& bytes, bool allow = true) const {
        const auto path = dir_ / name;
        std::ofstream(path, std::ios::binary) << bytes;
        if (allow) scope.allow_file(path);
        return path.string();
    }
    const std::filesystem::path& dir() const { return dir_; }

private:
    std::filesystem::path dir_;
};

// A width x height picture: the left half red, the right half blue, opaque
// unless `alpha` is given.
inline Image two_halves(int width, int height, std::uint8_t alpha = 255) {
    Image image{width, height, 4, std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height * 4)};
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            auto* p = &image.pixels[(static_cast<std::size_t>(y) * width + x) * 4];
            const bool left = x < width / 2;
            p[0] = left ? 255 : 0;
            p[1] = 0;
            p[2] = left ? 0 : 255;
            p[3] = alpha;
        }
    }
    return image;
}

inline std::string as_text(const std::vector<std::uint8_t>& bytes) {
    return std::string(bytes.begin(), bytes.end());
}
inline std::string png_file(int width, int height) {
    return as_text(encode_png(two_halves(width, height)));
}
inline std::string jpeg_file(int width, int height) {
    return as_text(encode_jpeg(to_rgb(two_halves(width, height)), 90));
}
// A GIF signature followed by `size` - 6 filler bytes: the uploads keep GIFs
// as sent, so their content is never decoded.
inline std::string gif_file(std::size_t size = 64) {
    return "GIF89a" + std::string(size > 6 ? size - 6 : 0, 'g');
}
// An AVIF file's box header followed by filler.
inline std::string avif_file() {
    return std::string(
               "\0\0\0\x1c"
               "ftypavif",
               12) +
           std::string(52, 'a');
}

// The decoded picture of stored bytes.
inline Image decoded(const std::string& bytes) {
    return decode_image(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
}

// A loopback media host for one back end, with the user's picked files.
class MediaHostFiles {
public:
    explicit MediaHostFiles(Backend& backend) : backend_(backend) { use(std::make_unique<SftpTestServer>()); }

    // Points the back end at `server` (the test account stored for it).
    void use(std::unique_ptr<SftpTestServer> server) {
        server_ = std::move(server);
        SftpTestServer::store_account();
        settings() = server_->settings();
    }
    SftpTestServer& server() { return *server_; }
    NetworkSettings& settings() { return *backend_.runtime.states.find<NetworkSettings>(); }

    std::string pick(const std::string& name, const std::string& bytes, bool allow = true) {
        return files_.pick(*backend_.runtime.states.find<FileScope>(), name, bytes, allow);
    }
    const std::filesystem::path& picked_dir() const { return files_.dir(); }

    // A folder of the web root ("avatar") and the names it holds (none when
    // it is missing).
    std::filesystem::path folder(const std::string& kind) const { return server_->published(kind); }
    std::set<std::string> names(const std::string& kind) const {
        std::set<std::string> out;
        if (!std::filesystem::exists(folder(kind))) return out;
        for (const auto& e : std::filesystem::directory_iterator(folder(kind))) {
            out.insert(e.path().filename().string());
        }
        return out;
    }
    // Puts a file there as if an earlier upload had.
    void plant(const std::string& kind, const std::string& name, const std::string& bytes = "old") const {
        std::filesystem::create_directories(folder(kind));
        std::ofstream(folder(kind) / name, std::ios::binary) << bytes;
    }
    // The stored bytes a public address (version suffix and all) names.
    std::string stored(const std::string& url) const {
        const std::string base = std::string(SftpTestServer::kPublicBase) + "/";
        if (url.rfind(base, 0) != 0) return {};
        const auto relative = url.substr(base.size(), url.find('?') - base.size());
        std::ifstream in(server_->published(relative), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

private:
    Backend& backend_;
    std::unique_ptr<SftpTestServer> server_;
    PickedFiles files_;
};

}  // namespace qzn::test
