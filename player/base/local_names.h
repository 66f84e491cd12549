// File names as the system has them: bytes. A name need not be UTF-8 (a
// camera's card, an old archive), and Qt 5 decodes the bytes it cannot read
// as U+FFFD, so such a file could be neither found nor opened. A program
// that calls useByteExactNames() at start gets a locale codec that keeps
// every byte: valid UTF-8 is read as usual, each other byte becomes a lone
// U+DC80..U+DCFF and is written back as the same byte (as Python's
// "surrogateescape" does). QFile::encodeName(QFile::decodeName(b)) == b.
#pragma once

#include <QByteArray>
#include <QString>

namespace vistamo::base {

// Makes the byte-keeping codec the locale's (a UTF-8 locale is assumed, as
// on every system we run on). Call before the application object.
void useByteExactNames();

// The bytes decoded and encoded as the byte-keeping codec does.
QString decodeName(const QByteArray& bytes);
QByteArray encodeName(const QString& name);

// text with each kept byte written "\xHH", for a terminal or a log.
QString printable(const QString& text);

}  // namespace vistamo::base
