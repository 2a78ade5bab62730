#include "ui/settings/settings_style.h"

#include <QStyle>
#include <QWidget>

namespace tibbly::ui {

QString settingsStyleSheet() {
  return QStringLiteral(R"(
#settings-window, #settings-column { background: #ffffff; }
QLabel { color: #1f2328; font-size: 13px; }
QLabel[role="title"] { font-size: 20px; font-weight: 600; }
QLabel[role="section"] { font-size: 14px; font-weight: 600; }
QLabel[role="dim"] { color: #6e7781; }
QLabel[role="small-dim"] { color: #6e7781; font-size: 12px; }
QLabel[role="xs-dim"] { color: #6e7781; font-size: 11px; }
QLabel[role="error"], QLabel[role="small-error"] { color: #cf222e; }
QLabel[role="small-error"] { font-size: 12px; }
QLabel[role="pkg-name"] { font-size: 13px; font-weight: 600; }
QLabel[role="badge"] { background: #eef1f4; color: #57606a; border-radius: 4px; padding: 1px 6px;
                       font-size: 11px; }
QFrame[role="divider"] { background: #d8dee4; max-height: 1px; min-height: 1px; border: none; }
QFrame[tone="blue"] { background: #ddf4ff; border: 1px solid #54aeff; border-radius: 8px; }
QFrame[tone="red"] { background: #ffebe9; border: 1px solid #ff8182; border-radius: 8px; }
QFrame[tone="green"] { background: #dafbe1; border: 1px solid #4ac26b; border-radius: 8px; }
QFrame[tone] QLabel { background: transparent; }
QFrame[role="card"] { border: 1px solid #d8dee4; border-radius: 8px; background: #ffffff; }
QFrame[role="card"] QLabel { background: transparent; }
QPushButton { border: 1px solid #d0d7de; border-radius: 6px; background: #f6f8fa; color: #1f2328;
              padding: 4px 12px; font-size: 13px; }
QPushButton:hover { background: #eef1f4; }
QPushButton:disabled { color: #8c959f; }
QPushButton[role="small"], QPushButton[role="subtle"], QPushButton[role="xs"], QPushButton[role="xs-light"],
QPushButton[role="xs-filled"], QPushButton[role="xs-danger"] { padding: 2px 10px; font-size: 12px; }
QPushButton[role="primary"], QPushButton[role="xs-filled"] { background: #228be6; border-color: #1c7ed6;
                                                             color: #ffffff; }
QPushButton[role="xs-filled"]:disabled { background: #4dabf7; color: #ffffff; }
QPushButton[role="subtle"] { background: transparent; border-color: transparent; color: #1c7ed6; }
QPushButton[role="xs-light"] { background: #e7f5ff; border-color: #e7f5ff; color: #1c7ed6; }
QPushButton[role="xs-danger"] { background: transparent; border-color: transparent; color: #e03131; }
QPushButton[role="xs-danger"]:focus { border-color: #e03131; }
QComboBox { border: 1px solid #d0d7de; border-radius: 6px; padding: 4px 8px; background: #ffffff;
            font-size: 13px; }
QComboBox QAbstractItemView { background: #ffffff; border: 1px solid #d0d7de; padding: 2px 4px; outline: none; }
QComboBox QAbstractItemView::item { color: #1f2328; min-height: 22px; }
QComboBox QAbstractItemView::item:selected { background: #e7f5ff; color: #1f2328; }
QCheckBox { font-size: 13px; spacing: 8px; }
QCheckBox::indicator { width: 34px; height: 18px; border-radius: 9px; background: #ced4da; }
QCheckBox::indicator:checked { background: #228be6; }
QScrollArea { border: none; }
)");
}

void setRole(QWidget* widget, const char* role) {
  if (widget->property("role").toString() == QLatin1String(role)) return;
  widget->setProperty("role", role);
  widget->style()->unpolish(widget);
  widget->style()->polish(widget);
}

}  // namespace tibbly::ui
