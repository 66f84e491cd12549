// The commands of the player's window, with their keys and their names for
// the user, in the order the key list shows them. Each only forwards to the
// window's parts.
#pragma once

#include <QCoreApplication>

namespace vistamo::app {

class CommandTable;
class MainWindow;

class WindowCommands {
    Q_DECLARE_TR_FUNCTIONS(vistamo::app::WindowCommands)
public:
    static void addTo(CommandTable& table, MainWindow& window);
};

}  // namespace vistamo::app
