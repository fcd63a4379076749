/*
 * Fetches over HTTP the current weather of a batch of points and a series of recent daily
 * satellite pictures, and offers both as commands. The weather path checks the coordinates, puts
 * them all in one request, parses the answer with a bounded depth and passes each element through
 * a tolerant reader, which is also exported in JSON form. The picture path sends one request per
 * day and skips the days that fail. The calls share no changing state here; base addresses come
 * from the settings.
 */
#include "social/weather.hpp"

#include <openssl/evp.h>

#include <algorithm>
#include <chrono>
#include <limits>

#include "core/binding.hpp"
#include "core/ctx.hpp"
#include "platform/http_get.hpp"

namespace qzn {

namespace {

constexpr std::size_t kMaxPoints = 60;
constexpr std::chrono::seconds kForecastTimeout{15};
// Applies to each picture separately: requests run one after another, so the limits of twelve days
// add up to 240 seconds.
constexpr std::chrono::seconds kFrameTimeout{20};
constexpr std::uint32_t kMaxDays = 12;
// A forecast answer is a list of flat objects.
constexpr std::size_t kAnswerDepth = 16;

constexpr std::string_view kFramePrefix = "data:image/jpeg;base64,";

// A JSON integer that fits a signed 64-bit integer.
std::optional<std::int64_t> signed_integer(const json& value) {
    // Tested first because the library also reports unsigned values as integers; a value of 2^63
    // would otherwise come out negative. A number with a fraction part, even 3.0, gives nothing.
    if (value.is_number_unsigned()) {
        const auto u = value.get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
        return static_cast<std::int64_t>(u);
    }
    if (value.is_number_integer()) return value.get<std::int64_t>();
    return std::nullopt;
}

// Codes outside the listed ranges fall back to "clouds", including the -1 that stands for a
// missing code. For example 63 gives "rain", while 60 lies between two ranges and gives "clouds".
std::string_view condition_of(std::int64_t code) {
    if (code == 0 || code == 1) return "clear";
    if (code == 2 || code == 3) return "clouds";
    if (code == 45 || code == 48) return "fog";
    if ((code >= 51 && code <= 57) || (code >= 61 && code <= 67) || (code >= 80 && code <= 82)) return "rain";
    if ((code >= 71 && code <= 77) || code == 85 || code == 86) return "snow";
    if (code == 95 || code == 96 || code == 99) return "storm";
    return "clouds";
}

// Fixed notation keeps exponents out of the URL: 48.85661 and 2.35 give "48.8566,2.3500".
std::string coordinate_list(const std::vector<double>& values) {
    std::string out;
    for (std::size_t i = 0; i < values.size(); ++i) out += fmt::format("{}{:.4f}", i ? "," : "", values[i]);
    return out;
}

std::string base64(const std::string& bytes) {
    // Four characters for every three bytes begun: 4 bytes need 8 characters. The encoder also
    // writes a closing NUL, which falls on the string's own terminator.
    std::string out(4 * ((bytes.size() + 2) / 3), '\0');
    const int written =
        EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                        reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    out.resize(static_cast<std::size_t>(std::max(written, 0)));
    return out;
}

// The current weather at one point.
struct CurrentWeather {
    double temp_c = 0;
    double wind_kmh = 0;
    std::int64_t code = 0;
    bool is_day = true;
    std::string condition;
};
constexpr std::string_view record_name(const CurrentWeather*) {
    return "CurrentWeather";
}
template <typename V, typename R>
requires same_record<R, CurrentWeather>
void visit(V& v, R& r) {
    v.field("tempC", r.temp_c);
    v.field("windKmh", r.wind_kmh);
    v.field("code", r.code);
    v.field("isDay", r.is_day);
    v.field("condition", r.condition);
}

// Declared early because the batch command uses it before its definition.
CurrentWeather current_weather(const json& element);

// A list of coordinates: every item a number.
struct WeatherPoints {
    std::vector<double> values;

