#pragma once
// Reading a scoreboard screenshot: the Tesseract program turns the image
// into text, and the text gives the player's kills, deaths, assists and the
// round score, with labels chosen by game. Commands: `ocr_scoreboard`
// (`imagePath`, `game`) answering {game, kills, deaths, assists, score,
// raw_text, tesseract_available}, and `ocr_check_tesseract` answering
// {available, version}. Only an image the page may reach (the client's own
// screenshot or a file picked in a dialog) is read.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/ctx.hpp"
#include "core/json.hpp"
#include "core/records.hpp"
#include "core/module.hpp"

namespace qzn {

// How long one Tesseract run may take before it is stopped.
inline constexpr std::chrono::seconds kTesseractTimeout{30};

// The figures read from a scoreboard's text.
struct ScoreboardFigures {
    std::optional<std::uint32_t> kills;
    std::optional<std::uint32_t> deaths;
    std::optional<std::uint32_t> assists;
    std::optional<std::string> score;  // "a:b"
};

// The number after the first piece of `text` that reads as `label` (pieces
// split at white space, ":" and "|"; a piece is compared by its letters and
// digits, lower-cased). The first later piece holding ASCII digits decides:
// their value when there are one to three of them, else nothing.
std::optional<std::uint32_t> ocr_number_after_label(std::string_view text, std::string_view label);

// The first word holding "-" (then ":", then "/") that splits into exactly
// two whole numbers of at most 30, written "a:b".
std::optional<std::string> ocr_find_score(std::string_view text);

// Kills after "K", deaths after "D", assists after "A", and the score.
ScoreboardFigures ocr_extract_letter_labels(std::string_view text);
// The same with "kills", "deaths" and "assists" first, each falling back to
// its letter when the word gives no number.
ScoreboardFigures ocr_extract_word_labels(std::string_view text);

// What a scoreboard screenshot read as.
struct ScoreboardReading {
    std::string game;
    std::optional<std::uint32_t> kills;
    std::optional<std::uint32_t> deaths;
    std::optional<std::uint32_t> assists;
    std::optional<std::string> score;
    std::string raw_text;
    bool tesseract_available = true;
};
constexpr std::string_view record_name(const ScoreboardReading*) {
    return "ScoreboardReading";
}
template <typename V, typename R>
requires same_record<R, ScoreboardReading>
void visit(V& v, R& r) {
    v.field("game", r.game);
    v.field("kills", r.kills);
    v.field("deaths", r.deaths);
    v.field("assists", r.assists);
    v.field("score", r.score);
    v.field("raw_text", r.raw_text);
    v.field("tesseract_available", r.tesseract_available);
}

// Whether "tesseract --version" runs, and the first line it prints.
struct TesseractStatus {
    bool available = false;
    std::optional<std::string> version;
};
constexpr std::string_view record_name(const TesseractStatus*) {
    return "TesseractStatus";
}
template <typename V, typename R>
requires same_record<R, TesseractStatus>
void visit(V& v, R& r) {
    v.field("available", r.available);
    v.field("version", r.version);
}

// The reply for the text Tesseract printed, read by the rules of `game`
// (lower-cased, not trimmed).
ScoreboardReading ocr_scoreboard_reply(std::string_view game, std::string raw_text);

// Runs Tesseract on the image and reads it; fails with
// "tesseract_spawn_failed:{e}" or "tesseract_failed:{e}" ({e} its error
// output, or "délai de {n} s dépassé" once `timeout` has passed).
ScoreboardReading read_scoreboard_image(const std::string& image_path, std::string_view game,
                                        std::chrono::seconds timeout);

// Whether "tesseract --version" runs, and the first line it prints. Never
// fails.
TesseractStatus check_tesseract(std::chrono::seconds timeout);

const ModuleDescriptor& scoreboard_ocr_module();

}  // namespace qzn
