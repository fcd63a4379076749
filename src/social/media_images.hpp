#pragma once
// The pictures people give their profile and their groups: the check of a
// picked image file (extension, size, signature), its fitting to a fixed
// frame as JPEG, the version suffix of its public address and the reduction
// of an identifier to a file-name segment.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/ctx.hpp"

namespace qzn {

// The image types an upload accepts; the same text is the stored file's
// extension ("jpeg", never "jpg").
inline constexpr std::string_view kImageTypes[] = {"gif", "jpeg", "png", "avif", "webp"};

// A picked file whose content agrees with its extension.
struct AcceptedImage {
    std::string bytes;
    std::string type;  // one of kImageTypes
};

// The rectangle the user drew, in pixels of the decoded source.
struct CropRect {
    std::uint32_t x = 0;
    std::uint32_t y = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// The extension of a path as an upload reads it: the text after the last
// dot of the file name, lower-cased, "jpg" read as "jpeg"; "jpeg" when the
// name has none or it is not valid text.
std::string image_extension(std::string_view path);

// Reads a file the user picked (the file scope must allow it) whose size is
// at most `limit` bytes and whose signature names its extension's type.
// Fails with "Format non supporté : ...", kPathNotPicked, "Lecture fichier :
// {e}", "Image trop volumineuse ({} Mo, max {} Mo)", "Type de fichier non
// reconnu (magic bytes)" or "Extension `.{ext}` ne correspond pas au contenu
// réel (`{detected}`)". The extension is checked before the file is touched
// and the size before a byte is read.
AcceptedImage detect_image_type(Ctx& ctx, std::string_view path, std::uint64_t limit);

// The type a content's first bytes announce, or nothing.
std::optional<std::string_view> sniff_image_type(std::string_view bytes);

// The stored form: GIF and AVIF pass unchanged (animations stay, a crop is
// ignored); other types are decoded, cut to `crop` (narrowed into the
// picture), scaled to cover width x height, centre-cut to exactly that frame
// and encoded as JPEG (quality 88). Fails with "Décodage image : {e}",
// "Image source vide" or "Encodage JPEG : {e}".
AcceptedImage prepare_image(AcceptedImage image, std::uint32_t width, std::uint32_t height,
                            const std::optional<CropRect>& crop);

// `url` with "?v={unix seconds}" ("&v=" when it already has a query), so a
// viewer fetches a picture whose file name did not change.
std::string with_cache_buster(std::string url);

// Keeps the ASCII letters, digits, "-" and "_" of `text`, in order.
std::string sanitize_file_segment(std::string_view text);

}  // namespace qzn
