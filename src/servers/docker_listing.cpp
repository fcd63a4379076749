/*
 * Answers read-only questions about the local Docker engine: its containers and images, the usage
 * and logs of one container, and the details of one volume. Apart from the logs, each command asks
 * the client for tab-separated columns, cuts the text into fields with docker_output_rows or
 * first_line, and copies or parses them into a record. The fields are views into the client's
 * output, so that string must stay alive until the record is filled. The parsers near the end run
 * no client and read no clock; the current time is passed in.
 */
#include "servers/docker_listing.hpp"

#include <charconv>
#include <chrono>

#include "core/binding.hpp"
#include "core/ctx.hpp"
#include "core/errors.hpp"
#include "core/text.hpp"
#include "servers/docker_runner.hpp"

namespace qzn {

namespace {

// The column order is the order in which the handlers below read the fields, so a column moved or
// added here needs the same change there. Tabs separate the columns because statuses and port
// lists contain spaces.
constexpr const char* kContainerFormat = "{{.ID}}\t{{.Names}}\t{{.Image}}\t{{.State}}\t{{.Status}}\t{{.Ports}}";
constexpr const char* kImageFormat = "{{.ID}}\t{{.Repository}}\t{{.Tag}}\t{{.Size}}\t{{.CreatedSince}}";
constexpr const char* kStatsFormat = "{{.CPUPerc}}\t{{.MemUsage}}";
constexpr const char* kStateFormat = "{{.State.Status}}\t{{.State.StartedAt}}";
constexpr const char* kVolumeFormat = "{{.Name}}\t{{.Mountpoint}}\t{{.Driver}}";

// A decimal floating-point number that is the whole text.
std::optional<double> read_double(std::string_view text) {
    double value = 0;
    const auto* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    // from_chars stops at the first character it cannot use, so "1.5x" yields 1.5 with `ptr` short
    // of the end. Comparing the two refuses such a text.
    if (ec != std::errc() || ptr != end) return std::nullopt;
    return value;
}

// 1 to 4 bytes: digits, optionally after one sign.
std::optional<std::int64_t> parse_small_int(std::string_view text) {
    // Four bytes are enough for a year and keep the value within 9999, so the sum below cannot
    // overflow.
    if (text.empty() || text.size() > 4) return std::nullopt;
    bool negative = false;
    if (text[0] == '+' || text[0] == '-') {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    // A sign alone leaves nothing to read: "-" is refused, not taken as 0.
    if (text.empty()) return std::nullopt;
    std::int64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return negative ? -value : value;
}

// Two characters: two digits, or a plus sign and one digit.
std::optional<std::int64_t> parse_two_digits(std::string_view text) {
    if (text.size() != 2) return std::nullopt;
    // "+7" reads as 7, while "-7" fails the digit test below. The result is thus never negative,
    // and the caller can cast it to an unsigned month or day.
    if (text[0] == '+') text.remove_prefix(1);
    std::int64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

// The first line of the output (without its line end), or "" when there is
// none.
std::string_view first_line(std::string_view output QZN_LIFETIMEBOUND) {
    // Without a line end, find gives npos and substr keeps the whole text.
    auto line = output.substr(0, output.find('\n'));
    if (line.ends_with('\r')) line.remove_suffix(1);
    return line;
}

// The result points into the argument, so with a temporary string it may be used only within the
// same full expression.
template <TemporaryString Text>
std::string_view first_line(Text&& output QZN_LIFETIMEBOUND) {
    return first_line(std::string_view(output));
}

// Whole seconds since the Unix epoch, the scale on which container_uptime computes the start time,
// so the two can be subtracted.
std::int64_t now_seconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

struct DockerListContainersArgs {
    bool all = false;
};
constexpr std::string_view record_name(const DockerListContainersArgs*) {
    return "DockerListContainersArgs";
}
template <typename V, typename R>
requires same_record<R, DockerListContainersArgs>
void visit(V& v, R& r) {
    v.field("all", r.all);
}

struct DockerContainer {
    std::string id;
    std::string names;
    std::string image;
    std::string state;
    std::string status;
    std::string ports;
};
constexpr std::string_view record_name(const DockerContainer*) {
    return "DockerContainer";
}
template <typename V, typename R>
requires same_record<R, DockerContainer>
void visit(V& v, R& r) {
    v.field("id", r.id);
    v.field("names", r.names);
    v.field("image", r.image);
    v.field("state", r.state);
    v.field("status", r.status);
    v.field("ports", r.ports);
}

struct DockerImage {
    std::string id;
    std::string repository;
    std::string tag;
    std::string size;
    std::string created_since;
};
constexpr std::string_view record_name(const DockerImage*) {
    return "DockerImage";
}
template <typename V, typename R>
requires same_record<R, DockerImage>
void visit(V& v, R& r) {
    v.field("id", r.id);
    v.field("repository", r.repository);
    v.field("tag", r.tag);
    v.field("size", r.size);
    v.field("created_since", r.created_since);
}

struct DockerStatsArgs {
    std::string id;
};
constexpr std::string_view record_name(const DockerStatsArgs*) {
    return "DockerStatsArgs";
}
template <typename V, typename R>
requires same_record<R, DockerStatsArgs>
void visit(V& v, R& r) {
    v.field("id", r.id);
}

// Memory figures are in MiB. A 0 in the usage fields can also mean that the client's text could
// not be read. `uptime_seconds` is empty unless the container is running and its start time is
// readable.
struct DockerStats {
    double cpu_percent = 0;
    double mem_mb = 0;
    double mem_limit_mb = 0;
    std::optional<std::int64_t> uptime_seconds;
    std::string state;
};
constexpr std::string_view record_name(const DockerStats*) {
    return "DockerStats";
}
template <typename V, typename R>
requires same_record<R, DockerStats>
void visit(V& v, R& r) {
    v.field("cpu_percent", r.cpu_percent);
    v.field("mem_mb", r.mem_mb);
    v.field("mem_limit_mb", r.mem_limit_mb);
    v.field("uptime_seconds", r.uptime_seconds);
    v.field("state", r.state);
}

struct DockerVolumeArgs {
    std::string name;
};
constexpr std::string_view record_name(const DockerVolumeArgs*) {
    return "DockerVolumeArgs";
}
template <typename V, typename R>
requires same_record<R, DockerVolumeArgs>
void visit(V& v, R& r) {
    v.field("name", r.name);
}

struct DockerVolume {
    std::string name;
    std::string mountpoint;
    std::string driver;
};
constexpr std::string_view record_name(const DockerVolume*) {
    return "DockerVolume";
}
template <typename V, typename R>
requires same_record<R, DockerVolume>
void visit(V& v, R& r) {
    v.field("name", r.name);
    v.field("mountpoint", r.mountpoint);
    v.field("driver", r.driver);
}

struct DockerLogsArgs {
    std::string id;
    std::uint32_t tail = 0;
};
constexpr std::string_view record_name(const DockerLogsArgs*) {
    return "DockerLogsArgs";
}
template <typename V, typename R>
requires same_record<R, DockerLogsArgs>
void visit(V& v, R& r) {
    v.field("id", r.id);
    v.field("tail", r.tail);
}

std::vector<DockerContainer> docker_list_containers(Ctx&, const Caller&, const DockerListContainersArgs& r) {
    std::vector<std::string> args = {"ps"};
    // Without -a the client lists running containers only.
    if (r.all) args.emplace_back("-a");
    args.insert(args.end(), {"--format", kContainerFormat});
    const auto output = docker_output(args);
    std::vector<DockerContainer> out;
    for (const auto& f : docker_output_rows(output)) {
        // The indexes below need six fields. A shorter row, such as the single empty field of a
        // blank line, is skipped and the rest of the list is still answered.
        if (f.size() < 6) continue;
        out.push_back({std::string(f[0]), std::string(f[1]), std::string(f[2]), std::string(f[3]), std::string(f[4]),
                       std::string(f[5])});
    }
    return out;
}

std::vector<DockerImage> docker_list_images(Ctx&, const Caller&, const NoArgs&) {
    const auto output = docker_output({"images", "--format", kImageFormat});
    std::vector<DockerImage> out;
    for (const auto& f : docker_output_rows(output)) {
        if (f.size() < 5) continue;
        out.push_back({std::string(f[0]), std::string(f[1]), std::string(f[2]), std::string(f[3]), std::string(f[4])});
    }
    return out;
}

// Takes two client runs, since stats gives the usage but neither the state nor the start time,
// which come from inspect. The runs see the container at different moments, so one that stops in
// between can show usage next to a state other than "running".
DockerStats docker_stats(Ctx&, const Caller&, const DockerStatsArgs& r) {
    const std::string id(trim_ws(r.id));
    if (id.empty()) fail("container id vide");
    refuse_option_like(id, "id");
    // --no-stream makes the client print one sample and exit; otherwise it would keep refreshing
    // and this call would not return.
    const auto usage_output = docker_output({"stats", "--no-stream", "--format", kStatsFormat, id});
    const auto usage = trim_ws(first_line(usage_output));
    const auto tab = usage.find('\t');
    // With no tab the whole line is the CPU text and the memory text stays empty, which
    // parse_mem_usage reads as 0 used and 0 limit.
    const auto cpu_text = usage.substr(0, tab);
    std::string_view mem_text;
    if (tab != std::string_view::npos) {
        mem_text = usage.substr(tab + 1);
        mem_text = mem_text.substr(0, mem_text.find('\t'));
    }
    const auto [mem_mb, mem_limit_mb] = parse_mem_usage(mem_text);
    // A text that is no number, such as "--", is answered as 0 and does not fail the command.
    const auto cpu = parse_cpu_percent(cpu_text).value_or(0.0);
    const auto state_output = docker_output({"inspect", "--format", kStateFormat, id});
    const auto state_line = trim_ws(first_line(state_output));
    const auto state_tab = state_line.find('\t');
    const auto state = trim_ws(state_line.substr(0, state_tab));
    // Without a tab there is no start time: the uptime is then left empty, but the state is still
    // answered.
    const auto started =
        state_tab == std::string_view::npos ? std::string_view() : trim_ws(state_line.substr(state_tab + 1));
    const auto uptime = container_uptime(started, state, now_seconds());
    return {cpu, mem_mb, mem_limit_mb, uptime, std::string(state)};
}

DockerVolume docker_volume_inspect(Ctx&, const Caller&, const DockerVolumeArgs& r) {
    const std::string name(trim_ws(r.name));
    if (name.empty()) fail("name is empty");
    refuse_option_like(name, "name");
    const auto output = docker_output({"volume", "inspect", "--format", kVolumeFormat, name});
    const auto rows = docker_output_rows(output);
    // front() needs at least one row, so empty output is refused first.
    if (rows.empty()) fail("empty inspect output");
    const auto& f = rows.front();
    if (f.size() < 3) fail("unexpected inspect format: {}", first_line(output));
    return {std::string(f[0]), std::string(f[1]), std::string(f[2])};
}

// The id goes to the client as sent, neither trimmed nor refused when empty as in docker_stats.
// The log text is not trimmed here either, which leaves its indentation and line ends alone.
std::string docker_logs(Ctx&, const Caller&, const DockerLogsArgs& r) {
    refuse_option_like(r.id, "id");
    return docker_output({"logs", "--tail", std::to_string(r.tail), r.id});
}

}  // namespace

// A line gives one field more than it has tabs: "a\t\tb" becomes "a", "" and "b", and a blank line
// one empty field. Empty columns therefore keep their place, and callers can index by column. A
// line end at the very end of the output adds no row.
std::vector<std::vector<std::string_view>> docker_output_rows(std::string_view output) {
    std::vector<std::vector<std::string_view>> rows;
    while (!output.empty()) {
        const auto end = output.find('\n');
        auto line = output.substr(0, end);
        output = end == std::string_view::npos ? std::string_view() : output.substr(end + 1);
        // Otherwise the carriage return would stay in the last field of the row.
        if (line.ends_with('\r')) line.remove_suffix(1);
        std::vector<std::string_view> fields;
        for (;;) {
            const auto tab = line.find('\t');
            fields.push_back(line.substr(0, tab));
            if (tab == std::string_view::npos) break;
            line.remove_prefix(tab + 1);
        }
        rows.push_back(std::move(fields));
    }
    return rows;
}

// Trimming before and after the percent sign lets " 12.5 % " read as 12.5. Empty or unreadable
// text gives nullopt, and the caller picks the fallback.
std::optional<double> parse_cpu_percent(std::string_view text) {
    text = trim_ws(text);
    while (text.ends_with('%')) text.remove_suffix(1);
    text = trim_ws(text);
    if (text.empty()) return std::nullopt;
    return read_double(text);
}

// "512MiB / 2GiB" gives {512, 2048}. Text without a slash is read as usage alone with a limit of
// 0, and a second slash ends the limit.
std::pair<double, double> parse_mem_usage(std::string_view text) {
    const auto slash = text.find('/');
    if (slash == std::string_view::npos) return {parse_size_mib(text), 0.0};
    auto limit = text.substr(slash + 1);
    limit = limit.substr(0, limit.find('/'));
    return {parse_size_mib(text.substr(0, slash)), parse_size_mib(limit)};
}

// "1.5GiB" splits into 1.5 and "gib" and gives 1536. Decimal and binary unit names use the same
// factor of 1024, and letter case does not matter. A number without a unit counts as bytes, so
// "1048576" gives 1.
double parse_size_mib(std::string_view text) {
    text = trim_ws(text);
    std::size_t digits = 0;
    while (digits < text.size() && ((text[digits] >= '0' && text[digits] <= '9') || text[digits] == '.')) ++digits;
    // The scan takes digits and dots only, so the number is never negative. A prefix that is empty
    // or has two dots, like "1.2.3", cannot be read and counts as 0.
    const double number = read_double(text.substr(0, digits)).value_or(0.0);
    const auto unit = to_lower_ascii(trim_ws(text.substr(digits)));
    if (unit.empty() || unit == "b") return number / 1048576.0;
    if (unit == "kb" || unit == "kib") return number / 1024.0;
    if (unit == "gb" || unit == "gib") return number * 1024.0;
    if (unit == "tb" || unit == "tib") return number * 1024.0 * 1024.0;
    return number;  // "mb", "mib" and any unit we do not know
}

// Days from 1970-01-01 to the given date in the Gregorian calendar, negative before it. For
// 1970-01-01 itself, y is 1969, era 4, yoe 369, doy 306 and doe 135080; 4 * 146097 + 135080 -
// 719468 is 0.
std::int64_t days_from_civil(std::int64_t year, std::uint32_t month, std::uint32_t day) {
    // Years are counted from March, so January and February belong to the year before and a leap
    // day falls at the year's very end, where it shifts no other month.
    const std::int64_t y = month < 3 ? year - 1 : year;
    // Integer division rounds toward zero; taking off 399 first makes it round down for negative
    // years, so year -1 falls in era -1 and yoe stays within 0 to 399.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yoe = y - era * 400;
    const std::int64_t mp = month >= 3 ? std::int64_t(month) - 3 : std::int64_t(month) + 9;
    // With March as month 0, (153 * mp + 2) / 5 is the number of days before the month: 0 for
    // March, 31 for April, 61 for May.
    const std::int64_t doy = (153 * mp + 2) / 5 + std::int64_t(day) - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // An era of 400 years has 146097 days, and 719468 days lie between March 1 of year 0 and the
    // Unix epoch.
    return era * 146097 + doe - 719468;
}

// With state "running" and now 86500, "1970-01-02T00:00:10Z" gives a start of 86410 and an uptime
// of 90 seconds.
std::optional<std::int64_t> container_uptime(std::string_view started, std::string_view state, std::int64_t now) {
    // A stopped container still reports when it was last started, which would otherwise be counted
    // as uptime.
    if (state != "running") return std::nullopt;
    started = trim_ws(started);
    // Year 1 is the zero time Docker gives for a container that was never started. Twenty
    // characters are the shortest full form, seconds plus "Z"; whatever follows the seconds is not
    // read, so the time is taken as UTC.
    if (started.size() < 10 || started.substr(0, 10) == "0001-01-01" || started.size() < 20) return std::nullopt;
    // The numbers are cut out at fixed offsets, so the separators must stand exactly where
    // expected.
    if (started[4] != '-' || started[7] != '-' || started[10] != 'T' || started[13] != ':' || started[16] != ':')
        return std::nullopt;
    const auto year = parse_small_int(started.substr(0, 4));
    const auto month = parse_two_digits(started.substr(5, 2));
    const auto day = parse_two_digits(started.substr(8, 2));
    const auto hour = parse_two_digits(started.substr(11, 2));
    const auto minute = parse_two_digits(started.substr(14, 2));
    const auto second = parse_two_digits(started.substr(17, 2));
    if (!year || !month || !day || !hour || !minute || !second || now < 0) return std::nullopt;
    const auto start =
        86400 * days_from_civil(*year, static_cast<std::uint32_t>(*month), static_cast<std::uint32_t>(*day)) +
        *hour * 3600 + *minute * 60 + *second;
    // A start later than `now`, as when the clock was set back, gives 0 and not a negative uptime.
    return now > start ? now - start : 0;
}

const ModuleDescriptor& docker_listing_module() {
    // The handlers have internal linkage, so other files reach them through this table; a new
    // command needs an entry here.
    static constexpr CommandBinding kCommands[] = {
        {.name = "docker_list_containers", .fn = bind<docker_list_containers>()},
        {.name = "docker_list_images", .fn = bind<docker_list_images>()},
        {.name = "docker_stats", .fn = bind<docker_stats>()},
        {.name = "docker_volume_inspect", .fn = bind<docker_volume_inspect>()},
        {.name = "docker_logs", .fn = bind<docker_logs>()},
    };
    static constexpr ModuleDescriptor kModule{"docker_listing", kCommands};
    return kModule;
}

}  // namespace qzn
