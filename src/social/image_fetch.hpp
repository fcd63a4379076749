#pragma once
// Outside pictures handed to the page inline: one GET behind the outbound
// address guard, the body capped, answered as a "data:" URL with the
// picture's MIME type. No session, no table, nothing kept.
#include <string>
#include <string_view>

#include "core/module.hpp"

namespace qzn {

// The MIME type of a picture: the response's Content-Type when it names an
// image ("image/..." before any parameters, plain visible ASCII), else the
// one the URL's extension suggests ("image/jpeg" for anything unknown).
std::string image_mime_type(std::string_view content_type, std::string_view url);

const ModuleDescriptor& image_fetch_module();

}  // namespace qzn
