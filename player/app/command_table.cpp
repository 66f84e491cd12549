/*
 * Keeps commands in the order they were added and answers every lookup by a linear scan, so when a
 * key or id is registered twice the earlier command wins. The key list is built from the same
 * table, and keyTable lays it out in two columns.
 */
#include "command_table.h"

#include <QKeySequence>
#include <QStringList>

namespace vistamo::app {

void CommandTable::add(const QString& id, std::initializer_list<int> keys, const QString& description,
                       std::function<void()> run) {
    // The key list is copied into a QVector, and the callable is moved in.
    commands_.push_back({id, QVector<int>(keys), description, std::move(run)});
}

bool CommandTable::run(int key) const {
    // The first command whose keys contain key runs; commands with no keys never match.
    for (const Command& command : commands_)
        if (command.keys.contains(key)) {
            command.run();
            return true;
        }
    return false;
}

bool CommandTable::run(const QString& id) const {
    for (const Command& command : commands_)
        if (command.id == id) {
            command.run();
            return true;
        }
    return false;
}

QString CommandTable::keyText(const Command& command) {
    QStringList keys;
    // Each key is rendered in the platform's native text, so modifiers are spelt as the user's
    // system spells them.
    for (int key : command.keys)
        keys << QKeySequence(key).toString(QKeySequence::NativeText);
    return keys.join(QStringLiteral(", "));
}

QStringList CommandTable::keyList() const {
    QStringList lines;
    for (const Command& command : commands_)
        if (!command.keys.isEmpty())
            lines << keyText(command) + QLatin1Char('\t') + command.description;
    return lines;
}

QString CommandTable::keyTable() const {
    const QStringList lines = keyList();
    const int rows = int(lines.size() + 1) / 2;
    auto cells = [&lines](int k) {
        const QStringList parts = lines.value(k).split(QLatin1Char('\t'));
        // Both parts are HTML-escaped, so keys such as "<" or "&" cannot break the markup.
        return QStringLiteral("<td style=\"color:#ffe200; padding-right:12px\">%1</td><td style=\"padding-right:28px\">%2</td>")
            .arg(parts.value(0).toHtmlEscaped(), parts.value(1).toHtmlEscaped());
    };
    QString table = QStringLiteral("<table cellspacing=\"2\">");
    for (int row = 0; row < rows; ++row)
        table += QStringLiteral("<tr>") + cells(row) + cells(row + rows) + QStringLiteral("</tr>");
    return table + QStringLiteral("</table>");
}

}  // namespace vistamo::app
