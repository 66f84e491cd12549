#include "temporary_name.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <thread>
#include <vector>

namespace vistamo::files {
namespace {

constexpr char kMarker[] = ".vst";

bool isHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }
bool isAlnum(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// The first n bytes of text, less a UTF-8 sequence that n would split.
std::string cutAtCharacter(const std::string& text, size_t n) {
    if (n >= text.size())
        return text;
    size_t end = n;
    // Back over continuation bytes to the lead byte, and drop the sequence
    // that starts there when it does not end within n.
    size_t lead = end;
    while (lead > 0 && (static_cast<unsigned char>(text[lead]) & 0xC0) == 0x80)
        --lead;
    if (lead < end || (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        end = lead;
    return text.substr(0, end);
}

}  // namespace

const std::string& hostTag() {
    static const std::string tag = [] {
        char host[256] = {};
        gethostname(host, sizeof host - 1);
        uint32_t hash = 2166136261u;  // FNV-1a
        for (const char* p = host; *p; ++p)
            hash = (hash ^ static_cast<unsigned char>(*p)) * 16777619u;
        char hex[9];
        std::snprintf(hex, sizeof hex, "%08x", hash);
        return std::string(hex);
    }();
    return tag;
}

std::string temporaryName(const std::string& name, const std::string& tag, const std::string& extension) {
    const std::string tail = std::string(kMarker) + hostTag() + "-" + std::to_string(getpid()) + "-" + tag + extension;
    const size_t room = kNameMax > tail.size() + 1 ? kNameMax - tail.size() - 1 : 0;
    return "." + cutAtCharacter(name, room) + tail;
}

bool parseTemporaryName(const std::string& name, TemporaryOwner* owner) {
    if (name.size() < 2 || name[0] != '.')
        return false;
    // The marker is the last one that is followed by a whole tail.
    for (size_t at = name.rfind(kMarker); at != std::string::npos && at > 0; at = name.rfind(kMarker, at - 1)) {
        size_t k = at + sizeof kMarker - 1;
        const size_t hostStart = k;
        while (k < name.size() && k - hostStart < 8 && isHex(name[k]))
            ++k;
        if (k - hostStart != 8 || k >= name.size() || name[k] != '-')
            continue;
        const size_t pidStart = ++k;
        long pid = 0;
        while (k < name.size() && name[k] >= '0' && name[k] <= '9' && pid < (1L << 30))
            pid = pid * 10 + (name[k++] - '0');
        if (k == pidStart || k >= name.size() || name[k] != '-')
            continue;
        const size_t tagStart = ++k;
        while (k < name.size() && isAlnum(name[k]))
            ++k;
        if (k == tagStart)
            continue;
        // What follows is the extension: "." and letters and digits, or nothing.
        size_t e = k;
        if (e < name.size()) {
            if (name[e] != '.')
                continue;
            ++e;
            while (e < name.size() && isAlnum(name[e]))
                ++e;
            if (e != name.size())
                continue;
        }
        if (owner) {
            owner->host = name.substr(hostStart, 8);
            owner->pid = pid;
            owner->tag = name.substr(tagStart, k - tagStart);
        }
        return true;
    }
    return false;
}

int sweepStaleTemporaries(const std::string& folder, int settleMs) {
    DIR* dir = opendir(folder.c_str());
    if (!dir)
        return 0;
    struct Candidate {
        std::string name;
        off_t size;
        timespec changed;
    };
    std::vector<Candidate> candidates;
    while (const dirent* entry = readdir(dir)) {
        TemporaryOwner owner;
        if (!parseTemporaryName(entry->d_name, &owner) || owner.host != hostTag() || owner.pid <= 0 ||
            owner.pid == getpid())
            continue;
        if (kill(pid_t(owner.pid), 0) == 0 || errno != ESRCH)
            continue;  // its writer runs (or is not ours to ask)
        struct stat st;
        if (fstatat(dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
            continue;
        candidates.push_back({entry->d_name, st.st_size, st.st_mtim});
    }
    int removed = 0;
    if (!candidates.empty()) {
        // One that still grows has a writer after all (a pid reused, a
        // process we cannot see): left alone.
        std::this_thread::sleep_for(std::chrono::milliseconds(settleMs));
        for (const Candidate& c : candidates) {
            struct stat st;
            if (fstatat(dirfd(dir), c.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
                st.st_size != c.size || st.st_mtim.tv_sec != c.changed.tv_sec ||
                st.st_mtim.tv_nsec != c.changed.tv_nsec)
                continue;
            if (unlinkat(dirfd(dir), c.name.c_str(), 0) == 0)
                ++removed;
        }
    }
    closedir(dir);
    return removed;
}

}  // namespace vistamo::files
