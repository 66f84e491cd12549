/*
 * Turns English reason texts from the lower layers into the user's language. Each text is matched
 * against a table of whole-text, case-insensitive patterns, tried in table order. The first
 * pattern that matches supplies a translated text, and its captured groups are filled into that
 * text's %n slots. Groups marked as nested are reasons themselves and go through the same lookup
 * first, so "cannot read a.mp4: permission denied" is translated at both levels. A text that
 * matches no pattern comes back unchanged.
 */
#include "reason_text.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QStringList>
#include <QVector>

namespace vistamo::translations {
namespace {

// One reason's English form: a pattern whose groups become %1, %2, … of
// the translated text. Groups listed in nested are reasons themselves.
struct Pattern {
    // Only a fragment: localReason wraps it in ^(?:…)$, so it must match the whole reason, and the
    // wrapper adds no numbered group.
    const char* english;  // the whole text, as a regular expression
    const char* text;     // the translatable text with %n for the groups
    // Numbered as the regular expression numbers its capture groups, so {2} in "cannot read (.+):
    // (.+)" is the inner reason after the colon.
    QVector<int> nested;  // the groups (from 1) that are reasons too
};

// notr-begin: English patterns; the texts beside them are translated
const QVector<Pattern>& patterns() {
    // Built once on first use. Order matters because the first matching pattern wins.
    // QT_TRANSLATE_NOOP only marks each text for extraction under the context "reasons". The
    // lookup itself happens in localReason, which must use that same context.
    static const QVector<Pattern> table = {
        // Files (common/files), the C library's errors among them.
        {"is a directory", QT_TRANSLATE_NOOP("reasons", "is a directory"), {}},
        {"is a FIFO, not a regular file", QT_TRANSLATE_NOOP("reasons", "is a FIFO, not a regular file"), {}},
        {"is a device, not a regular file", QT_TRANSLATE_NOOP("reasons", "is a device, not a regular file"), {}},
        {"is a socket, not a regular file", QT_TRANSLATE_NOOP("reasons", "is a socket, not a regular file"), {}},
        {"is not a regular file", QT_TRANSLATE_NOOP("reasons", "is not a regular file"), {}},
        {"no file named", QT_TRANSLATE_NOOP("reasons", "no file named"), {}},
        {"no output file named", QT_TRANSLATE_NOOP("reasons", "no output file named"), {}},
        {"not enough memory", QT_TRANSLATE_NOOP("reasons", "not enough memory"), {}},
        {"the file is shorter than it was", QT_TRANSLATE_NOOP("reasons", "the file is shorter than it was"), {}},
        {"is a symbolic link to a missing file", QT_TRANSLATE_NOOP("reasons", "is a symbolic link to a missing file"), {}},
        {"is the input file; choose another output",
         QT_TRANSLATE_NOOP("reasons", "is the input file; choose another output"), {}},
        {"the folder (.+) does not exist", QT_TRANSLATE_NOOP("reasons", "the folder %1 does not exist"), {}},
        {"nothing could be written", QT_TRANSLATE_NOOP("reasons", "nothing could be written"), {}},
        {"no such file or directory", QT_TRANSLATE_NOOP("reasons", "no such file or directory"), {}},
        {"permission denied", QT_TRANSLATE_NOOP("reasons", "permission denied"), {}},
        {"read-only file system", QT_TRANSLATE_NOOP("reasons", "read-only file system"), {}},
        {"no space left on device", QT_TRANSLATE_NOOP("reasons", "no space left on device"), {}},
        {"disk quota exceeded", QT_TRANSLATE_NOOP("reasons", "disk quota exceeded"), {}},
        {"file name too long", QT_TRANSLATE_NOOP("reasons", "file name too long"), {}},
        {"input/output error", QT_TRANSLATE_NOOP("reasons", "input/output error"), {}},
        {"file too large", QT_TRANSLATE_NOOP("reasons", "file too large"), {}},
        {"too many open files", QT_TRANSLATE_NOOP("reasons", "too many open files"), {}},
        {"cannot read (.+): (.+)", QT_TRANSLATE_NOOP("reasons", "cannot read %1: %2"), {2}},
        {"cannot write (.+): (.+)", QT_TRANSLATE_NOOP("reasons", "cannot write %1: %2"), {2}},
        {"cancelled", QT_TRANSLATE_NOOP("reasons", "cancelled"), {}},
        // The motion analysis (player/motion, common/motion).
        {"only a two-lens video can be stabilized", QT_TRANSLATE_NOOP("reasons", "only a two-lens video can be stabilized"), {}},
        {"the file cannot be read as a video", QT_TRANSLATE_NOOP("reasons", "the file cannot be read as a video"), {}},
        {"the file has no video that can be decoded",
         QT_TRANSLATE_NOOP("reasons", "the file has no video that can be decoded"), {}},
        {"the video cannot be decoded", QT_TRANSLATE_NOOP("reasons", "the video cannot be decoded"), {}},
        {"no frame of the video could be decoded", QT_TRANSLATE_NOOP("reasons", "no frame of the video could be decoded"), {}},
        {"the file cannot be read", QT_TRANSLATE_NOOP("reasons", "the file cannot be read"), {}},
        // Pictures (common/picture).
        {"not a JPEG picture", QT_TRANSLATE_NOOP("reasons", "not a JPEG picture"), {}},
        {"the picture is cut short", QT_TRANSLATE_NOOP("reasons", "the picture is cut short"), {}},
        {"the picture is damaged \\((.+)\\)", QT_TRANSLATE_NOOP("reasons", "the picture is damaged (%1)"), {1}},
        {"no marker where one must be", QT_TRANSLATE_NOOP("reasons", "no marker where one must be"), {}},
        {"unexpected marker", QT_TRANSLATE_NOOP("reasons", "unexpected marker"), {}},
        {"a segment shorter than its header", QT_TRANSLATE_NOOP("reasons", "a segment shorter than its header"), {}},
        {"short frame header", QT_TRANSLATE_NOOP("reasons", "short frame header"), {}},
        {"coded data before the frame header", QT_TRANSLATE_NOOP("reasons", "coded data before the frame header"), {}},
        {"the picture has no frame header", QT_TRANSLATE_NOOP("reasons", "the picture has no frame header"), {}},
        {"the picture has no size in its frame header",
         QT_TRANSLATE_NOOP("reasons", "the picture has no size in its frame header"), {}},
        {"the picture is (\\d+)x(\\d+), larger than the (\\d+) pixels a side that can be used",
         QT_TRANSLATE_NOOP("reasons", "the picture is %1x%2, larger than the %3 pixels a side that can be used"), {}},
        // Calibrations (common/lens).
        {"the calibration cannot be used: (.+)", QT_TRANSLATE_NOOP("reasons", "the calibration cannot be used: %1"), {1}},
        {"it has (\\d+) numbers, its layout needs (\\d+)",
         QT_TRANSLATE_NOOP("reasons", "it has %1 numbers, its layout needs %2"), {}},
        {"number (\\d+) (\\(\".*\"\\)) is not a finite number",
         QT_TRANSLATE_NOOP("reasons", "number %1 %2 is not a finite number"), {}},
        {"(.+) is 0 as a whole number of pixels (\\(\".*\"\\))",
         QT_TRANSLATE_NOOP("reasons", "%1 is 0 as a whole number of pixels %2"), {1}},
        {"(.+) is 0", QT_TRANSLATE_NOOP("reasons", "%1 is 0"), {1}},
        {"(.+) is negative", QT_TRANSLATE_NOOP("reasons", "%1 is negative"), {1}},
        {"the calibration width", QT_TRANSLATE_NOOP("reasons", "the calibration width"), {}},
        {"the calibration height", QT_TRANSLATE_NOOP("reasons", "the calibration height"), {}},
        {"the field of view", QT_TRANSLATE_NOOP("reasons", "the field of view"), {}},
        {"the second field of view", QT_TRANSLATE_NOOP("reasons", "the second field of view"), {}},
        {"the first lens radius", QT_TRANSLATE_NOOP("reasons", "the first lens radius"), {}},
        {"the second lens radius", QT_TRANSLATE_NOOP("reasons", "the second lens radius"), {}},
        {"the field of view is over 360 degrees", QT_TRANSLATE_NOOP("reasons", "the field of view is over 360 degrees"), {}},
        // FFmpeg's error texts that files give most.
        {"Invalid data found when processing input",
         QT_TRANSLATE_NOOP("reasons", "Invalid data found when processing input"), {}},
        {"End of file", QT_TRANSLATE_NOOP("reasons", "End of file"), {}},
    };
    // Returns a reference to the static table, so patterns() never copies it.
    return table;
}
// notr-end

// text with each %n (1 to 9) replaced by parts[n − 1] in one pass, so that
// a part holding "%1" itself is left alone.
QString fill(const QString& text, const QStringList& parts) {
    // Builds the result in a single left-to-right pass instead of calling QString::arg, so a
    // substituted part is never scanned again.
    QString out;
    for (int k = 0; k < text.size(); ++k) {
        // The digit after the current character, or −1 at the end of the text; digitValue also
        // gives −1 for any character that is not a digit.
        const int n = k + 1 < text.size() ? text[k + 1].digitValue() : -1;
        // Only %1 to %n with n parts present are replaced. %0, or a number beyond the parts, is
        // copied as it stands. Example: "cannot read %1: %2" with parts ["a.mp4", "denied"] gives
        // "cannot read a.mp4: denied".
        if (text[k] == QLatin1Char('%') && n >= 1 && n <= parts.size()) {
            out += parts[n - 1];
            // Skips the digit just consumed; only one digit is read, so "%12" becomes the first
            // part followed by "2".
            ++k;
        } else {
            out += text[k];
        }
    }
    return out;
}

}  // namespace

// The patterns are compiled again on every call and tried in table order, and the loop stops at
// the first pattern that matches.
QString localReason(const QString& english) {
    for (const Pattern& p : patterns()) {
        const QRegularExpression pattern(QStringLiteral("^(?:%1)$").arg(QLatin1String(p.english)),
                                         QRegularExpression::CaseInsensitiveOption);
        const QRegularExpressionMatch match = pattern.match(english);
        if (!match.hasMatch())
            continue;
        QStringList parts;
        // Every group the pattern declares is collected, from 1 to captureCount, so parts[n − 1]
        // lines up with %n of the text.
        for (int group = 1; group <= pattern.captureCount(); ++group) {
            const QString part = match.captured(group);
            // A nested part is looked up from the start of the table. Example: "the calibration
            // width is 0" matches "(.+) is 0", and its group 1, "the calibration width", is
            // translated by its own entry. A nested part that matches nothing stays in English.
            parts << (p.nested.contains(group) ? localReason(part) : part);
        }
        // If no translation is loaded, translate returns the English text with its %n slots, and
        // fill still puts the captured parts into them.
        return fill(QCoreApplication::translate("reasons", p.text), parts);
    }
    return english;
}

// The bytes are decoded with the system's local 8-bit encoding before they are matched.
QString localReason(const std::string& english) { return localReason(QString::fromLocal8Bit(english.c_str())); }

}  // namespace vistamo::translations
