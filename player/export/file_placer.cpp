/*
 * Puts an export's file at its target on whichever thread calls it, reporting progress and
 * honouring a cancel flag. It checks the source and the target first. A move within one file
 * system is a single rename; otherwise it copies in 1 MiB reads into an atomic output that is only
 * committed at the end. The target changes only through a successful rename or commit, and a moved
 * source is unlinked only after the commit.
 */
#include "file_placer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "atomic_output.h"
#include "file_guard.h"

namespace vistamo::exporting {

namespace {

// "/a/b" gives "/a", "/b" gives "/", and a bare "b" gives ".".
std::string folderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
}

bool sameFileSystem(const std::string& a, const std::string& bFolder) {
    struct stat sa {}, sb {};
    // A failed stat on either side counts as a different file system, which sends the caller to
    // the copy.
    return stat(a.c_str(), &sa) == 0 && stat(bFolder.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev;
}

}  // namespace

// notr-begin: reasons for any thread in English; the player's
// translations::localReason turns them into the user's language
bool placeFile(const Placement& p, const std::function<void(int)>& progress, const std::atomic<bool>* cancel,
               std::string& reason) {
    reason = files::inputProblem(p.source);
    if (!reason.empty()) {
        reason = "cannot read " + p.source + ": " + reason;
        return false;
    }
    std::vector<std::string> inputs = p.inputs;
    // The source is added to the plan's inputs, so that the target is checked against it as well.
    inputs.push_back(p.source);
    const std::string problem = files::outputProblem(p.target, inputs);
    if (!problem.empty()) {
        reason = "cannot write " + p.target + ": " + problem;
        return false;
    }
    // The rename and the copy go to the resolved path, while the reasons still name the target as
    // the plan gave it.
    const std::string target = files::resolveOutput(p.target);
    if (p.moveSource && sameFileSystem(p.source, folderOf(target))) {
        // One step: the old target stays until the new one takes its name.
        if (std::rename(p.source.c_str(), target.c_str()) == 0) {
            if (progress)
                progress(100);
            return true;
        }
        // Fall through to a copy (for example a name the rename may not take).
    }
    std::string why;
    const int in = files::openInput(p.source, why);
    if (in < 0) {
        reason = "cannot read " + p.source + ": " + why;
        return false;
    }
    // The source's size is the basis of the percentages; a size of 0 reports 100 after each read.
    struct stat st {};
    fstat(in, &st);
    files::AtomicOutput out;
    if (!out.open(target, inputs, files::AtomicOutput::Naming::Unnamed, why)) {
        close(in);
        reason = "cannot write " + p.target + ": " + why;
        return false;
    }
    std::vector<char> buffer(size_t(1) << 20);
    off_t done = 0;
    // Starting at −1 makes the first read report. After that only changes are reported, so a 10
    // MiB file reports 10, 20, … 100, once per 1 MiB read.
    int shown = -1;
    for (;;) {
        // The flag is checked before each read, so a cancel takes effect within one buffer's copy.
        if (cancel && cancel->load()) {
            close(in);
            reason = "cancelled";
            return false;  // the output's destructor discards the copy
        }
        const ssize_t n = read(in, buffer.data(), buffer.size());
        // A read interrupted by a signal is retried without counting.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            reason = "cannot read " + p.source + ": " + files::reasonText(errno);
            close(in);
            return false;
        }
        if (n == 0)
            break;
        if (!out.write(buffer.data(), size_t(n), why)) {
            reason = "cannot write " + p.target + ": " + why;
            close(in);
            return false;
        }
        done += n;
        const int percent = st.st_size > 0 ? int(done * 100 / st.st_size) : 100;
        if (progress && percent != shown)
            progress(shown = percent);
    }
    close(in);
    if (!out.commit(why)) {
        reason = "cannot write " + p.target + ": " + why;
        return false;
    }
    // The source goes only after the copy has taken the target's name, so a failed copy leaves it
    // in place.
    if (p.moveSource)
        unlink(p.source.c_str());
    // 100 is reported at the end even when the loop has already reported it.
    if (progress)
        progress(100);
    return true;
}
// notr-end

}  // namespace vistamo::exporting
