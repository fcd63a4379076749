/*
 * Runs Tesseract on a screenshot and picks kills, deaths, assists and the round score out of the
 * text it prints. The command checks the path, read_scoreboard_image runs the program and turns a
 * failed run into an error, and ocr_scoreboard_reply chooses the set of labels and builds the
 * answer. Numbers are searched in pieces that follow a label and the score in whole words, so the
 * two searches go over the same text independently. A figure that can't be read is left empty and
 * doesn't fail the reading.
 */
#include "competition/scoreboard_ocr.hpp"

#include <system_error>
#include <vector>

#include "core/binding.hpp"
#include "core/errors.hpp"
#include "core/text.hpp"
#include "core/utf8.hpp"
#include "platform/child_process.hpp"
#include "platform/file_read.hpp"
#include "platform/file_scope.hpp"

namespace qzn {

namespace {

constexpr const char* kPathNotPicked = "Chemin non autorisé : choisis le fichier depuis l'application.";
// Bounds each side of a score, which tells "13-7" from a pair of other numbers such as "120/45".
constexpr std::uint32_t kMaxScoreRounds = 30;
// Three digits also keep the std::stoul below far from overflow.
constexpr std::size_t kMaxLabelDigits = 3;

// Program output as text: invalid bytes become U+FFFD.
std::string decode_output(std::string_view bytes) {
    if (is_valid_utf8(bytes)) return std::string(bytes);
    std::string text;
    text.reserve(bytes.size());
    for (const char32_t c : utf8_characters(bytes)) text += utf8_of(c);
    return text;
}

bool is_label_separator(char32_t c) {
    return c == U':' || c == U'|' || is_unicode_white_space(c);
}

// The pieces of the text between separators; empty pieces never match a
// label nor hold a digit, so they are left out.
std::vector<std::u32string> label_pieces(std::string_view text) {
    std::vector<std::u32string> pieces;
    std::u32string piece;
    for (const char32_t c : utf8_characters(text)) {
        if (!is_label_separator(c)) {
            piece += c;
        } else if (!piece.empty()) {
            pieces.push_back(std::move(piece));
            // A moved-from string has no promised content, so it is emptied before the next piece
            // begins.
            piece.clear();
        }
    }
    if (!piece.empty()) pieces.push_back(std::move(piece));
    return pieces;
}

// The piece's letters and digits, lower-cased.
std::string label_form(const std::u32string& piece) {
    std::string kept;
    for (const char32_t c : piece) {
        if (is_unicode_alphanumeric(c)) kept += utf8_of(c);
    }
    return to_lower_unicode(kept);
}

// Digits are joined across whatever stands between them: "(7)" gives "7", while "12/3/4" gives
// "1234", which ocr_number_after_label refuses as too long.
std::string ascii_digits(const std::u32string& piece) {
    std::string digits;
    for (const char32_t c : piece) {
        if (c >= U'0' && c <= U'9') digits += static_cast<char>(c);
    }
    return digits;
}

// An unsigned decimal with an optional "+", at most 30.
std::optional<std::uint32_t> round_count(std::string_view part) {
    part = trim_ws(part);
    if (!part.empty() && part.front() == '+') part.remove_prefix(1);
    // Catches a blank side and a lone "+": in "-7" the part left of the "-" is empty, so the word
    // is no score.
    if (part.empty()) return std::nullopt;
    std::uint32_t value = 0;
    for (const char c : part) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<std::uint32_t>(c - '0');
        // Tested after each digit, so value never gets above 309 and a long run of digits can't
        // overflow it.
        if (value > kMaxScoreRounds) return std::nullopt;
    }
    return value;
}

std::optional<std::string> score_of_word(std::string_view word, char separator) {
    const auto at = word.find(separator);
    // The separator must occur exactly once, so "1-2-3" is refused.
    if (at == std::string_view::npos || word.find(separator, at + 1) != std::string_view::npos) return std::nullopt;
    const auto left = round_count(word.substr(0, at));
    const auto right = round_count(word.substr(at + 1));
    if (!left || !right) return std::nullopt;
    // Written from the parsed numbers, not the source text: "+05-13" becomes "5:13".
    return fmt::format("{}:{}", *left, *right);
}

std::optional<std::uint32_t> word_then_letter(std::string_view text, std::string_view word, std::string_view letter) {
    // The letter is tried as well when the word is present but its number is missing or too long.
    if (auto found = ocr_number_after_label(text, word)) return found;
    return ocr_number_after_label(text, letter);
}

// Expects a lower-cased name and compares it whole, so "cs2 " with a trailing space gets the word
// labels.
bool uses_letter_labels(std::string_view game) {
    return game == "cs2" || game == "csgo" || game == "cs:go" || game == "valorant";
}

struct ScoreboardArgs {
    std::string image_path;
    std::string game;
};
constexpr std::string_view record_name(const ScoreboardArgs*) {
    return "ScoreboardArgs";
}
template <typename V, typename R>
requires same_record<R, ScoreboardArgs>
void visit(V& v, R& r) {
    v.field("imagePath", r.image_path);
    v.field("game", r.game);
}

ScoreboardReading ocr_scoreboard(Ctx& ctx, const Caller&, const ScoreboardArgs& r) {
    const auto& image_path = r.image_path;
    const auto& game = r.game;
    // Only the client's own screenshot or a picked file, handed over as an
    // absolute path: any other text could reach Tesseract as an option or an
    // address to fetch. A missing file in scope is Tesseract's to report.
    const auto image = canonical_path(image_path, false);
    if (!image || !ctx.state<FileScope>().permits(*image, false)) fail(kPathNotPicked);
    // Tesseract would wait on a pipe until its time limit: only a regular
    // file of a disk is handed over.
    if (const auto fault = platform::open_regular_file(*image).fault;
        fault == platform::FileFault::Folder || fault == platform::FileFault::NotAFile) {
        fail("{}", platform::kNotAFile);
    }
    // The resolved path goes on, not the text received, so Tesseract is given the same path that
    // passed the scope check.
    return read_scoreboard_image(image->string(), game, kTesseractTimeout);
}

TesseractStatus ocr_check_tesseract(Ctx&, const Caller&, const NoArgs&) {
    return check_tesseract(kTesseractTimeout);
}

}  // namespace

