#pragma once
// The settings window's look: one style sheet, applied to that window only, and the roles
// (widget property "role") it styles.
#include <QString>

class QWidget;

namespace tibbly::ui {

QString settingsStyleSheet();
// Sets the role and re-applies the style when it changed.
void setRole(QWidget* widget, const char* role);

}  // namespace tibbly::ui
