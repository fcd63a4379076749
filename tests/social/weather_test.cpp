/*
 * Runs the geocoding, current weather and cloud image commands against local HTTP servers, so that
 * both the reply to the caller and the exact request sent out can be checked. The fixture restarts
 * the backend with the service addresses set to the test server. That server's handler then
 * decides what the service answers, by the asked name, a mode variable or a call counter. Limits
 * and argument errors are checked together with the request count, which shows they are settled
 * before anything is sent.
 */
#include <gtest/gtest.h>

#include "social/weather.hpp"
#include "social_support.hpp"
#include "support/http_server.hpp"

namespace qzn {
namespace {

using test::HttpAnswer;
using test::RouteHttpServer;

class MapServicesTest : public test::SocialTest {
protected:
    // Sends all three services to one server, so a handler sees whichever command is under test.
    // The settings are copied from the running backend, which keeps its other values, and take
    // effect through the restart.
    void use(const RouteHttpServer& server) {
        Settings s = backend_->runtime.settings;
        s.geocoding_url = server.url();
        s.forecast_url = server.url();
        s.imagery_url = server.url();
        restart(s);
    }
};

// Places answered by the loopback geocoder, by the asked name.
HttpAnswer geocoder(const std::string& target) {
    const auto name = test::query_value(target, "name");
    if (name == "Paris") {
        // The French place comes first, so the code us has to skip it and take 33.66, while DE
        // matches neither.
        return {200, R"({"results":[{"latitude":48.85,"longitude":2.35,"country_code":"FR"},)"
                     R"({"latitude":33.66,"longitude":-95.55,"country_code":"US"}]})"};
    }
    if (name == "Nulle") return {200, R"({"results":[{"latitude":"x","country_code":"FR"}]})"};
    if (name == "Bad") return {200, "not json"};
    if (name == "Busy") return {429, "{}"};
    if (name == "Vide") return {200, R"({"results":[]})"};
    if (name.rfind("Ville", 0) == 0) return {200, R"({"results":[{"latitude":1,"longitude":2}]})"};
    return {200, "{}"};
}

TEST_F(MapServicesTest, GeocodingOneRequestPerNameAllTogether) {
    RouteHttpServer server(geocoder);
    use(server);
    EXPECT_EQ(ok("geocode_cities", {{"names", json::array()}, {"countryCodes", json::array()}}), json::array());
    // Names and codes are paired by position, and names past the third have no code. Codes are
    // trimmed and matched whatever their case: "fr" finds the place marked FR.
    const auto answer = ok(
        "geocode_cities", {{"names", json::array({" Paris ", "Paris", "Paris", "Nulle", "Bad", "Busy", "Vide", "   "})},
                           {"countryCodes", json::array({"fr", " us ", "DE"})}});
    ASSERT_EQ(answer.size(), 8u);
    // The name comes back with its blanks, although the request checked below asks for the trimmed
    // one.
    EXPECT_EQ(answer[0].dump(), R"({"name":" Paris ","lat":48.85,"lng":2.35})");
    EXPECT_EQ(answer[1]["lat"], 33.66);
    EXPECT_EQ(answer[2]["lat"], nullptr);  // no place in that country
    EXPECT_EQ(answer[3].dump(), R"({"name":"Nulle","lat":null,"lng":null})");
    // Unreadable JSON, a 429, an empty result list and a blank name give null coordinates without
    // failing the batch.
    for (std::size_t i = 4; i < 8; ++i) EXPECT_EQ(answer[i]["lat"], nullptr) << i;
    // Repeated names are not merged: eight names less the blank one make seven requests.
    EXPECT_EQ(server.requests(), 7);  // the blank name asks nothing
    const auto targets = server.targets();
    EXPECT_NE(std::find(targets.begin(), targets.end(), "/v1/search?name=Paris&count=10&language=fr&format=json"),
              targets.end());

    json many = json::array();
    // 201 names are one over the limit, and the unchanged request count shows the refusal comes
    // first. Removing the last one leaves 200, which pass.
    for (int i = 0; i < 201; ++i) many.push_back("Ville" + std::to_string(i));
    const auto before = server.requests();
    EXPECT_EQ(err("geocode_cities", {{"names", many}, {"countryCodes", json::array()}}), "trop de villes (max 200)");
    EXPECT_EQ(server.requests(), before);
    many.erase(many.size() - 1);
    const auto all = ok("geocode_cities", {{"names", many}, {"countryCodes", json::array()}});
    EXPECT_EQ(all.size(), 200u);
    EXPECT_EQ(all[199]["lng"], 2.0);
}

TEST_F(MapServicesTest, GeocodingWithTheServiceUnreachable) {
    Settings s = backend_->runtime.settings;
    // Nothing is expected to listen on this port, so the connection fails; the command still
    // succeeds and reports null.
    s.geocoding_url = "http://127.0.0.1:1";
    restart(s);
    const auto answer = ok("geocode_cities", {{"names", json::array({"Paris"})}, {"countryCodes", json::array()}});
    EXPECT_EQ(answer[0]["lat"], nullptr);
}

TEST_F(MapServicesTest, CurrentWeatherBatch) {
    // Captured by reference: assigning a new mode changes the next answer without another restart.
    std::string mode = "array";
    RouteHttpServer server([&](const std::string&) -> HttpAnswer {
        if (mode == "429") return {429, "{}"};
        if (mode == "bad") return {200, "{oops"};
        if (mode == "object") return {200, R"({"current":{"temperature_2m":3,"weather_code":45,"is_day":0}})"};
        return {200, R"([{"current":{"temperature_2m":21.5,"wind_speed_10m":12.25,"weather_code":3,"is_day":1}},)"
                     R"({"current":{"weather_code":3.0}},{"nothing":1}])"};
    });
    use(server);
    EXPECT_EQ(err("weather_current_batch", {{"lats", json::array({1, 2})}, {"lngs", json::array({1})}}),
              "lats/lngs de tailles différentes");
    // Lengths are compared before the empty case, so one empty list is an error while two empty
    // lists give an empty array.
    EXPECT_EQ(err("weather_current_batch", {{"lats", json::array()}, {"lngs", json::array({1})}}),
              "lats/lngs de tailles différentes");
    EXPECT_EQ(ok("weather_current_batch", {{"lats", json::array()}, {"lngs", json::array()}}), json::array());
    json lats = json::array(), lngs = json::array();
    for (int i = 0; i < 61; ++i) {
        lats.push_back(i);
        lngs.push_back(i);
    }
    EXPECT_EQ(err("weather_current_batch", {{"lats", lats}, {"lngs", lngs}}), "trop de points (max 60)");
    EXPECT_EQ(server.requests(), 0);
    const auto batch =
        ok("weather_current_batch", {{"lats", json::array({48.856614, 10})}, {"lngs", json::array({2.3522219, -1})}});
    // Coordinates go out with four decimals: 48.856614 becomes 48.8566 and 10 becomes 10.0000.
    EXPECT_EQ(server.targets().back(),
              "/v1/forecast?latitude=48.8566,10.0000&longitude=2.3522,-1.0000&current=temperature_2m,weather_code,"
              "is_day,wind_speed_10m");
    // The reply follows the service's array, here three elements for two points asked.
    ASSERT_EQ(batch.size(), 3u);
    EXPECT_EQ(batch[0].dump(), R"({"tempC":21.5,"windKmh":12.25,"code":3,"isDay":true,"condition":"clouds"})");
    // A code of 3.0 is a floating value, not an integer, and reads as -1.
    EXPECT_EQ(batch[1]["code"], -1);
    EXPECT_EQ(batch[2].dump(), R"({"tempC":0.0,"windKmh":0.0,"code":-1,"isDay":true,"condition":"clouds"})");
    // A bare object instead of an array is read as a batch of one.
    mode = "object";
    const auto one = ok("weather_current_batch", {{"lats", json::array({1})}, {"lngs", json::array({1})}});
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0]["condition"], "fog");
    EXPECT_EQ(one[0]["isDay"], false);
    mode = "429";
    EXPECT_EQ(err("weather_current_batch", {{"lats", json::array({1})}, {"lngs", json::array({1})}}), "HTTP 429");
    mode = "bad";
    EXPECT_EQ(err("weather_current_batch", {{"lats", json::array({1})}, {"lngs", json::array({1})}})
                  .rfind("JSON météo : ", 0),
              0u);
}

