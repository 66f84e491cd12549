// RecentMenu: the title menu's "Recent files", filled from the settings
// each time it opens; an entry opens its file (one gone is dropped from the
// list, and the open says so). GUI thread only.
#pragma once

#include <functional>

#include "custom_menu.h"

namespace vistamo::app {

class Settings;

class RecentMenu : public ui::CustomMenu {
    Q_OBJECT
public:
    RecentMenu(const Settings& settings, std::function<void(const QString&)> open, QWidget* parent);

    void refill();

private:
    const Settings& settings_;
    std::function<void(const QString&)> open_;
};

}  // namespace vistamo::app
