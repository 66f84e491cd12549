/*
 * Installs a handler for fatal signals that writes a crash report into a chosen folder, prints a
 * short notice on stderr, then lets the process die of the same signal. Everything the handler
 * needs is prepared in installCrashHandler beforehand: the folder, the UTC offset, an alternate
 * stack and a warmed-up unwinder. The handler builds its text in fixed stack buffers through Text
 * and writes with raw write() calls. dumpFileName names the report after the local time of the
 * crash.
 */
#include "crash_handler.h"

#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <initializer_list>
#include <cstring>
#include <ctime>

namespace vistamo::app {
namespace {

// Everything the handler needs, fixed before any crash.
constexpr size_t kPathSize = PATH_MAX;
// Filled once by installCrashHandler and read by the handler; truncated to PATH_MAX − 1
// characters.
char dumpFolder_[kPathSize];
long utcOffset_ = 0;  // the local offset at installation (DST changes are not followed)
// The handler runs on this stack, so a crash caused by exhausting the normal stack can still be
// reported.
char alternateStack_[64 * 1024];

// A small appending writer over a fixed buffer; never writes past it.
struct Text {
    char* buffer;
    size_t size;
    size_t length = 0;
    // Stops one short of size, so the buffer always ends in a terminator.
    void add(const char* s) {
        while (*s && length + 1 < size)
            buffer[length++] = *s++;
        buffer[length] = '\0';
    }
    // Digits are produced least significant first, padded with zeros up to width, then reversed;
    // for example, 7 with width 2 gives "07". At most 23 digits are kept.
    void number(unsigned long long value, int width = 0, int base = 10) {
        char digits[24];
        int n = 0;
        do {
            digits[n++] = "0123456789abcdef"[value % unsigned(base)];
            value /= unsigned(base);
        } while (value && n < 23);
        while (n < width && n < 23)
            digits[n++] = '0';
        char text[25];
        for (int k = 0; k < n; ++k)
            text[k] = digits[n - 1 - k];
        text[n] = '\0';
        add(text);
    }
};

// Civil date of a day count since 1970-01-01 (proleptic Gregorian).
void civilFromDays(long long z, int& year, unsigned& month, unsigned& day) {
    // Shifts the count so that years begin in March and the leap day falls last. 400-year eras of
    // 146097 days are then split into year-of-era and day-of-year. For z = 0 this gives era 4, doe
    // 135080, yoe 369, doy 306 and mp 10, which is day 1 of month 1; the year then rises by one
    // because month ≤ 2.
    z += 719468;
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = unsigned(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long y = (long long)yoe + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    day = doy - (153 * mp + 2) / 5 + 1;
    month = mp < 10 ? mp + 3 : mp - 9;
    year = int(y + (month <= 2));
}

// Any signal not in the list is labelled just "signal".
const char* signalName(int signal) {
    switch (signal) {
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGFPE: return "SIGFPE";
    case SIGILL: return "SIGILL";
    case SIGABRT: return "SIGABRT";
    default: return "signal";
    }
}

// Retries after partial writes and gives up silently on an error or a zero-length write.
void writeAll(int fd, const char* text, size_t length) {
    while (length > 0) {
        const ssize_t n = write(fd, text, length);
        if (n <= 0)
            return;
        text += n;
        length -= size_t(n);
    }
}

extern "C" void onCrash(int signal, siginfo_t* info, void*) {
    char path[kPathSize];
    dumpFileName(dumpFolder_, (long long)time(nullptr), utcOffset_, path, sizeof path);
    const int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    // If the report cannot be opened, the notice on stderr is still written, naming the path it
    // tried.
    if (fd >= 0) {
        char head[512];
        Text report{head, sizeof head};
        report.add("Vistamo Player crash report\nsignal: ");  // notr: a file for developers
        report.number((unsigned long long)signal);
        report.add(" (");
        report.add(signalName(signal));
        report.add(")\naddress: 0x");
        report.number((unsigned long long)(uintptr_t)(info ? info->si_addr : nullptr), 0, 16);
        report.add("\nprocess: ");
        report.number((unsigned long long)getpid());
        report.add("\nbacktrace:\n");
        writeAll(fd, head, report.length);
        void* frames[64];
        const int count = backtrace(frames, 64);
        // The frames go straight to the file descriptor, with no symbol strings built in memory.
        backtrace_symbols_fd(frames, count, fd);
        close(fd);
    }
    char message[kPathSize + 128];
    Text line{message, sizeof message};
    line.add("Sorry, Vistamo Player has crashed, please contact to us for help! \ndump file : ");  // notr: a signal handler cannot translate
    line.add(path);
    line.add("\n");
    writeAll(STDERR_FILENO, message, line.length);
    // Die of the same signal, so the exit status says what happened.
    struct sigaction standard {};
    standard.sa_handler = SIG_DFL;
    sigemptyset(&standard.sa_mask);
    sigaction(signal, &standard, nullptr);
    raise(signal);
}

}  // namespace

void dumpFileName(const char* folder, long long epochSeconds, long utcOffset, char* out, size_t size) {
    if (size == 0)
        return;
    // Floors the division for times before the epoch: a local time of −1 becomes day −1 at second
    // 86399.
    const long long local = epochSeconds + utcOffset;
    long long days = local / 86400, seconds = local % 86400;
    if (seconds < 0) {
        seconds += 86400;
        --days;
    }
    int year;
    unsigned month, day;
    civilFromDays(days, year, month, day);
    Text name{out, size};
    name.add(folder);
    name.add("/");
    // A negative year is written as 0000. For example, 3661 seconds past midnight gives the suffix
    // "_010101".
    name.number((unsigned long long)(year < 0 ? 0 : year), 4);
    name.number(month, 2);
    name.number(day, 2);
    name.add("_");
    name.number((unsigned long long)(seconds / 3600), 2);
    name.number((unsigned long long)(seconds / 60 % 60), 2);
    name.number((unsigned long long)(seconds % 60), 2);
    name.add(".dmp");
}

void installCrashHandler(const char* dumpFolder) {
    // strncpy does not terminate a string that fills the buffer, hence the explicit terminator.
    std::strncpy(dumpFolder_, dumpFolder, kPathSize - 1);
    dumpFolder_[kPathSize - 1] = '\0';
    const time_t now = time(nullptr);
    struct tm local {};
    localtime_r(&now, &local);
    // tm_gmtoff is read once here and reused for every later report.
    utcOffset_ = local.tm_gmtoff;
    // The first backtrace() loads the unwinder; later calls in the handler
    // then allocate nothing.
    void* warmUp[1];
    backtrace(warmUp, 1);
    stack_t stack{};
    stack.ss_sp = alternateStack_;
    stack.ss_size = sizeof alternateStack_;
    sigaltstack(&stack, nullptr);
    struct sigaction action {};
    action.sa_sigaction = onCrash;
    // SA_SIGINFO supplies the faulting address, and SA_ONSTACK selects the alternate stack.
    // SA_RESETHAND restores the default action on entry, so a second fault inside the handler
    // kills the process instead of recursing.
    action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT})
        sigaction(signal, &action, nullptr);
}

}  // namespace vistamo::app
