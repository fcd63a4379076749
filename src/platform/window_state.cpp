#include "platform/window_state.hpp"

#include <fstream>
#include <iterator>
#include <stdexcept>

#include "platform/app_paths.hpp"

namespace qzn {

std::filesystem::path window_state_path() {
    return paths::data_dir() / kWindowStateFile;
}

namespace {

json read_state_file() {
    std::ifstream in(window_state_path());
    if (!in) return json::object();
    json all = json::parse(std::string(std::istreambuf_iterator<char>(in), {}), nullptr, false);
    return all.is_object() ? all : json::object();
}

}  // namespace

std::optional<WindowPlacement> load_window_placement(const std::string& label) {
    const json all = read_state_file();
    auto it = all.find(label);
    if (it == all.end() || !it->is_object()) return std::nullopt;
    const json& w = *it;
    WindowPlacement p;
    p.x = w.value("x", 0);
    p.y = w.value("y", 0);
    p.width = w.value("width", 0);
    p.height = w.value("height", 0);
    p.maximized = w.value("maximized", false);
    p.fullscreen = w.value("fullscreen", false);
    p.visible = w.value("visible", true);
    if (p.width <= 0 || p.height <= 0) return std::nullopt;
    return p;
}

void save_window_placement(const std::string& label, const WindowPlacement& p) {
    json all = read_state_file();
    all[label] = {{"x", p.x},
                  {"y", p.y},
                  {"width", p.width},
                  {"height", p.height},
                  {"maximized", p.maximized},
                  {"fullscreen", p.fullscreen},
                  {"visible", p.visible}};
    const auto path = window_state_path();
    std::filesystem::create_directories(path.parent_path());
    const auto temporary = path.string() + ".tmp";
    {
        std::ofstream out(temporary, std::ios::trunc);
        out << all.dump(2);
        if (!out) throw std::runtime_error("cannot write " + temporary);
    }
    std::filesystem::rename(temporary, path);
}

}  // namespace qzn
