/*
 * Turns city names into coordinates by building one search address per name, sending them in a
 * single http_get_many call and reading each answer for the first fitting place. Names, addresses,
 * replies and results share one index, so no step may drop or reorder an entry. A name whose
 * answer is unusable gets null coordinates, while too many names or a failure of the HTTP client
 * itself fails the whole command.
 */
#include "social/geocoding.hpp"

#include <chrono>

#include "core/binding.hpp"
#include "core/ctx.hpp"
#include "core/text.hpp"
#include "platform/http_get.hpp"

namespace qzn {

namespace {

// The error text in geocode_cities spells out the same number, so the two change together.
constexpr std::size_t kMaxNames = 200;
constexpr std::chrono::seconds kTimeout{15};
// A geocoding answer is a flat list of places.
constexpr std::size_t kAnswerDepth = 16;

// The name is encoded so that a space or an "&" in it stays part of the name. Asking for ten
// places gives the country filter something to choose from.
std::string search_url(std::string_view base, std::string_view name) {
    return fmt::format("{}/v1/search?name={}&count=10&language=fr&format=json", base, platform::url_encode(name));
}

// A missing key, a null and a number written as a string all give no value; an integer such as 48
// is accepted and becomes 48.0.
std::optional<double> number_or_null(const json& place, std::string_view key) {
    const auto found = place.find(key);
    if (found == place.end() || !found->is_number()) return std::nullopt;
    return found->get<double>();
}

// Compares without regard to ASCII case, so "fr" equals "FR". The lengths are checked first, which
// keeps code[i] in range in the loop.
bool same_code(const json& place, std::string_view code) {
    const auto found = place.find("country_code");
    if (found == place.end() || !found->is_string()) return false;
    const auto& text = found->get_ref<const std::string&>();
    if (text.size() != code.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(text[i]) != lower(code[i])) return false;
    }
    return true;
}

// The coordinates of the first place (of the given country, when one is
// given) in one answer; nulls for anything else.
std::pair<std::optional<double>, std::optional<double>> coordinates(const std::optional<platform::HttpReply>& reply,
                                                                    const std::string& code) {
    const std::pair<std::optional<double>, std::optional<double>> none{};
    if (!reply || reply->status < 200 || reply->status > 299) return none;
    const auto parsed = parse_json(reply->body, kAnswerDepth);
    if (!parsed.ok() || !parsed.value.is_object()) return none;
    const auto results = parsed.value.find("results");
    if (results == parsed.value.end() || !results->is_array() || results->empty()) return none;
    for (const auto& place : *results) {
        if (!place.is_object()) continue;
        // An empty code accepts the first object. With "FR" and places in US, then FR, the second
        // is taken; if no place matches, the answer is nulls rather than a place in another
        // country.
        if (!code.empty() && !same_code(place, code)) continue;
        // The first fitting place ends the search even if a coordinate is missing from it, so one
        // of the two may be null alone.
        return {number_or_null(place, "latitude"), number_or_null(place, "longitude")};
    }
    return none;
}

struct GeocodeArgs {
    std::vector<std::string> names;
    // Paired with `names` by position; it may be shorter, and the names beyond its end are
    // searched in any country.
    std::vector<std::string> country_codes;
};
constexpr std::string_view record_name(const GeocodeArgs*) {
    return "GeocodeArgs";
}
template <typename V, typename R>
requires same_record<R, GeocodeArgs>
void visit(V& v, R& r) {
    v.field("names", r.names);
    v.field("countryCodes", r.country_codes);
}

// One asked name with the coordinates found for it (nulls when none).
struct GeocodedCity {
    std::string name;
    std::optional<double> lat;
    std::optional<double> lng;
};
constexpr std::string_view record_name(const GeocodedCity*) {
    return "GeocodedCity";
}
template <typename V, typename R>
requires same_record<R, GeocodedCity>
void visit(V& v, R& r) {
    v.field("name", r.name);
    v.field("lat", r.lat);
    v.field("lng", r.lng);
}

// Gives one record per asked name, in the order asked, repeated names included.
std::vector<GeocodedCity> geocode_cities(Ctx& ctx, const Caller&, const GeocodeArgs& r) {
    const auto& names = r.names;
    const auto& codes = r.country_codes;
    std::vector<GeocodedCity> out;
    if (names.empty()) return out;
    if (names.size() > kMaxNames) fail("trop de villes (max 200)");
    // A blank name gets no request (an empty address is skipped).
    std::vector<std::string> urls;
    urls.reserve(names.size());
    for (const auto& name : names) {
        const auto trimmed = trim_ws(name);
        // The empty string holds the blank name's place, which keeps urls[i] and replies[i] in
        // step with names[i].
        urls.push_back(trimmed.empty() ? std::string() : search_url(ctx.settings().geocoding_url, trimmed));
    }
    std::vector<std::optional<platform::HttpReply>> replies;
    try {
        replies = platform::http_get_many(urls, kTimeout);
    } catch (const platform::HttpClientError& e) {
        fail("Client HTTP : {}", e.what());
    }
    for (std::size_t i = 0; i < names.size(); ++i) {
        const auto code = i < codes.size() ? to_upper_unicode(trim_ws(codes[i])) : std::string();
        const auto [lat, lng] = coordinates(replies[i], code);
        // The name goes back as it was received, not trimmed, so the client can match it to its
        // own list.
        out.push_back(GeocodedCity{names[i], lat, lng});
    }
    return out;
}

}  // namespace

const ModuleDescriptor& geocoding_module() {
    static constexpr CommandBinding kCommands[] = {{.name = "geocode_cities", .fn = bind<geocode_cities>()}};
    static constexpr ModuleDescriptor kModule{"geocoding", kCommands};
    return kModule;
}

}  // namespace qzn
