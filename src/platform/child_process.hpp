#pragma once
// Child processes started with a fixed program and an argument list (never
// through a shell), and the one-process slots of the managers that own a
// long-running child.
#include <sys/types.h>

#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qzn {

// A started child with its standard input, output and error pipes (-1 when
// the child inherited ours).
struct ChildProcess {
    pid_t pid = -1;
    int stdin_fd = -1;
    int stdout_fd = -1;
    int stderr_fd = -1;

    // Ends the child (SIGKILL; errors ignored), waits for it and closes the
    // pipes. Answers the wait status, or nothing when the wait failed.
    std::optional<int> kill_and_wait();
    // Asks the child to finish (SIGINT), gives it `grace` to do so, then
    // kills it; waits for it either way and closes the pipes. Answers the
    // wait status, or nothing when the wait failed.
    std::optional<int> interrupt_and_wait(std::chrono::milliseconds grace);
    // Waits for the child to end by itself and closes the pipes. Answers the
    // wait status, or nothing when the wait failed.
    std::optional<int> wait();
    // Waits for the child to end by itself until `deadline`: its wait status
    // (the pipes then closed), or nothing while it still runs (left as is).
    std::optional<int> wait_until(std::chrono::steady_clock::time_point deadline);
    // True while the child has not ended; reaps it when it has.
    bool running();
    void close_pipes();
};

// Starts `argv[0]` (looked up in PATH) with its arguments; the child gets
// no descriptor of ours beyond its standard three. Throws std::system_error
// on failure.
ChildProcess spawn_process(const std::vector<std::string>& argv, bool with_pipes);
// The same for a child whose standard input, output and error all go to
// /dev/null: nothing of it is read, and nothing of ours leaks to it.
ChildProcess spawn_silent(const std::vector<std::string>& argv);

// Runs a program to its end and answers its exit code and standard output
// (and its error output, and the signal that ended it, if one did). Every
// program gets a time limit: one that has not ended by then is killed with
// whatever it started (it runs in a process group of its own), and the call
// answers at once, timed out, even when the kill is not permitted (a program
// that became root): such a child is reaped whenever it ends.
struct RunResult {
    int exit_code = -1;
    std::string output;
    std::string error_output;
    std::optional<int> signal;
    bool timed_out = false;  // ended by us at its deadline
};
RunResult run_program(const std::vector<std::string>& argv, std::chrono::milliseconds time_limit);

// What a command answers when a program it ran passed its time limit:
// "{what} n'a pas fini en 2 min : le programme a été arrêté."
std::string time_limit_text(std::string_view what, std::chrono::milliseconds time_limit);

// Starts a program (looked up in PATH, standard input from /dev/null) and
// forgets it: it is not our child, so nothing here waits for it or leaves a
// zombie behind. Throws std::system_error with the spawn's error.
void launch_detached(const std::vector<std::string>& argv);

// Hands a folder, a file or a URL to the desktop's default handler.
void open_with_desktop(const std::string& target);

// The slot of a manager that runs at most one child at a time.
struct ProcessSlot {
    std::mutex mutex;
    bool broken = false;  // a holder failed inside the lock
    std::optional<ChildProcess> process;
};

// How long a stopped child may take to finish its files after SIGINT before
// it is killed.
inline constexpr std::chrono::seconds kStopGrace{10};

// Takes the child out of the slot, ends it (SIGINT, then SIGKILL after
// kStopGrace) and waits for it. Fails with "lock_error" on a broken slot and
// with `none_text` when the slot is empty.
void stop_slot_process(ProcessSlot& slot, const char* none_text);

}  // namespace qzn
