/*
 * Checks how text printed by the docker client becomes numbers, rows and the JSON of the listing,
 * stats, volume and log commands. The first test calls the parsers directly with a fixed clock.
 * The next two answer the commands from a stub shell script and then compare its recorded argument
 * lists as one sequence, so the order of the command calls matters there. The last test takes the
 * main paths through real containers, where varying values are checked by pattern or range.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>

#include "docker_test_support.hpp"
#include "servers/docker_listing.hpp"
#include "support/call.hpp"
#include "support/docker_env.hpp"
#include "support/slow_factor.hpp"

namespace qzn {
namespace {

using Calls = std::vector<std::vector<std::string>>;

class DockerListingTest : public test::BackendTest {};

TEST(DockerParsers, FiguresOfTheClient) {
    // Blanks around the number and repeated percent signs are dropped, so " 12.5%% " reads as
    // 12.5. Text without a figure gives nullopt, which keeps "--" apart from a true "0.00%". The
    // remaining text must be one whole number: "1.2.3%" is not read as 1.2.
    const struct {
        std::string text;
        std::optional<double> cpu;
    } cpus[] = {{"12.5%", 12.5},    {" 12.5%% ", 12.5},  {"3 %", 3.0},   {"--", std::nullopt},
                {"", std::nullopt}, {"%", std::nullopt}, {"0.00%", 0.0}, {"1.2.3%", std::nullopt}};
    for (const auto& c : cpus) EXPECT_EQ(parse_cpu_percent(c.text), c.cpu) << c.text;

    // Decimal and binary units share the factor 1024: "512kB" is 512 / 1024 = 0.5 and "2TB" is 2 *
    // 1024 * 1024 = 2097152. A bare number counts as bytes, so "1048576" is 1 MiB, while an
    // unknown unit leaves the number as MiB. Text without a readable number gives 0.
    const struct {
        std::string text;
        double mib;
    } sizes[] = {{"12.5MiB", 12.5},    {"1.5GiB", 1536}, {"512kB", 0.5},   {"0B", 0},         {"1048576", 1},
                 {"2KiB", 2.0 / 1024}, {" 3 MB ", 3},    {"2TB", 2097152}, {"1tib", 1048576}, {"1.2.3MiB", 0},
                 {"7 furlongs", 7},    {"", 0},          {"GiB", 0}};
    for (const auto& c : sizes) EXPECT_DOUBLE_EQ(parse_size_mib(c.text), c.mib) << c.text;

    // The pair is usage and limit in MiB. A missing limit becomes 0, and parts after the second
    // are dropped, so the 9GiB has no effect.
    EXPECT_EQ(parse_mem_usage("100MiB / 1.5GiB"), (std::pair<double, double>{100, 1536}));
    EXPECT_EQ(parse_mem_usage("0B / 0B"), (std::pair<double, double>{0, 0}));
    EXPECT_EQ(parse_mem_usage("5MiB"), (std::pair<double, double>{5, 0}));
    EXPECT_EQ(parse_mem_usage("1MiB / 2MiB / 9GiB"), (std::pair<double, double>{1, 2}));
    EXPECT_EQ(parse_mem_usage(""), (std::pair<double, double>{0, 0}));

    // Days count from 1970-01-01 and go negative before it. 2000 and 1600 are divisible by 400 and
    // so keep their leap day, unlike 1900.
    EXPECT_EQ(days_from_civil(1970, 1, 1), 0);
    EXPECT_EQ(days_from_civil(2000, 3, 1), 11017);
    EXPECT_EQ(days_from_civil(1969, 12, 31), -1);
    EXPECT_EQ(days_from_civil(2024, 5, 1), 19844);
    EXPECT_EQ(days_from_civil(1600, 2, 29), -135081);

    // Day 19844 is 2024-05-01, and 36000 + 125 seconds into it is 10:02:05 UTC, so a start at
    // 10:00:00 gives 125.
    const std::int64_t now = 19844LL * 86400 + 36000 + 125;
    // Only the exact state "running" gives an uptime. The start time needs the T and the closing
    // Z, and its fraction is ignored. Year 1 is the zero time Docker reports for a container that
    // has not been started, so it counts as no time. A start in the future gives 0 instead of a
    // negative figure.
    const struct {
        std::string started;
        std::string state;
        std::optional<std::int64_t> uptime;
    } uptimes[] = {
        {"2024-05-01T10:00:00Z", "running", 125},
        {" 2024-05-01T10:00:00.123456789Z ", "running", 125},
        {"2024-05-01T10:00:00.123Z", "exited", std::nullopt},
        {"2024-05-01T10:00:00Z", "Running", std::nullopt},
        {"0001-01-01T00:00:00Z", "running", std::nullopt},
        {"2024-05-01T10:00:00", "running", std::nullopt},
        {"2024-05-01 10:00:00Z", "running", std::nullopt},
        {"2024-0x-01T10:00:00Z", "running", std::nullopt},
        {"+024-05-01T10:00:00Z", "running", now - (days_from_civil(24, 5, 1) * 86400 + 36000)},
        {"2024-05-01T1+:00:00Z", "running", std::nullopt},
        {"2024-05-01T10:+2:00Z", "running", 5},
        {"2030-01-01T00:00:00Z", "running", 0},
        {"", "running", std::nullopt},
    };
    // A plus sign may lead a number field: "10:+2:00" is 10:02:00 and gives 5 seconds, and "+024"
    // is year 24. In "1+" the sign does not lead, so the time is refused.
    for (const auto& c : uptimes) EXPECT_EQ(container_uptime(c.started, c.state, now), c.uptime) << c.started;
    EXPECT_EQ(container_uptime("2024-05-01T10:00:00Z", "running", -1), std::nullopt);

    using Rows = std::vector<std::vector<std::string_view>>;
    // The carriage return goes with its line feed. An empty line inside the output stays as a row
    // with one empty field, but the final newline opens no further row. The fields are views, so
    // the text must outlive the rows.
    EXPECT_EQ(docker_output_rows("a\tb\r\n\nc\t\n"), (Rows{{"a", "b"}, {""}, {"c", ""}}));
    EXPECT_EQ(docker_output_rows(""), Rows{});
    EXPECT_EQ(docker_output_rows("x"), (Rows{{"x"}}));
}

TEST_F(DockerListingTest, ListsSkipShortLinesAndKeepEmptyFields) {
    // In the ps output the first row ends with a carriage return, the next line is empty, "short"
    // has five of the six fields, and id2 has an empty ports field followed by a seventh.
    test::StubDocker stub(
        "case \"$1\" in\n"
        "ps) printf 'id1\\tweb\\timg\\trunning\\tUp 2 minutes\\t0.0.0.0:80->80/tcp\\r\\n\\nshort\\ta\\tb\\tc\\td\\n"
        "id2\\tidle\\timg\\texited\\tExited (0)\\t\\textra\\n';;\n"
        "images) printf 'sha\\trepo\\tlatest\\t1.2MB\\t2 days ago\\nbad\\tline\\tof\\tfour\\n';;\n"
        "esac");
    // The empty and five-field lines vanish, while id2 keeps its empty ports and loses the surplus
    // field. Comparing dumps also pins the order of the keys.
    EXPECT_EQ(ok("docker_list_containers", {{"all", true}}).dump(), json::array({{{"id", "id1"},
                                                                                  {"names", "web"},
                                                                                  {"image", "img"},
                                                                                  {"state", "running"},
                                                                                  {"status", "Up 2 minutes"},
                                                                                  {"ports", "0.0.0.0:80->80/tcp"}},
                                                                                 {{"id", "id2"},
                                                                                  {"names", "idle"},
                                                                                  {"image", "img"},
                                                                                  {"state", "exited"},
                                                                                  {"status", "Exited (0)"},
                                                                                  {"ports", ""}}})
                                                                        .dump());
    // This call is made for its recorded arguments, which must lack "-a".
    ok("docker_list_containers", {{"all", false}});
    EXPECT_EQ(ok("docker_list_images").dump(), json::array({{{"id", "sha"},
                                                             {"repository", "repo"},
                                                             {"tag", "latest"},
                                                             {"size", "1.2MB"},
                                                             {"created_since", "2 days ago"}}})
                                                   .dump());
    const std::string container_format = "{{.ID}}\t{{.Names}}\t{{.Image}}\t{{.State}}\t{{.Status}}\t{{.Ports}}";
    EXPECT_EQ(stub.calls(),
              (Calls{{"ps", "-a", "--format", container_format},
                     {"ps", "--format", container_format},
                     {"images", "--format", "{{.ID}}\t{{.Repository}}\t{{.Tag}}\t{{.Size}}\t{{.CreatedSince}}"}}));
    EXPECT_EQ(err("docker_list_containers"),
              "invalid args `all` for command `docker_list_containers`: command docker_list_containers missing "
              "required key all");
}

TEST_F(DockerListingTest, StatsVolumesAndLogsThroughTheirRuns) {
    // The name is the fifth argument of stats and volume but the fourth of inspect, so a change in
    // the arguments passed would send the cases down the wrong branch. In "printf --" the dashes
    // end the options, which lets the text "--" be printed.
    test::StubDocker stub(
        "case \"$1\" in\n"
        "stats) [ \"$5\" = web ] && printf ' 12.5%%\\t100MiB / 1.5GiB\\tjunk\\n' || printf -- '--\\t5MiB\\n';;\n"
        "inspect) [ \"$4\" = web ] && printf 'exited\\t2024-05-01T10:00:00.123Z\\n' || printf 'running\\n';;\n"
        "volume) case \"$5\" in empty) ;; blank) printf '\\n';; two) printf 'a\\tb\\n';; "
        "*) printf 'data\\t/var/lib/docker/volumes/data/_data\\tlocal\\textra\\n';; esac;;\n"
        "logs) printf 'line 1\\nline 2\\n'; printf 'err\\n' >&2;;\n"
        "esac");
    // The blanks around "web" are trimmed before docker is called. The start time is well formed,
    // so the null uptime comes from the state "exited" alone.
    EXPECT_EQ(ok("docker_stats", {{"id", " web "}}).dump(), json({{"cpu_percent", 12.5},
                                                                  {"mem_mb", 100.0},
                                                                  {"mem_limit_mb", 1536.0},
                                                                  {"uptime_seconds", nullptr},
                                                                  {"state", "exited"}})
                                                                .dump());
    // The unreadable "--" becomes 0.0 here, though the parser itself reports no value. Without a
    // start time the uptime is null even for a running container.
    EXPECT_EQ(ok("docker_stats", {{"id", "other"}}).dump(), json({{"cpu_percent", 0.0},
                                                                  {"mem_mb", 5.0},
                                                                  {"mem_limit_mb", 0.0},
                                                                  {"uptime_seconds", nullptr},
                                                                  {"state", "running"}})
                                                                .dump());
    // Trimming comes before the check, so blanks count as an empty id. Docker would read an id
    // with a leading dash as an option.
    EXPECT_EQ(err("docker_stats", {{"id", "  "}}), "container id vide");
    EXPECT_EQ(err("docker_stats", {{"id", "-a"}}), "id is invalid");
    EXPECT_EQ(
        ok("docker_volume_inspect", {{"name", " data "}}).dump(),
        json({{"name", "data"}, {"mountpoint", "/var/lib/docker/volumes/data/_data"}, {"driver", "local"}}).dump());
    // No output and one blank line are told apart: the second is a malformed line, whose text,
    // here nothing, ends the message. Fewer than three fields is malformed, while the surplus
    // fourth of "data" was ignored.
    EXPECT_EQ(err("docker_volume_inspect", {{"name", "empty"}}), "empty inspect output");
    EXPECT_EQ(err("docker_volume_inspect", {{"name", "blank"}}), "unexpected inspect format: ");
    EXPECT_EQ(err("docker_volume_inspect", {{"name", "two"}}), "unexpected inspect format: a\tb");
    EXPECT_EQ(err("docker_volume_inspect", {{"name", " "}}), "name is empty");
    EXPECT_EQ(err("docker_volume_inspect", {{"name", "--help"}}), "name is invalid");
    // Only standard output is returned, without the stub's "err". A tail of 0 is handed to docker
    // and not treated as unset.
    EXPECT_EQ(ok("docker_logs", {{"id", "web"}, {"tail", 0}}), "line 1\nline 2\n");
    EXPECT_EQ(err("docker_logs", {{"id", "-f"}, {"tail", 10}}), "id is invalid");
    EXPECT_EQ(err("docker_logs", {{"id", "web"}, {"tail", "abc"}}),
              "invalid args `tail` for command `docker_logs`: invalid type: string \"abc\", expected u32");
    EXPECT_EQ(err("docker_logs", {{"id", "web"}, {"tail", -1}}).rfind("invalid args `tail`", 0), 0u);
    const std::string stats_format = "{{.CPUPerc}}\t{{.MemUsage}}";
    const std::string state_format = "{{.State.Status}}\t{{.State.StartedAt}}";
    const std::string volume_format = "{{.Name}}\t{{.Mountpoint}}\t{{.Driver}}";
    // A valid docker_stats call makes two runs, stats and then inspect. The refused ids, names and
    // tails are absent, so they were rejected before docker was started.
    EXPECT_EQ(stub.calls(), (Calls{{"stats", "--no-stream", "--format", stats_format, "web"},
                                   {"inspect", "--format", state_format, "web"},
                                   {"stats", "--no-stream", "--format", stats_format, "other"},
                                   {"inspect", "--format", state_format, "other"},
                                   {"volume", "inspect", "--format", volume_format, "data"},
                                   {"volume", "inspect", "--format", volume_format, "empty"},
                                   {"volume", "inspect", "--format", volume_format, "blank"},
                                   {"volume", "inspect", "--format", volume_format, "two"},
                                   {"logs", "--tail", "0", "web"}}));
}

TEST_F(DockerListingTest, RealContainersRunningStoppedAndWithoutPorts) {
    QZN_REQUIRE_TEST_DOCKER();
    test::ContainerSweep sweep;
    const auto web = test::test_container_name("qzn-listing-", "web");
    const auto quiet = test::test_container_name("qzn-listing-", "quiet");
    const auto done = test::test_container_name("qzn-listing-", "done");
    const auto volume = test::test_container_name("qzn-listing-", "vol");
    // The sweep gets the names before the first container is created, so it holds them even when
    // an ASSERT below leaves the test early.
    sweep.names = {web, quiet, done};
    const std::string image = "qzn-test/server:latest";
    // The empty host port lets Docker pick a free one on loopback, hence the later check looks
    // only for "->8080/tcp".
    ASSERT_TRUE(run_docker({"run", "-d", "--name", web, "-p", "127.0.0.1::8080", image}).ok);
    ASSERT_TRUE(run_docker({"run", "-d", "--name", quiet, image, "/bin/busybox", "sh", "-c",
                            "echo one; echo two; echo three; exec sleep 600"})
                    .ok);
    // Without "-d" the client waits for the container to end, so it has already exited when the
    // lists are read.
    ASSERT_TRUE(run_docker({"run", "--name", done, image, "/bin/busybox", "true"}).ok);
    ASSERT_TRUE(run_docker({"volume", "create", volume}).ok);

    // A name that is not listed gives a null value, which is how the absence of the stopped
    // container is checked.
    auto find = [](const json& list, const std::string& name) {
        for (const auto& c : list)
            if (c["names"] == name) return c;
        return json();
    };
    const auto running = ok("docker_list_containers", {{"all", false}});
    EXPECT_EQ(find(running, done), json());
    const auto all = ok("docker_list_containers", {{"all", true}});
    EXPECT_EQ(find(all, web)["state"], "running");
    EXPECT_NE(find(all, web)["ports"].get<std::string>().find("->8080/tcp"), std::string::npos);
    EXPECT_EQ(find(all, web)["image"], image);
    EXPECT_EQ(find(all, quiet)["ports"], "");
    EXPECT_EQ(find(all, done)["state"], "exited");
    EXPECT_EQ(find(all, done)["ports"], "");

    bool has_image = false;
    for (const auto& i : ok("docker_list_images"))
        has_image |= i["repository"] == "qzn-test/server" && i["tag"] == "latest";
    EXPECT_TRUE(has_image);

    const auto stats = ok("docker_stats", {{"id", web}});
    std::vector<std::string> keys;
    for (auto it = stats.begin(); it != stats.end(); ++it) keys.push_back(it.key());
    // The keys were collected in iteration order, so their order is checked too; sorted keys would
    // put "mem_limit_mb" before "mem_mb".
    EXPECT_EQ(keys, (std::vector<std::string>{"cpu_percent", "mem_mb", "mem_limit_mb", "uptime_seconds", "state"}));
    EXPECT_EQ(stats["state"], "running");
    ASSERT_TRUE(stats["uptime_seconds"].is_number_integer());
    // The bound leaves room for a slow machine and still catches a time zone slip of an hour,
    // which would give at least 3600.
    EXPECT_LT(stats["uptime_seconds"].get<std::int64_t>(), 600);
    EXPECT_GT(stats["mem_mb"].get<double>(), 0.0);
    EXPECT_GT(stats["mem_limit_mb"].get<double>(), stats["mem_mb"].get<double>());
    const auto stopped = ok("docker_stats", {{"id", done}});
    EXPECT_EQ(stopped["state"], "exited");
    EXPECT_EQ(stopped["uptime_seconds"], nullptr);
    EXPECT_NE(err("docker_stats", {{"id", "qzn-no-such-container"}}), "");

    // The container writes its lines once it has started.
    qzn::test::poll_until(
        [&] {
            // All three lines must have arrived: with only two written, a tail of 2 would return
            // "one" and "two".
            return run_docker({"logs", quiet}).text == "one\ntwo\nthree\n";
        },
        std::chrono::seconds(30), std::chrono::milliseconds(100));
    EXPECT_EQ(ok("docker_logs", {{"id", quiet}, {"tail", 2}}), "two\nthree\n");
    EXPECT_EQ(ok("docker_logs", {{"id", quiet}, {"tail", 0}}), "");

    const auto vol = ok("docker_volume_inspect", {{"name", volume}});
    EXPECT_EQ(vol["name"], volume);
    EXPECT_EQ(vol["driver"], "local");
    EXPECT_NE(vol["mountpoint"].get<std::string>().find(volume), std::string::npos);
    run_docker({"volume", "rm", volume});
}

}  // namespace
}  // namespace qzn
