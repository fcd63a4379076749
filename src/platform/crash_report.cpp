#include "platform/crash_report.hpp"

#include <execinfo.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <array>
#include <cstring>

namespace qzn::platform {

namespace {

constexpr std::array kCrashSignals{SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
constexpr int kFrames = 64;

// Writes `text` whole, as far as the output takes it.
void put(const char* text, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(STDERR_FILENO, text, size);
        if (n <= 0) return;
        text += n;
        size -= static_cast<std::size_t>(n);
    }
}

void put(const char* text) {
    put(text, std::strlen(text));
}

// The decimal form of `v` without the heap or locale.
void put_number(long v) {
    char digits[24];
    int i = sizeof digits;
    const bool negative = v < 0;
    unsigned long u = negative ? 0UL - static_cast<unsigned long>(v) : static_cast<unsigned long>(v);
    do {
        digits[--i] = static_cast<char>('0' + u % 10);
        u /= 10;
    } while (u != 0 && i > 1);
    if (negative) digits[--i] = '-';
    put(digits + i, sizeof digits - static_cast<std::size_t>(i));
}

const char* signal_name(int sig) {
    switch (sig) {
        case SIGSEGV: return "SIGSEGV";
        case SIGBUS: return "SIGBUS";
        case SIGILL: return "SIGILL";
        case SIGFPE: return "SIGFPE";
        case SIGABRT: return "SIGABRT";
        default: return "?";
    }
}

void on_crash(int sig, siginfo_t*, void*) {
    put("[crash] signal ");
    put_number(sig);
    put(" (");
    put(signal_name(sig));
    put(") in thread ");
    put_number(static_cast<long>(::syscall(SYS_gettid)));
    put("\n");
    void* frames[kFrames];
    const int n = ::backtrace(frames, kFrames);
    // Each frame's line starts with the tag too, so that whoever keeps only
    // the client's tagged lines keeps the trace.
    for (int i = 0; i < n; ++i) {
        put("[crash]   ");
        ::backtrace_symbols_fd(&frames[i], 1, STDERR_FILENO);
    }
    // SA_RESETHAND put the default action back: the signal ends the process.
    ::raise(sig);
}

}  // namespace

void report_crashes() {
    // The first call loads the unwinder, which a crashing process may no
    // longer be able to do.
    void* warm[1];
    (void)::backtrace(warm, 1);
    // A stack overflow leaves no stack to report on: the main thread's
    // report runs on a stack of its own.
    static std::array<char, 64 * 1024> alternate{};
    stack_t stack{};
    stack.ss_sp = alternate.data();
    stack.ss_size = alternate.size();
    ::sigaltstack(&stack, nullptr);
    struct sigaction action {};
    action.sa_sigaction = on_crash;
    action.sa_flags = SA_SIGINFO | SA_RESETHAND | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (const int sig : kCrashSignals) ::sigaction(sig, &action, nullptr);
}

}  // namespace qzn::platform
