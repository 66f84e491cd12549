// The commands of the player's window, with their keys and their names for
// the user, in the order the key list shows them, and the window's buttons,
// menu entries and signals bound to them. Each only forwards to the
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
    // Binds the buttons, the menus' entries (the title menu's are added
    // here) and the control bar's signals to their commands.
    static void bindControls(const CommandTable& table, MainWindow& window);
    // The keys belong to the window: its buttons and sliders are for the
    // mouse (each has a key of its own), so that focus never rests on one
    // that takes the arrow keys for itself. The playlist's table keeps its
    // own keys while the user works in it; a click on the picture gives
    // them back to the window.
    static void keepKeysInWindow(MainWindow& window);
};

}  // namespace vistamo::app
