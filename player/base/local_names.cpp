#include "local_names.h"

#include <QTextCodec>

namespace vistamo::base {
namespace {

constexpr ushort kEscapeBase = 0xDC00;  // a kept byte b is U+DC00 + b (b ≥ 0x80)

bool isKeptByte(QChar c) { return c.unicode() >= 0xDC80 && c.unicode() <= 0xDCFF; }

// The length of the UTF-8 sequence that starts at data[at], or 0 when it is
// not a whole, valid one (overlong forms and surrogates included).
int sequenceLength(const uchar* data, int at, int size) {
    const uchar lead = data[at];
    int length;
    uint code;
    if (lead < 0x80)
        return 1;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code = lead & 0x07;
    } else {
        return 0;
    }
    if (at + length > size)
        return 0;
    for (int k = 1; k < length; ++k) {
        if ((data[at + k] & 0xC0) != 0x80)
            return 0;
        code = code << 6 | (data[at + k] & 0x3F);
    }
    if ((length == 3 && (code < 0x800 || (code >= 0xD800 && code <= 0xDFFF))) || (length == 4 && (code < 0x10000 || code > 0x10FFFF)))
        return 0;
    return length;
}

class ByteExactCodec : public QTextCodec {
public:
    QByteArray name() const override { return "UTF-8 (bytes kept)"; }  // notr: a codec name
    int mibEnum() const override { return -4242; }

protected:
    QString convertToUnicode(const char* in, int length, ConverterState*) const override {
        return decodeName(QByteArray::fromRawData(in, length));
    }
    QByteArray convertFromUnicode(const QChar* in, int length, ConverterState*) const override {
        return encodeName(QString::fromRawData(in, length));
    }
};

}  // namespace

QString decodeName(const QByteArray& bytes) {
    const auto* data = reinterpret_cast<const uchar*>(bytes.constData());
    const int size = bytes.size();
    QString out;
    out.reserve(size);
    for (int at = 0; at < size;) {
        const int length = sequenceLength(data, at, size);
        if (length == 0) {
            out += QChar(ushort(kEscapeBase + data[at]));
            ++at;
            continue;
        }
        out += QString::fromUtf8(bytes.constData() + at, length);
        at += length;
    }
    return out;
}

QByteArray encodeName(const QString& name) {
    QByteArray out;
    out.reserve(name.size());
    int from = 0;
    for (int k = 0; k <= name.size(); ++k) {
        if (k < name.size() && !isKeptByte(name[k]))
            continue;
        // A lone low surrogate is a kept byte; one after a high surrogate
        // is half of a pair and stays with the text.
        if (k < name.size() && k > 0 && name[k - 1].isHighSurrogate())
            continue;
        out += name.mid(from, k - from).toUtf8();
        if (k < name.size())
            out += char(name[k].unicode() - kEscapeBase);
        from = k + 1;
    }
    return out;
}

QString printable(const QString& text) {
    QString out;
    for (int k = 0; k < text.size(); ++k) {
        if (isKeptByte(text[k]) && !(k > 0 && text[k - 1].isHighSurrogate()))
            out += QStringLiteral("\\x%1").arg(text[k].unicode() - kEscapeBase, 2, 16, QLatin1Char('0'));
        else
            out += text[k];
    }
    return out;
}

void useByteExactNames() {
    // Qt keeps the codec for the program's life.
    static ByteExactCodec* codec = new ByteExactCodec;
    QTextCodec::setCodecForLocale(codec);
}

}  // namespace vistamo::base
