#pragma once
// Text-to-image at the outside image services (Stability, Recraft, OpenAI,
// Venice, Google Imagen): one paid call answers one image, as the service's
// address or as a PNG data URL.
#include <string>
#include <string_view>

#include "core/module.hpp"

namespace qzn {

// The aspect ratio Stability is asked for, by the requested pixel size.
std::string_view stability_aspect_ratio(std::string_view size);

const ModuleDescriptor& ai_images_module();

}  // namespace qzn