    using ts_form = std::vector<double>;
    // One bad item refuses the whole argument. Integers pass as numbers, so 48 is read as 48.0,
    // and an empty list is accepted.
    static WeatherPoints read_arg(const Args& a, std::string_view key) {
        const auto& list = a.value(key);
        if (!list.is_array()) a.invalid(key, fmt::format("invalid type: {}, expected a sequence", describe_json(list)));
        WeatherPoints out;
        for (const auto& v : list) {
            if (!v.is_number()) a.invalid(key, fmt::format("invalid type: {}, expected f64", describe_json(v)));
            out.values.push_back(v.get<double>());
        }
        return out;
    }
};

struct WeatherBatchArgs {
    WeatherPoints lats;
    WeatherPoints lngs;
};
constexpr std::string_view record_name(const WeatherBatchArgs*) {
    return "WeatherBatchArgs";
}
template <typename V, typename R>
requires same_record<R, WeatherBatchArgs>
void visit(V& v, R& r) {
    v.field("lats", r.lats);
    v.field("lngs", r.lngs);
}

struct CloudFramesArgs {
    std::uint32_t days = 0;
};
constexpr std::string_view record_name(const CloudFramesArgs*) {
    return "CloudFramesArgs";
}
template <typename V, typename R>
requires same_record<R, CloudFramesArgs>
void visit(V& v, R& r) {
    v.field("days", r.days);
}

std::vector<CurrentWeather> weather_current_batch(Ctx& ctx, const Caller&, const WeatherBatchArgs& r) {
    const auto& lats = r.lats.values;
    const auto& lngs = r.lngs.values;
    // Latitudes and longitudes are paired by position. This comes before the empty test, so one
    // empty list beside a filled one is an error, not an empty answer.
    if (lats.size() != lngs.size()) fail("lats/lngs de tailles différentes");
    if (lats.empty()) return {};
    if (lats.size() > kMaxPoints) fail("trop de points (max 60)");
    const auto url =
        fmt::format("{}/v1/forecast?latitude={}&longitude={}&current=temperature_2m,weather_code,is_day,wind_speed_10m",
                    ctx.settings().forecast_url, coordinate_list(lats), coordinate_list(lngs));
    std::optional<platform::HttpReply> reply;
    try {
        reply = platform::http_get(url, kForecastTimeout);
    } catch (const platform::HttpClientError& e) {
        fail("Client HTTP : {}", e.what());
    }
    if (!reply) fail("Requête météo : échec de la requête ou délai dépassé");
    if (reply->status < 200 || reply->status > 299) fail("HTTP {}", reply->status);
    const auto parsed = parse_json(reply->body, kAnswerDepth);
    if (parsed.fault == JsonFault::Malformed) fail("JSON météo : {}", parsed.error);
    if (parsed.fault == JsonFault::TooDeep) fail("JSON météo : {}", too_deep_text(kAnswerDepth));
    std::vector<CurrentWeather> out;
    // An answer that is not a list counts as a single element, so one point may come back as a
    // bare object.
    if (parsed.value.is_array()) {
        for (const auto& element : parsed.value) out.push_back(current_weather(element));
    } else {
        out.push_back(current_weather(parsed.value));
    }
    return out;
}

// The box is latitude first and covers the globe, 360 by 180 degrees, in the same two-to-one shape
// as the picture. Month and day are padded, as in 2024-03-07.
std::string frame_url(std::string_view base, std::chrono::year_month_day day) {
    return fmt::format(
        "{}/wms/epsg4326/best/wms.cgi?SERVICE=WMS&REQUEST=GetMap&VERSION=1.3.0&LAYERS=MODIS_Terra_CorrectedReflectance_"
        "TrueColor&CRS=EPSG:4326&BBOX=-90,-180,90,180&WIDTH=2048&HEIGHT=1024&FORMAT=image/jpeg&TIME={:04}-{:02}-{:02}",
        base, static_cast<int>(day.year()), static_cast<unsigned>(day.month()), static_cast<unsigned>(day.day()));
}

// Each frame as a data URL of its JPEG.
std::vector<std::string> weather_cloud_frames(Ctx& ctx, const Caller&, const CloudFramesArgs& r) {
    // Out-of-range requests are adjusted, not refused: 0 gives 1 day and 50 gives 12.
    const auto days = std::clamp<std::uint32_t>(r.days, 1, kMaxDays);
    const auto now = std::chrono::system_clock::now();
    if (now.time_since_epoch().count() < 0) fail("Horloge : l'horloge système est avant 1970");
    // Days of the UTC calendar, the newest being the day before yesterday.
    const auto today = std::chrono::floor<std::chrono::days>(now);
    std::vector<std::string> out;
    // Runs from the oldest day to the newest: for 3 days, k is 4, 3, then 2.
    for (std::uint32_t k = days + 1; k >= 2; --k) {
        const std::chrono::year_month_day day{today - std::chrono::days{k}};
        std::optional<platform::HttpReply> reply;
        try {
            reply = platform::http_get(frame_url(ctx.settings().imagery_url, day), kFrameTimeout);
        } catch (const platform::HttpClientError& e) {
            fail("Client HTTP : {}", e.what());
        }
        // A skipped day leaves no gap marker, so the list can be shorter than asked and a position
        // does not identify a date. A client error, by contrast, ends the whole command.
        if (!reply || reply->status < 200 || reply->status > 299) continue;
        out.push_back(fmt::format("{}{}", kFramePrefix, base64(reply->body)));
    }
    // One picture is enough to succeed.
    if (out.empty()) fail("aucune image nuages disponible");
    return out;
}

// Absent or wrongly typed members take defaults instead of failing. A "current" object with
// temperature_2m 12.5, weather_code 61 and is_day 0 gives 12.5 degrees, wind 0, night and "rain".
CurrentWeather current_weather(const json& element) {
    const json* current = nullptr;
    if (element.is_object()) {
        const auto found = element.find("current");
        if (found != element.end() && found->is_object()) current = &*found;
    }
    const auto member = [&](std::string_view key) -> const json* {
        if (!current) return nullptr;
        const auto found = current->find(key);
        return found == current->end() ? nullptr : &*found;
    };
    const auto number = [&](std::string_view key) {
        const json* v = member(key);
        return v && v->is_number() ? v->get<double>() : 0.0;
    };
    const auto integer = [&](std::string_view key) -> std::optional<std::int64_t> {
        const json* v = member(key);
        return v ? signed_integer(*v) : std::nullopt;
    };
    // The default is -1 because 0 would be reported as "clear".
    const auto code = integer("weather_code").value_or(-1);
    // Kept optional to tell a missing value, taken as day, from a real 0, which means night.
    const auto is_day = integer("is_day");
    return CurrentWeather{number("temperature_2m"), number("wind_speed_10m"), code, is_day ? *is_day != 0 : true,
                          std::string(condition_of(code))};
}

}  // namespace

json read_current_weather(const json& element) {
    return record_value(current_weather(element));
}

const ModuleDescriptor& weather_module() {
    // Static storage keeps the table and the returned reference valid after the call.
    static constexpr CommandBinding kCommands[] = {
        {.name = "weather_current_batch", .fn = bind<weather_current_batch>(), .needs = Needs::None},
        {.name = "weather_cloud_frames", .fn = bind<weather_cloud_frames>(), .needs = Needs::None},
    };
    static constexpr ModuleDescriptor kModule{"weather", kCommands};
    return kModule;
}

}  // namespace qzn
