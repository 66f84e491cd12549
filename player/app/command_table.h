// CommandTable: every command of the player's window, each an id, its keys,
// what it is called for the user and what it does, in one table. The keys,
// the buttons, the menus and the title bar all go through it: the window
// binds each control to a command by id, its key handler looks keys up
// here, and the key list (? or F1) is written from it. GUI thread only.
#pragma once

#include <QObject>
#include <QString>
#include <QVector>

#include <functional>
#include <initializer_list>

namespace vistamo::app {

class CommandTable {
public:
    struct Command {
        QString id;           // how controls name it ("play-pause")
        QVector<int> keys;    // Qt::Key values, with Qt::SHIFT or Qt::CTRL; empty: no key
        QString description;  // for the key list, in the user's language
        std::function<void()> run;
    };

    void add(const QString& id, std::initializer_list<int> keys, const QString& description, std::function<void()> run);
    // Runs the command bound to key; false when none is.
    bool run(int key) const;
    // Runs the command of that id; false when there is none.
    bool run(const QString& id) const;
    // Runs the command with that id whenever sender emits signal (the
    // signal's arguments are not used).
    template <typename Sender, typename Signal>
    void bind(Sender* sender, Signal signal, const QString& id) const {
        QObject::connect(sender, signal, sender, [this, id] { run(id); });
    }
    const QVector<Command>& commands() const { return commands_; }
    // The keys of a command as the user reads them ("Shift+Left, A").
    static QString keyText(const Command& command);
    // Every command with a key, "KEYS\tDESCRIPTION" a line, in table order.
    QStringList keyList() const;
    // The key list as a rich-text table in two halves side by side, so that
    // it fits a small screen.
    QString keyTable() const;

private:
    QVector<Command> commands_;
};

}  // namespace vistamo::app
