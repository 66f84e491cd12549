// vistamo-helpgen: typesets a help document (a small HTML text of ours) as
// an A4 PDF, written whole.
//
//   vistamo-helpgen INPUT.html OUTPUT.pdf
#include <QBuffer>
#include <QFile>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>
#include <QTextDocument>

#include <cstdio>

namespace {

// The character codes that a ToUnicode map gives a glyph, made searchable:
// Qt names each glyph by the lowest code that the font's cmap gives it, and
// a CJK font gives a radical's glyph to its Kangxi or radical-supplement
// code too (U+2F5A for 片), so the text layer would hold the radicals and a
// search for the word would fail. Each such code becomes its compatibility
// ideograph, four hex digits for four, so no byte offset moves.
void searchableCodes(QByteArray& pdf) {
    auto fix = [&pdf](int at) {  // at: the '<' of a destination code
        if (at < 0 || at + 5 >= pdf.size() || pdf[at + 5] != '>')
            return;
        bool ok = false;
        const uint code = QByteArray(pdf.constData() + at + 1, 4).toUInt(&ok, 16);
        if (!ok || code < 0x2E80 || code > 0x2FDF)
            return;
        const QString ideograph = QString(QChar(code)).normalized(QString::NormalizationForm_KC);
        if (ideograph.size() != 1 || ideograph[0].unicode() < 0x3000)
            return;
        const QByteArray hex = QByteArray::number(ideograph[0].unicode(), 16).toUpper().rightJustified(4, '0');
        pdf.replace(at + 1, 4, hex);
    };
    for (int start = pdf.indexOf("begincmap"); start >= 0; start = pdf.indexOf("begincmap", start + 1)) {
        const int end = pdf.indexOf("endcmap", start);
        if (end < 0)
            break;
        // Lines "<from> <to> [<code> ...]" and "<from> <to> <code>" of the
        // ranges, "<glyph> <code>" of the single characters.
        int line = start;
        while (line < end) {
            int next = pdf.indexOf('\n', line);
            if (next < 0 || next > end)
                next = end;
            const QByteArray text = pdf.mid(line, next - line);
            const int bracket = text.indexOf('[');
            if (bracket >= 0) {
                for (int k = text.indexOf('<', bracket); k >= 0; k = text.indexOf('<', k + 1))
                    fix(line + k);
            } else if (text.startsWith('<')) {
                const int last = text.lastIndexOf('<');
                if (last > 0)
                    fix(line + last);
            }
            line = next + 1;
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    // No display is needed to write a PDF.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: vistamo-helpgen INPUT.html OUTPUT.pdf\n");
        return 2;
    }
    QFile input(QString::fromLocal8Bit(argv[1]));
    if (!input.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "vistamo-helpgen: cannot read %s\n", argv[1]);
        return 1;
    }
    QTextDocument document;
    // Latin text, digits and signs in a TrueType font, Chinese in the CJK
    // one: Qt writes the CJK font's digits without their character codes,
    // so a PDF reader would find no "360" in the text.
    QFont font(QStringLiteral("DejaVu Sans"), 10);
    font.setFamilies({QStringLiteral("DejaVu Sans"), QStringLiteral("Noto Sans CJK SC")});
    document.setDefaultFont(font);
    document.setDefaultStyleSheet(QStringLiteral("h1 { color: #181818; } h2 { color: #5a4a00; } td, th { padding: 4px; }"));
    document.setHtml(QString::fromUtf8(input.readAll()));
    QByteArray bytes;
    {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter pdf(&buffer);
        pdf.setPageSize(QPageSize(QPageSize::A4));
        pdf.setPageMargins(QMarginsF(20, 20, 20, 20), QPageLayout::Millimeter);
        pdf.setTitle(QStringLiteral("Vistamo Player"));
        pdf.setCreator(QStringLiteral("vistamo-helpgen"));
        document.print(&pdf);
    }
    searchableCodes(bytes);
    QSaveFile output(QString::fromLocal8Bit(argv[2]));
    if (!output.open(QIODevice::WriteOnly) || output.write(bytes) != bytes.size() || !output.commit()) {
        std::fprintf(stderr, "vistamo-helpgen: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
