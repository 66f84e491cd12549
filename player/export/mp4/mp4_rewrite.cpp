/*
 * Implements the shared rewrite path. rewriteMp4 opens the input through the file guard, checks
 * the output path against it, loads the box tree, refuses fragmented trees, and lets the caller's
 * TreeChange edit the tree. It then saves into an unnamed atomic output that is committed only
 * after the save and flush succeed. Every failure maps to one RewriteStatus with a one-line
 * detail.
 */
#include "mp4_rewrite.h"

#include <QFile>

#include <unistd.h>

#include "atomic_output.h"
#include "box_io.h"
#include "file_guard.h"
#include "mp4_log.h"

namespace mp4 {

// A top-level "moof" or "mfra", or an "mvex" directly inside a container "moov", marks the file
// fragmented; a leaf "moov" is not searched.
bool isFragmented(const Mpeg4Container& file) {
    for (const auto& child : file.children)
        if (child->is("moof") || child->is("mfra"))
            return true;
    if (file.moov && file.moov->boxKind() == 1)
        for (const auto& child : static_cast<const Container&>(*file.moov).children)
            if (child->is("mvex"))
                return true;
    return false;
}

RewriteResult rewriteMp4(const QString& inputPath, const QString& outputPath, const TreeChange& change) {
    RewriteResult result;
    // Every early return goes through fail, which records status and detail in result and returns
    // a copy of it.
    const auto fail = [&result](RewriteStatus status, const QString& detail) {
        result.status = status;
        result.detail = detail;
        return result;
    };
    const std::string in = QFile::encodeName(inputPath).toStdString();
    const std::string out = QFile::encodeName(outputPath).toStdString();
    // The input's type is checked before it is opened: a FIFO would block.
    std::string reason;
    const int inputFd = vistamo::files::openInput(in, reason);
    QFile input;
    // If QFile cannot adopt a valid descriptor, the descriptor is closed here so it does not leak;
    // an empty reason becomes "cannot open".
    if (inputFd < 0 || !input.open(inputFd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        if (inputFd >= 0)
            ::close(inputFd);
        return fail(RewriteStatus::CannotOpenInput, QString::fromLocal8Bit(reason.empty() ? "cannot open" : reason.c_str()));
    }
    // The output is checked before any work.
    const std::string outputProblem = vistamo::files::outputProblem(out, {in});
    if (!outputProblem.empty()) {
        // Only a problem starting with "is the input file" becomes SameFile; every other problem
        // is reported as CannotWrite.
        if (outputProblem.rfind("is the input file", 0) == 0)
            return fail(RewriteStatus::SameFile, QStringLiteral("the output is the input file"));
        return fail(RewriteStatus::CannotWrite, QString::fromLocal8Bit(outputProblem.c_str()));
    }

    // From here on the model's error lines are captured, so the first one can serve as the detail
    // for NotMp4 or CannotMoveOffsets.
    ErrorCapture errors;
    std::unique_ptr<Mpeg4Container> tree = Mpeg4Container::load(input);
    if (!tree)
        return fail(RewriteStatus::NotMp4, QString::fromStdString(errors.first()));
    if (isFragmented(*tree))
        return fail(RewriteStatus::Fragmented, QStringLiteral("fragmented MP4 (movie fragments) cannot be rewritten; "
                                                              "remux it without fragments first"));
    if (!change(*tree, input, reason))
        return fail(RewriteStatus::CannotChange, QString::fromStdString(reason));

    // Written into a file with no name in the output's folder, named when
    // complete, so that the output is never seen half-written and nothing
    // is left behind even when the process is killed.
    vistamo::files::AtomicOutput target;
    QFile output;
    if (!target.open(out, {in}, vistamo::files::AtomicOutput::Naming::Unnamed, reason) ||
        !output.open(target.fd(), QIODevice::ReadWrite, QFileDevice::DontCloseHandle))
        return fail(RewriteStatus::CannotWrite, QString::fromLocal8Bit(reason.c_str()));
    // Cleared first so a reason left from an earlier call is not read as this save's cause.
    io::clearFailureReason();
    if (!tree->save(input, output) || !output.flush()) {
        const std::string io = io::lastFailureReason();
        // Causes are checked in order: a device error on the output, then an io reason starting
        // with "write" or "copy"; anything else means the offsets could not be planned or the
        // input not read back.
        if (output.error() != QFileDevice::NoError)
            return fail(RewriteStatus::CannotWrite, output.errorString());
        if (io.rfind("write", 0) == 0 || io.rfind("copy", 0) == 0)
            return fail(RewriteStatus::CannotWrite, QString::fromStdString(io));
        return fail(RewriteStatus::CannotMoveOffsets, errors.first().empty()
                                                          ? QStringLiteral("the input could not be read back")
                                                          : QString::fromStdString(errors.first()));
    }  // the unfinished file goes with target
    output.close();
    // Until commit names the file, a failure leaves no output behind.
    if (!target.commit(reason))
        return fail(RewriteStatus::CannotWrite, QString::fromLocal8Bit(reason.c_str()));
    return result;
}

}  // namespace mp4
