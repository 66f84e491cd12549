/*
 * Writes an output file so that the target is either replaced whole or left as it was. open checks
 * the target, sweeps stale temporaries from its folder and creates either an unnamed O_TMPFILE
 * file or a hidden named one. write appends all the bytes, and commit sets permissions, syncs when
 * replacing, then links or renames the file into place. discard, which the destructor also runs,
 * removes whatever was not committed. Each named temporary is entered in a fixed slot table before
 * it exists, so the signal handler can unlink it without allocating.
 */
#include "atomic_output.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>

#include "file_guard.h"
#include "temporary_name.h"

namespace vistamo::files {
namespace {

// Named temporaries that a signal handler must remove. Fixed storage and
// atomic slot states only: the handler may run at any instruction.
constexpr int kSlots = 16;
constexpr size_t kPathMax = 4096;
struct Slot {
    std::atomic<int> state{0};  // 0 free, 1 being filled, 2 live
    char path[kPathMax];
};
// The table is shared by every AtomicOutput in the process, so at most 16 named temporaries can be
// live at once.
Slot slots[kSlots];

// Claims a free slot with a compare-exchange from 0 to 1, copies the path, then publishes state 2.
// The handler reads only slots in state 2, so it never sees a half-copied path. Returns -1 for a
// path of 4096 bytes or more, or when every slot is taken.
int remember(const std::string& path) {
    if (path.size() >= kPathMax)
        return -1;
    for (int i = 0; i < kSlots; ++i) {
        int expected = 0;
        if (slots[i].state.compare_exchange_strong(expected, 1)) {
            std::memcpy(slots[i].path, path.c_str(), path.size() + 1);
            slots[i].state.store(2);
            return i;
        }
    }
    return -1;
}

// Frees every live slot that holds this path.
void forget(const std::string& path) {
    for (Slot& slot : slots)
        if (slot.state.load() == 2 && path == slot.path)
            slot.state.store(0);
}

// Uses only unlink, signal and raise. Restoring SIG_DFL before raise makes the re-raised signal
// take its default action instead of entering this handler again.
extern "C" void removeTemporariesAndDie(int signal) {
    for (Slot& slot : slots)
        if (slot.state.load() == 2)
            unlink(slot.path);
    ::signal(signal, SIG_DFL);
    raise(signal);
}

// "a/b/c.mp4" gives "a/b", a bare name gives "." and "/x" gives "/", so the result always names a
// folder.
std::string folderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string nameOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A leading dot is not an extension, so ".hidden" gives none. "clip.MP4" gives ".MP4", keeping the
// dot and the case.
std::string extensionOf(const std::string& name) {
    const size_t dot = name.rfind('.');
    return dot == std::string::npos || dot == 0 ? std::string() : name.substr(dot);
}

// A hidden temporary beside the output (temporary_name.h) with six random
// characters as its tag: "." STEM ".vst" HOST "-" PID "-" TAG EXT.
std::string hiddenName(const std::string& folder, const std::string& name, const std::string& suffix) {
    // One generator per thread, seeded once. sizeof kAlphabet - 1 leaves out the terminating NUL,
    // leaving 62 choices per character.
    static thread_local std::mt19937 random{std::random_device{}()};
    static const char kAlphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::string tag(6, 'x');
    for (char& c : tag)
        c = kAlphabet[random() % (sizeof kAlphabet - 1)];
    return folder + "/" + temporaryName(name, tag, suffix);
}

// The permissions a new file gets: an existing target's, else 0666 less the
// umask (read from /proc so that no other thread sees the umask change).
mode_t modeFor(const std::string& target) {
    struct stat st;
    if (stat(target.c_str(), &st) == 0)
        return st.st_mode & 07777;
    // 022 is used when /proc cannot be read or has no Umask line. For example, a umask of 027
    // gives 0666 & ~027 = 0640.
    mode_t mask = 022;
    if (FILE* status = std::fopen("/proc/self/status", "re")) {
        char line[256];
        while (std::fgets(line, sizeof line, status))
            if (std::sscanf(line, "Umask: %o", &mask) == 1)
                break;
        std::fclose(status);
    }
    return 0666 & ~mask;
}

}  // namespace

void removeStaleTemporaries(const std::string& target) { sweepStaleTemporaries(folderOf(target)); }

AtomicOutput::~AtomicOutput() { discard(); }

bool AtomicOutput::open(const std::string& target, const std::vector<std::string>& inputs, Naming naming,
                        std::string& reason) {
    // Whatever this object held before is discarded first, so open may be called again on the same
    // object.
    discard();
    reason = outputProblem(target, inputs);
    if (!reason.empty())
        return false;
    target_ = resolveOutput(target);
    const std::string folder = folderOf(target_), name = nameOf(target_);
    // Leftovers of killed writers in this folder are removed before this writer adds a temporary
    // of its own.
    removeStaleTemporaries(target_);
    // Unnamed tries O_TMPFILE first and falls back to a ".part" name. NamedLikeTarget always uses
    // a name that ends in the target's extension.
    const bool opened = naming == Naming::Unnamed ? openUnnamed(folder) || openNamed(folder, name, false)
                                                  : openNamed(folder, name, true);
    if (!opened) {
        reason = reasonText(errno);
        return false;
    }
    return true;
}

bool AtomicOutput::openUnnamed(const std::string& folder) {
    // An unnamed file is reachable by path and can later be linked only through /proc/self/fd, so
    // without that folder O_TMPFILE is not tried.
    if (access("/proc/self/fd", X_OK) != 0)
        return false;
    // The 0666 mode here is replaced by fchmod in commit.
    fd_ = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
    if (fd_ < 0)
        return false;
    writablePath_ = "/proc/self/fd/" + std::to_string(fd_);
    return true;
}

bool AtomicOutput::openNamed(const std::string& folder, const std::string& name, bool withExtension) {
    const std::string suffix = withExtension ? extensionOf(name) : std::string(".part");
    // Up to 100 random names are tried; only EEXIST moves on to the next one.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string candidate = hiddenName(folder, name, suffix);
        // Remembered before it exists, so no signal can leave it behind.
        if (remember(candidate) < 0) {
            // A full slot table is reported as EMFILE, so that open's reasonText has an errno to
            // describe.
            errno = EMFILE;
            return false;
        }
        // O_EXCL makes the name this object's alone. 0600 keeps the partial file private until
        // commit gives it the target's mode.
        fd_ = ::open(candidate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd_ >= 0) {
            temporaryName_ = writablePath_ = candidate;
            return true;
        }
        // forget may change errno, so the open's error is saved and restored for open's reason.
        const int error = errno;
        forget(candidate);
        errno = error;
        if (error != EEXIST)
            return false;
    }
    return false;
}

