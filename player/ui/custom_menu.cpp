/*
 * A QMenu that paints its own entries, each centred in its action rectangle. The row under the
 * cursor or the active row is filled black and every other row dark grey. Checked text is yellow,
 * disabled text is grey, a shortcut is appended after three spaces, and a submenu gets a trailing
 * marker. Each added or removed action resizes the menu to its size hint, but never below its
 * minimum size.
 */
#include "custom_menu.h"

#include <QActionEvent>
#include <QPainter>

namespace vistamo::ui {

CustomMenu::CustomMenu(QWidget* parent) : QMenu(parent) {
    setStyleSheet(QStringLiteral("QMenu{\ncolor: #ffffff;\nbackground-color:#191919;\npadding: 1px 1px -3px 2px;\n"
                                 "font:10pt ;}\nQMenu::item{padding: 11px;}\nQMenu::item:selected{color:#fbe201;}"));
}

void CustomMenu::actionEvent(QActionEvent* event) {
    // The base handling runs first, so that sizeHint() already counts the action just added or
    // removed; otherwise the menu would be sized one entry behind.
    QMenu::actionEvent(event);
    // Callers place the menu by its size before it is shown.
    resize(sizeHint().expandedTo(minimumSize()));
}

void CustomMenu::paintEvent(QPaintEvent* event) {
    if (actions().isEmpty()) {
        QMenu::paintEvent(event);
        return;
    }
    QPainter painter(this);
    // The cursor is read at paint time and mapped into menu coordinates, so the hover fill follows
    // the mouse only as often as the menu repaints.
    const QPoint mouse = mapFromGlobal(QCursor::pos());
    for (QAction* action : actions()) {
        const QRect r = actionGeometry(action);
        painter.fillRect(r, r.contains(mouse) || action == activeAction() ? QColor(0, 0, 0) : QColor(25, 25, 25));
        painter.setPen(action->isChecked() ? QColor(255, 226, 0) : palette().color(QPalette::Text));
        // A shortcut follows its entry; a submenu is marked.
        QString label = action->text();
        if (!action->shortcut().isEmpty())
            label += QStringLiteral("   ") + action->shortcut().toString(QKeySequence::NativeText);
        if (action->menu())
            label += QStringLiteral("  \u203a");
        // A disabled entry turns grey even when it is checked, because this pen is chosen last.
        painter.setPen(!action->isEnabled() ? QColor(120, 120, 120) : painter.pen().color());
        painter.drawText(r, Qt::AlignCenter, label);
    }
}

}  // namespace vistamo::ui
