// CustomMenu: the title bar's and the view-mode menu, drawn by hand: each
// entry centred, the one under the mouse on black, the checked one yellow.
// It is always as large as its entries need (in either language), at
// least its minimum width.
#pragma once

#include <QMenu>

namespace vistamo::ui {

class CustomMenu : public QMenu {
    Q_OBJECT
public:
    explicit CustomMenu(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
    void actionEvent(QActionEvent* event) override;
};

}  // namespace vistamo::ui
