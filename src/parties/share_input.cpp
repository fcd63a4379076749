/*
 * Replays a viewer's pointer and key events on this machine through one shared synthesiser. An
 * event is decoded into a PointerEvent or a KeyEvent while the command's arguments are read, then
 * share_input_inject checks the switch, takes the synthesiser's lock and hands the event to
 * replay_pointer or replay_key. ShareInputState holds the switch and the synthesiser for all three
 * commands. The order in which the switch is stored, the held input released and the switch read
 * again under the lock keeps a late event from leaving a key down.
 */
#include "parties/share_input.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <variant>

#include "core/args.hpp"
#include "core/binding.hpp"
#include "core/ctx.hpp"
#include "core/db_steps.hpp"
#include "core/utf8.hpp"
#include "parties/browser_input.hpp"

namespace qzn {

namespace {

constexpr Logger kLog{"share-input"};

// x and y are fractions of the display's width and height, not pixels, so the viewer need not know
// this machine's resolution. delta_y matters only to the "wheel" action and counts scroll notches.
struct PointerEvent {
    double x = 0;
    double y = 0;
    std::string action;
    MouseButton button = MouseButton::Left;
    double delta_y = 0;
};

struct KeyEvent {
    std::string action;
    std::string key;
    std::string code;
    bool ctrl = false;
    bool shift = false;
    bool alt = false;
    bool meta = false;
};

using InputEvent = std::variant<PointerEvent, KeyEvent>;

// 1 the middle button, 2 the right one; anything else the left one.
MouseButton browser_button(std::optional<std::uint8_t> button) {
    // An empty optional compares unequal to any number, so an event without a button falls through
    // to the left one.
    if (button == 1) return MouseButton::Middle;
    if (button == 2) return MouseButton::Right;
    return MouseButton::Left;
}

// The kind is read first because it decides which other fields are asked for. Button, deltaY and
// the modifier flags may be absent and then take their defaults.
InputEvent read_input_event(const Args& a) {
    const Args event = a.object("event", "InputEvent");
    const std::string kind = event.str("kind");
    if (kind == "PointerEvent") {
        PointerEvent pointer;
        pointer.x = event.f64("x");
        pointer.y = event.f64("y");
        pointer.action = event.str("action");
        pointer.button = browser_button(opt_u8(event, "button"));
        pointer.delta_y = event.opt_f64("deltaY").value_or(0.0);
        return pointer;
    }
    if (kind == "KeyEvent") {
        KeyEvent key;
        key.action = event.str("action");
        key.key = event.str("key");
        key.code = event.str("code");
        key.ctrl = event.opt_bool("ctrl").value_or(false);
        key.shift = event.opt_bool("shift").value_or(false);
        key.alt = event.opt_bool("alt").value_or(false);
        key.meta = event.opt_bool("meta").value_or(false);
        return key;
    }
    event.invalid("kind", fmt::format("unknown variant `{}`, expected `PointerEvent` or `KeyEvent`", kind));
}

// A fraction of the display's side as a pixel: clamped to 0..1, rounded
// half away from zero.
int pixel_at(double fraction, int side) {
    // With a side of 1366, a fraction of 0.25 gives 341.5 and so pixel 342; -0.2 gives 0. The
    // second clamp comes before the cast because converting a double outside the range of int is
    // undefined.
    const double pixel = std::round(static_cast<double>(side) * std::clamp(fraction, 0.0, 1.0));
    return static_cast<int>(std::clamp(pixel, static_cast<double>(std::numeric_limits<std::int32_t>::min()),
                                       static_cast<double>(std::numeric_limits<std::int32_t>::max())));
}

// Runs one synthesiser step; its failure fails the command as "{label}: {e}".
template <typename Fn>
void step(std::string_view label, Fn&& fn) {
    // Only the synthesiser's own errors get the label; any other exception passes through
    // unchanged.
    try {
        fn();
    } catch (const InputSynthError& e) {
        fail("{}: {}", label, e.what());
    }
}

void replay_pointer(InputSynth& synth, const PointerEvent& event) {
    DisplayArea area;
    step("main_display", [&] { area = synth.primary_display(); });
    // The display's origin is added because the primary display need not start at 0,0: with area.x
    // 100 and a width of 1000, a fraction of 0.5 lands on 600.
    const int x = area.x + pixel_at(event.x, area.width);
    const int y = area.y + pixel_at(event.y, area.height);
    // Button actions move first because a button acts wherever the pointer stands, and an earlier
    // move event may have been lost or dropped.
    const auto move = [&] { step("move_mouse", [&] { synth.move_to(x, y); }); };
    if (event.action == "move") {
        move();
    } else if (event.action == "down") {
        move();
        step("button press", [&] { synth.button(event.button, Press::Down); });
    } else if (event.action == "up") {
        move();
        step("button release", [&] { synth.button(event.button, Press::Up); });
    } else if (event.action == "click") {
        move();
        step("button click", [&] { synth.click(event.button); });
    } else if (event.action == "wheel") {
        // Limits one event to ten notches either way: 40 becomes 10, 2.5 becomes 3, and 0.4 rounds
        // to 0 and sends nothing. The pointer is not moved for a scroll.
        const auto notches = static_cast<int>(std::round(std::clamp(event.delta_y, -10.0, 10.0)));
        if (notches != 0) step("scroll", [&] { synth.scroll(notches); });
    } else {
        fail("action pointer inconnue: {}", event.action);
    }
}

// The key of a viewer's event: its code when that names a key (the modifier
// keys are sent through the event's flags instead), else its `key` when
// that is one printable character.
std::optional<KeyChoice> viewer_key(const KeyEvent& event) {
    // A modifier's own event ends up sending nothing: "ShiftLeft" is turned away here, and its key
    // "Shift" has five characters, so the next test refuses it too.
    if (auto key = browser_code_key(event.code); key && !is_modifier_key(*key)) return key;
    const auto characters = utf8_characters(event.key);
    if (characters.size() != 1) return std::nullopt;
    const char32_t c = characters.front();
    // Leaves out the control characters, 0 to 31 and 127 to 159, which are not printable text.
    if (c < 32 || (c >= 127 && c <= 159)) return std::nullopt;
    return c;
}

void replay_key(InputSynth& synth, const KeyEvent& event) {
    // Checked before the key is looked up, so an unknown action fails even for a key that would be
    // ignored.
    if (event.action != "down" && event.action != "up") fail("action key inconnue: {}", event.action);
    const Press press = event.action == "down" ? Press::Down : Press::Up;
    const auto key = viewer_key(event);
    // A key that cannot be mapped is skipped without an error, before any modifier is pressed.
    if (!key) return;
    std::vector<NamedKey> modifiers;
    if (event.ctrl) modifiers.push_back(NamedKey::Control);
    if (event.shift) modifiers.push_back(NamedKey::Shift);
    if (event.alt) modifiers.push_back(NamedKey::Alt);
    if (event.meta) modifiers.push_back(NamedKey::Meta);
    // Modifiers are pressed and released around each single event, for "down" and "up" alike: Ctrl
    // with C down sends Control down, C down, Control up, while C itself stays held until its own
    // "up" event.
    for (const auto modifier : modifiers) step("modifier press", [&] { synth.key(modifier, Press::Down); });
    // The key's failure is kept until the modifiers are released; failing at once would leave them
    // held on this machine.
    std::optional<std::string> key_failure;
    try {
        synth.key(*key, press);
    } catch (const InputSynthError& e) {
        key_failure = fmt::format("key: {}", e.what());
    }
    // Released in the reverse of the order pressed. Each release is best effort, so one that fails
    // does not keep the others from being tried.
    for (auto modifier = modifiers.rbegin(); modifier != modifiers.rend(); ++modifier) {
        best_effort(kLog, "modifier release", [&] { synth.key(*modifier, Press::Up); });
    }
    if (key_failure) fail(*key_failure);
}

bool share_input_is_enabled(Ctx& ctx, const Caller&, const NoArgs&) {
    return ctx.state<ShareInputState>().enabled.load();
}

// Switching off lets go of what the viewer's events still hold down: a key
// or button pressed just before would otherwise stay pressed, its release
// being dropped with the other events.
struct ShareInputSwitchArgs {
    bool enabled = false;
};
constexpr std::string_view record_name(const ShareInputSwitchArgs*) {
    return "ShareInputSwitchArgs";
}
template <typename V, typename R>
requires same_record<R, ShareInputSwitchArgs>
void visit(V& v, R& r) {
    v.field("enabled", r.enabled);
}

// `event`: a pointer or a key event told apart by its `kind`, read by
// read_input_event with its own errors.
struct InputEventArg {
    InputEvent value;
    using ts_form = json;
    // The name passed in is ignored: read_input_event looks up "event" itself, so the field name
    // in the visit below has to stay the same.
    static InputEventArg read_arg(const Args& a, std::string_view) { return {read_input_event(a)}; }
};

struct ShareInputInjectArgs {
    InputEventArg event;
};
constexpr std::string_view record_name(const ShareInputInjectArgs*) {
    return "ShareInputInjectArgs";
}
template <typename V, typename R>
requires same_record<R, ShareInputInjectArgs>
void visit(V& v, R& r) {
    v.field("event", r.event);
}

Nothing share_input_set_enabled(Ctx& ctx, const Caller&, const ShareInputSwitchArgs& r) {
    const bool enabled = r.enabled;
    auto& state = ctx.state<ShareInputState>();
    // Stored before the release: an event still waiting for the lock then finds the switch off.
    // The other way round, it could press a key after the release, and nothing would let go of it.
    state.enabled = enabled;
    // A release that fails does not fail the command, and the switch stays off.
    if (!enabled) best_effort(kLog, "release held input", [&] { state.synth.release_all(); });
    return nullptr;
}

Nothing share_input_inject(Ctx& ctx, const Caller&, const ShareInputInjectArgs& r) {
    const InputEvent& event = r.event.value;
    auto& state = ctx.state<ShareInputState>();
    // Spares the lock while sharing is off. The event is dropped with a normal answer, so the
    // viewer's side sees no error.
    if (!state.enabled) return nullptr;
    state.synth.with([&](InputSynth& synth) {
        // Read again under the synthesiser's lock: once the switch is off
        // and its release has run, no event may press anything.
        if (!state.enabled) return;
        if (const auto* pointer = std::get_if<PointerEvent>(&event)) {
            replay_pointer(synth, *pointer);
        } else {
            replay_key(synth, std::get<KeyEvent>(event));
        }
    });
    return nullptr;
}

}  // namespace

const ModuleDescriptor& share_input_module() {
    static constexpr CommandBinding kCommands[] = {
        {.name = "share_input_is_enabled", .fn = bind<share_input_is_enabled>()},
        {.name = "share_input_set_enabled", .fn = bind<share_input_set_enabled>()},
        {.name = "share_input_inject", .fn = bind<share_input_inject>()},
    };
    // Registers the one ShareInputState of a runtime, which the commands then look up by its type.
    static constexpr StateBinding kStates[] = {
        {"ShareInputState", [](Runtime& r) { r.states.emplace<ShareInputState>(); }},
    };
    static constexpr ModuleDescriptor kModule{"share_input", kCommands, {}, {}, kStates};
    return kModule;
}

}  // namespace qzn