bool AtomicOutput::write(const void* data, size_t size, std::string& reason) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd_, p, size);
        if (n < 0 && errno == EINTR)
            continue;
        // A zero-byte write also fails, so the loop cannot spin without making progress.
        if (n <= 0) {
            reason = n < 0 ? reasonText(errno) : "nothing could be written";
            return false;
        }
        p += n;
        size -= size_t(n);
    }
    return true;
}

bool AtomicOutput::commit(std::string& reason) {
    if (fd_ < 0) {
        reason = "nothing to commit";
        return false;
    }
    struct stat st;
    // lstat does not follow links. target_ was resolved in open, so finding a link, device or FIFO
    // here means the path changed, and the target is left alone.
    const bool replacing = lstat(target_.c_str(), &st) == 0;
    if (replacing && !S_ISREG(st.st_mode)) {
        reason = "is no longer a regular file; left as it is";
        discard();
        return false;
    }
    // The mode is set before the file gets the target's name, so it never appears there with the
    // temporary's 0600.
    fchmod(fd_, modeFor(target_));
    // A replaced file must never be traded for one whose blocks are not yet
    // on the disk; a new file costs nothing to lose.
    if (replacing && fdatasync(fd_) != 0) {
        reason = reasonText(errno);
        discard();
        return false;
    }
    if (temporaryName_.empty() && !replacing) {
        // Nothing to replace: the unnamed file takes the target's name in one
        // step, so no moment exists in which a kill could leave a temporary.
        const std::string source = "/proc/self/fd/" + std::to_string(fd_);
        // AT_SYMLINK_FOLLOW makes linkat resolve the /proc/self/fd entry to the open file itself.
        // linkat never overwrites an existing target.
        if (linkat(AT_FDCWD, source.c_str(), AT_FDCWD, target_.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            close(fd_);
            fd_ = -1;
            writablePath_.clear();
            return true;
        }
        if (errno != EEXIST) {
            reason = reasonText(errno);
            discard();
            return false;
        }
        // Someone made the target meanwhile: replace it like any other.
    }
    // Reached by an unnamed file that must replace an existing target, or that lost the race
    // above, since rename needs a source name.
    if (temporaryName_.empty()) {
        // Give the unnamed file a hidden name, then move it over the target.
        const std::string source = "/proc/self/fd/" + std::to_string(fd_);
        for (int attempt = 0; attempt < 100 && temporaryName_.empty(); ++attempt) {
            const std::string candidate = hiddenName(folderOf(target_), nameOf(target_), ".part");
            // With no free slot, the loop ends and the empty name is reported as a failure below.
            if (remember(candidate) < 0)
                break;
            if (linkat(AT_FDCWD, source.c_str(), AT_FDCWD, candidate.c_str(), AT_SYMLINK_FOLLOW) == 0) {
                temporaryName_ = candidate;
            } else {
                const int error = errno;
                forget(candidate);
                if (error != EEXIST) {
                    reason = reasonText(error);
                    discard();
                    return false;
                }
            }
        }
        if (temporaryName_.empty()) {
            reason = "cannot name the new file";
            discard();
            return false;
        }
    }
    // rename swaps the target in one step, so readers see either the old file or the new one.
    if (std::rename(temporaryName_.c_str(), target_.c_str()) != 0) {
        reason = reasonText(errno);
        discard();
        return false;
    }
    // The temporary's name now belongs to the target, so it is forgotten without being unlinked.
    forget(temporaryName_);
    temporaryName_.clear();
    close(fd_);
    fd_ = -1;
    writablePath_.clear();
    return true;
}

// Each step checks and clears its own state, so a second call, or the destructor after commit,
// does nothing.
void AtomicOutput::discard() {
    if (!temporaryName_.empty()) {
        unlink(temporaryName_.c_str());
        forget(temporaryName_);
        temporaryName_.clear();
    }
    if (fd_ >= 0)
        close(fd_);
    fd_ = -1;
    writablePath_.clear();
}

void installCleanupOnSignals() {
    // SA_RESETHAND restores the default action when the handler starts, so a second signal during
    // cleanup ends the process at once.
    struct sigaction action {};
    action.sa_handler = removeTemporariesAndDie;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND;
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE})
        sigaction(signal, &action, nullptr);
    ::signal(SIGXFSZ, SIG_IGN);
}

bool writeFileAtomically(const std::string& target, const void* data, size_t size,
                         const std::vector<std::string>& inputs, std::string& reason) {
    // A temporary left by a failed step is removed by output's destructor.
    AtomicOutput output;
    return output.open(target, inputs, AtomicOutput::Naming::Unnamed, reason) &&
           output.write(data, size, reason) && output.commit(reason);
}

}  // namespace vistamo::files
