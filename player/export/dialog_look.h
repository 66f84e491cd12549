// The look the export dialogs share: dark fields and buttons, the header's
// yellow on hover, in the progress bar, on the chosen entry of a list and in
// a chosen radio button or box, so that what is chosen stands out.
#pragma once

namespace vistamo::exporting {

inline constexpr const char* kExportDialogLook =
    "QDialog{background-color:#121212;} QLabel{color:#ffffff;} "
    "QLineEdit{color:#eeeeee; background-color:#212121; border:1px solid #888888;} "
    "QComboBox{color:#eeeeee; background-color:#212121; border:1px solid #888888; selection-color:#181818; "
    "selection-background-color:#ffe200;} "
    "QComboBox QAbstractItemView{color:#eeeeee; background-color:#212121; border:1px solid #888888; "
    "selection-color:#181818; selection-background-color:#ffe200; outline:0;} "
    "QComboBox QAbstractItemView::item{min-height:24px; padding-left:6px;} "
    "QComboBox QAbstractItemView::item:selected, QComboBox QAbstractItemView::item:hover{color:#181818; "
    "background-color:#ffe200;} "
    "QRadioButton::indicator, QCheckBox::indicator{width:12px; height:12px; border:2px solid #aaaaaa; "
    "background-color:#121212;} "
    "QRadioButton::indicator{border-radius:8px;} "
    "QRadioButton::indicator:checked, QCheckBox::indicator:checked{border:2px solid #ffe200; "
    "background-color:#ffe200;} "
    "QRadioButton::indicator:disabled, QCheckBox::indicator:disabled{border-color:#555555;} "
    "QPushButton{color:#ffffff; background-color:#212121; border:1px solid #888888; min-height:30px;} "
    "QPushButton:hover{color:#181818; background-color:#ffe200;} "
    "QProgressBar{color:#808080; background-color:#212121; border:1px solid #888888; text-align:center;} "
    "QProgressBar::chunk{background-color:#ffe200;}";

}  // namespace vistamo::exporting
