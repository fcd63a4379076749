// Build tool: compresses every file of the built front end with brotli and
// writes the asset table (an assembly file that includes the compressed files
// and a C++ index with their keys, sizes and the script hashes).
#include <brotli/encode.h>
#include <openssl/evp.h>
#include <openssl/sha.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Always rewritten so the build sees fresh outputs.
void write_file(const fs::path& p, const std::string& content) {
    std::ofstream out(p, std::ios::binary);
    out << content;
}

std::string compress(const std::string& raw) {
    // The variable size works both ways: it enters the encoder as the capacity of out and comes
    // back as the number of bytes written.
    size_t size = BrotliEncoderMaxCompressedSize(raw.size());
    // The bound is 0 when it would not fit in size_t. If this guess proves too small, the encoder
    // fails and the throw below ends the run.
    if (size == 0) size = raw.size() + 1024;
    std::string out(size, '\0');
    // Quality 9 keeps rebuilds quick; the large scripts dominate the time.
    const int quality = raw.size() > (1u << 20) ? 9 : 11;
    if (!BrotliEncoderCompress(quality, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, raw.size(),
                               reinterpret_cast<const uint8_t*>(raw.data()), &size,
                               reinterpret_cast<uint8_t*>(out.data()))) {
        throw std::runtime_error("brotli compression failed");
    }
    // Cuts the unused zero fill, which would otherwise end up in the .br file and the embedded
    // asset.
    out.resize(size);
    return out;
}

// Takes the uncompressed bytes and returns a quoted Content-Security-Policy hash source. The
// 32-byte digest encodes to 44 characters plus a terminating NUL, so b64 has room; n is 44 and
// leaves the NUL out.
std::string script_hash(const std::string& raw) {
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(raw.data()), raw.size(), digest);
    unsigned char b64[64];
    const int n = EVP_EncodeBlock(b64, digest, SHA256_DIGEST_LENGTH);
    return "'sha256-" + std::string(reinterpret_cast<char*>(b64), n) + "'";
}

std::string upper(std::string s) {
    // Without the unsigned char cast, a negative char passed to toupper would be undefined
    // behaviour.
    for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

std::string cpp_string(const std::string& s) {
    std::string out = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: qzn-embed-assets <front-end folder> <output folder>\n";
        return 2;
    }
    const fs::path input = argv[1];
    const fs::path output = argv[2];
    fs::create_directories(output / "br");
    struct Item {
        std::string key;
        fs::path compressed;
        size_t raw_size;
        std::string hash;  // scripts only
    };
    std::vector<Item> items;
    std::vector<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(input)) {
        if (entry.is_regular_file()) files.push_back(entry.path());
    }
    // Directory iteration order is unspecified. Sorting keeps the numbering steady between runs on
    // the same files, and that number names each asset in both outputs.
    std::sort(files.begin(), files.end());
    for (const auto& file : files) {
        // For input dist, the file dist/js/app.js gets the key /js/app.js, with forward slashes on
        // every platform.
        std::string key = "/" + fs::relative(file, input).generic_string();
        const std::string raw = read_file(file);
        std::string name;
        // Flattens the path so that br needs no subfolders: /js/app.js becomes js_app_js.
        for (char c : key.substr(1)) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        const fs::path br = output / "br" / (name + ".br");
        // Equal timestamps count as up to date. The raw file is read even when compression is
        // skipped, because its size and hash are needed below.
        if (!fs::exists(br) || fs::last_write_time(br) < fs::last_write_time(file)) {
            std::ofstream out(br, std::ios::binary);
            out << compress(raw);
        }
        // An empty hash marks an item as not a script, and the script list below relies on that.
        const bool script = file.extension() == ".js" || file.extension() == ".mjs";
        items.push_back({key, br, raw.size(), script ? script_hash(raw) : std::string()});
    }

    std::ostringstream s;
    s << "/* Generated: the compressed front-end files. */\n";
    s << "    .section .rodata\n";
    for (size_t i = 0; i < items.size(); ++i) {
        s << "    .balign 16\n    .global qzn_asset_" << i << "\nqzn_asset_" << i << ":\n";
        // The path is absolute so that the assembler finds the file whatever its working
        // directory.
        s << "    .incbin \"" << fs::absolute(items[i].compressed).generic_string() << "\"\n";
        s << "    .global qzn_asset_" << i << "_end\nqzn_asset_" << i << "_end:\n";
    }
    // Tells the GNU linker that this object needs no executable stack.
    s << "    .section .note.GNU-stack,\"\",@progbits\n";
    write_file(output / "assets_data.S", s.str());

    std::ostringstream c;
    c << "// Generated: index of the embedded front-end files.\n";
    c << "#include \"platform/asset_table.hpp\"\n\n";
    c << "extern \"C\" {\n";
    for (size_t i = 0; i < items.size(); ++i) {
        c << "extern const std::uint8_t qzn_asset_" << i << "[];\n";
        c << "extern const std::uint8_t qzn_asset_" << i << "_end[];\n";
    }
    c << "}\n\nnamespace qzn::assets {\n\nconst Entry kEntries[] = {\n";
    for (size_t i = 0; i < items.size(); ++i) {
        c << "    {" << cpp_string(items[i].key) << ", qzn_asset_" << i << ", qzn_asset_" << i << "_end, "
          << items[i].raw_size << "},\n";
    }
    // C++ forbids an empty array, so a placeholder row stands in while kEntryCount stays 0.
    // Readers must go by the count.
    if (items.empty()) c << "    {\"\", nullptr, nullptr, 0},\n";
    c << "};\nconst std::size_t kEntryCount = " << items.size() << ";\n\n";
    // The pointers stay valid because items no longer grows.
    std::vector<const Item*> scripts;
    for (const auto& item : items) {
        if (!item.hash.empty()) scripts.push_back(&item);
    }
    // Orders hashes by key regardless of case: /app.js comes before /Zed.js, though plain byte
    // order would reverse them.
    std::sort(scripts.begin(), scripts.end(),
              [](const Item* a, const Item* b) { return upper(a->key) < upper(b->key); });
    c << "const std::string_view kScriptHashes[] = {\n";
    for (const auto* item : scripts) c << "    " << cpp_string(item->hash) << ",\n";
    if (scripts.empty()) c << "    \"\",\n";
    c << "};\nconst std::size_t kScriptHashCount = " << scripts.size() << ";\n\n}  // namespace qzn::assets\n";
    write_file(output / "assets_index.cpp", c.str());
    return 0;
}