std::optional<std::uint32_t> ocr_number_after_label(std::string_view text, std::string_view label) {
    const auto wanted = to_lower_unicode(label);
    const auto pieces = label_pieces(text);
    // When no piece matches, i stops at the end, the second loop starts beyond it and the result
    // is empty.
    std::size_t i = 0;
    while (i < pieces.size() && label_form(pieces[i]) != wanted) ++i;
    // Only the first piece naming the label counts.
    for (++i; i < pieces.size(); ++i) {
        const auto digits = ascii_digits(pieces[i]);
        // Pieces without digits are stepped over, so "Kills total: 14" still gives 14.
        if (digits.empty()) continue;
        if (digits.size() > kMaxLabelDigits) return std::nullopt;
        return static_cast<std::uint32_t>(std::stoul(digits));
    }
    return std::nullopt;
}

std::optional<std::string> ocr_find_score(std::string_view text) {
    // The order of separators can outweigh the order of words: "10:25 13-7" gives "13:7", although
    // "10:25" comes first and would also pass as a score.
    const auto words = split_white_space(text);
    // Every word is tried with "-" before any is tried with ":".
    for (const char separator : {'-', ':', '/'}) {
        for (const auto word : words) {
            if (auto score = score_of_word(word, separator)) return score;
        }
    }
    return std::nullopt;
}

ScoreboardFigures ocr_extract_letter_labels(std::string_view text) {
    return ScoreboardFigures{ocr_number_after_label(text, "K"), ocr_number_after_label(text, "D"),
                             ocr_number_after_label(text, "A"), ocr_find_score(text)};
}

ScoreboardFigures ocr_extract_word_labels(std::string_view text) {
    return ScoreboardFigures{word_then_letter(text, "kills", "K"), word_then_letter(text, "deaths", "D"),
                             word_then_letter(text, "assists", "A"), ocr_find_score(text)};
}

ScoreboardReading ocr_scoreboard_reply(std::string_view game, std::string raw_text) {
    const auto lowered = to_lower_unicode(game);
    // The figures own their values, so raw_text can be moved into the reading once they have been
    // taken from it.
    const auto figures =
        uses_letter_labels(lowered) ? ocr_extract_letter_labels(raw_text) : ocr_extract_word_labels(raw_text);
    return ScoreboardReading{
        lowered, figures.kills, figures.deaths, figures.assists, figures.score, std::move(raw_text), true};
}

ScoreboardReading read_scoreboard_image(const std::string& image_path, std::string_view game,
                                        std::chrono::seconds timeout) {
    RunResult run;
    try {
        // The "-" after the image makes Tesseract print the text to standard output, and page mode
        // 6 treats the image as one uniform block of text.
        run = run_program({"tesseract", image_path, "-", "-l", "eng", "--psm", "6"}, timeout);
    } catch (const std::system_error& e) {
        fail("tesseract_spawn_failed:{}", e.code().message());
    }
    // A kill of ours at the deadline is a time-out; any other came from elsewhere.
    if (run.timed_out) fail("tesseract_failed:délai de {} s dépassé", timeout.count());
    // Error output can hold invalid bytes too, so it is decoded before it joins the message.
    if (run.signal || run.exit_code != 0) fail("tesseract_failed:{}", decode_output(run.error_output));
    return ocr_scoreboard_reply(game, decode_output(run.output));
}

TesseractStatus check_tesseract(std::chrono::seconds timeout) {
    RunResult run;
    try {
        run = run_program({"tesseract", "--version"}, timeout);
    } catch (const std::system_error&) {
        // A program that can't be started is an answer here, where read_scoreboard_image raises an
        // error.
        return TesseractStatus{false, std::nullopt};
    }
    if (run.signal || run.exit_code != 0) return TesseractStatus{false, std::nullopt};
    // Both streams are joined, standard output first, so a version printed on either one is found.
    const auto printed = decode_output(run.output) + decode_output(run.error_output);
    if (printed.empty()) return TesseractStatus{true, std::nullopt};
    // Without a newline, find returns npos and substr keeps the whole text.
    const auto first_line = std::string_view(printed).substr(0, printed.find('\n'));
    return TesseractStatus{true, std::string(trim_ws(first_line))};
}

const ModuleDescriptor& scoreboard_ocr_module() {
    // Static storage, because the descriptor built from this table is returned by reference and
    // outlives the call.
    static constexpr CommandBinding kCommands[] = {
        {.name = "ocr_scoreboard", .fn = bind<ocr_scoreboard>(), .needs = Needs::None},
        {.name = "ocr_check_tesseract", .fn = bind<ocr_check_tesseract>(), .needs = Needs::None},
    };
    static constexpr ModuleDescriptor kModule{"scoreboard_ocr", kCommands};
    return kModule;
}

}  // namespace qzn
