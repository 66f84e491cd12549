// The name filters of the player's file dialogs, built from the one suffix
// table (common/files/media_suffix.h): every suffix we open, in lower and
// upper case, and an "All files" entry. Qt splits a filter's patterns at
// blanks, so a name is followed by one blank and its patterns in brackets.
#pragma once

#include <QString>

namespace vistamo::ui {

// The open dialogs: videos and stills.
QString mediaOpenFilter();
// The save dialogs: a still (captures, still exports) and a video export.
QString stillSaveFilter();
QString videoSaveFilter();

}  // namespace vistamo::ui
