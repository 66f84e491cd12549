/*
 * Fills the menu from the settings' recent list each time it is about to show, so it matches
 * changes made while it was closed. Choosing an entry first drops a path that no longer exists
 * from the list, then hands the path to the open callback.
 */
#include "recent_menu.h"

#include <QDir>
#include <QFileInfo>

#include "settings.h"

namespace vistamo::app {

RecentMenu::RecentMenu(const Settings& settings, std::function<void(const QString&)> open, QWidget* parent)
    : ui::CustomMenu(parent), settings_(settings), open_(std::move(open)) {
    setMinimumWidth(200);
    setTitle(tr("Recent files"));
    connect(this, &QMenu::aboutToShow, this, &RecentMenu::refill);
    refill();
}

void RecentMenu::refill() {
    clear();
    const QStringList files = settings_.recentFiles();
    for (const QString& file : files) {
        QAction* entry = addAction(QFileInfo(file).fileName());
        entry->setToolTip(QDir::toNativeSeparators(file));
        connect(entry, &QAction::triggered, this, [this, file] {
            if (!QFileInfo::exists(file))
                settings_.removeRecentFile(file);  // said once, by the open
            open_(file);
        });
    }
    // With no files the menu shows a disabled placeholder rather than staying empty.
    if (files.isEmpty())
        addAction(tr("No recent files"))->setEnabled(false);
}

}  // namespace vistamo::app
