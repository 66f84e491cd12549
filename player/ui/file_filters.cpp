#include "file_filters.h"

#include <QCoreApplication>

#include "media_suffix.h"

namespace vistamo::ui {
namespace {

QString filter(const QString& name, const std::string& patterns) {
    return name + QStringLiteral(" (") + QString::fromStdString(patterns) + QStringLiteral(");;") +
           QCoreApplication::translate("file_filters", "All files") + QStringLiteral(" (*)");
}

}  // namespace

QString mediaOpenFilter() {
    return filter(QCoreApplication::translate("file_filters", "Videos&&Images"),
                  files::videoPatterns() + ' ' + files::stillPatterns());
}

QString stillSaveFilter() {
    return filter(QCoreApplication::translate("file_filters", "Images"), files::stillPatterns());
}

QString videoSaveFilter() {
    // Exports are MP4 files; a .mov name is taken as the user gives it.
    return filter(QCoreApplication::translate("file_filters", "Videos"), "*.mp4 *.MP4 *.mov *.MOV");
}

}  // namespace vistamo::ui