TEST(WeatherConditions, FromTheWeatherCode) {
    // A code outside the known groups, such as 100, falls back to clouds, and so does a code given
    // as text.
    const std::pair<json, const char*> cases[] = {
        {0, "clear"}, {1, "clear"}, {3, "clouds"}, {45, "fog"},     {57, "rain"},    {82, "rain"},
        {77, "snow"}, {86, "snow"}, {99, "storm"}, {100, "clouds"}, {3.0, "clouds"}, {json("3"), "clouds"},
    };
    for (const auto& [code, condition] : cases) {
        const json element = {{"current", {{"weather_code", code}, {"is_day", 0}}}};
        EXPECT_EQ(read_current_weather(element)["condition"], condition) << code.dump();
    }
}

TEST_F(MapServicesTest, CloudFramesSkipFailedDays) {
    int calls = 0;
    RouteHttpServer server([&](const std::string&) -> HttpAnswer {
        ++calls;
        // The counter picks the failing days: five are asked, the second and fourth fail, and
        // three frames remain.
        if (calls == 2 || calls == 4) return {500, ""};
        if (calls == 5) return {200, ""};
        return {200, "jpg"};
    });
    use(server);
    const auto frames = ok("weather_cloud_frames", {{"days", 5}});
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(frames[0], "data:image/jpeg;base64,anBn");
    // The fifth answer is a 200 with no bytes, which still counts as a frame, with nothing after
    // the comma.
    EXPECT_EQ(frames[2], "data:image/jpeg;base64,");
    const auto targets = server.targets();
    ASSERT_EQ(targets.size(), 5u);
    // Oldest first; the newest asked day is the day before yesterday.
    const auto day = [](int back) {
        // Days are counted in UTC. With five days asked, the dates run from six days back to two
        // days back.
        const std::chrono::year_month_day d{std::chrono::floor<std::chrono::days>(std::chrono::system_clock::now()) -
                                            std::chrono::days{back}};
        return fmt::format("TIME={:04}-{:02}-{:02}", static_cast<int>(d.year()), static_cast<unsigned>(d.month()),
                           static_cast<unsigned>(d.day()));
    };
    EXPECT_NE(targets.front().find(day(6)), std::string::npos);
    EXPECT_NE(targets.back().find(day(2)), std::string::npos);
    calls = 100;
    RouteHttpServer failing([](const std::string&) { return HttpAnswer{503, ""}; });
    use(failing);
    // Zero days is raised to one, hence the single request, and having no frame at all is an error
    // rather than an empty list.
    EXPECT_EQ(err("weather_cloud_frames", {{"days", 0}}), "aucune image nuages disponible");
    EXPECT_EQ(failing.requests(), 1);
}

}  // namespace
}  // namespace qzn
