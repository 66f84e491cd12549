// Reasons in the user's language. The code below the player (common/,
// FFmpeg, the C library) gives its reasons in English; the player turns
// each into the user's language here before it joins a message. Known
// texts and patterns are translated, with the parts they carry (paths,
// numbers, a nested reason) kept; an unknown text comes back as it is.
#pragma once

#include <QString>

#include <string>

namespace vistamo::translations {

QString localReason(const QString& english);
QString localReason(const std::string& english);

}  // namespace vistamo::translations
