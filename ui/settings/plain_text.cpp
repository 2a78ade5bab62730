#include "ui/settings/plain_text.h"

#include <QEvent>
#include <QFontMetrics>
#include <QMessageBox>
#include <QTextDocument>
#include <algorithm>

namespace tibbly::ui {

bool askPlainQuestion(QWidget* parent, const QString& text) {
  QMessageBox box(QMessageBox::Question, QString(), breakableText(text), QMessageBox::Ok | QMessageBox::Cancel, parent);
  box.setObjectName("plain-question");
  box.setTextFormat(Qt::PlainText);
  return box.exec() == QMessageBox::Ok;
}

QString plainToolTip(const QString& text) {
  // Rich text that renders as exactly these characters.
  return Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal);
}

QString breakableText(const QString& text, int longestRun) {
  QString out;
  out.reserve(text.size());
  int run = 0;
  for (const QChar c : text) {
    if (c.isSpace()) {
      run = 0;
    } else if (++run > longestRun) {
      out += QChar(0x200B);  // zero width space: a place to break, nothing to see
      run = 1;
    }
    out += c;
  }
  return out;
}

ElidedLabel::ElidedLabel(const QString& text, QWidget* parent) : QLabel(parent), full_(text) {
  setTextFormat(Qt::PlainText);
  setWordWrap(false);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  setToolTip(plainToolTip(full_));
  elide();
}

QSize ElidedLabel::sizeHint() const {
  const QFontMetrics metrics(font());
  const QMargins m = contentsMargins();
  // One pixel more than the advance: the ellipsis test must not fail on a rounded fraction.
  return {metrics.horizontalAdvance(full_) + 1 + m.left() + m.right() + 2 * margin(), QLabel::sizeHint().height()};
}

QSize ElidedLabel::minimumSizeHint() const {
  const QFontMetrics metrics(font());
  const QMargins m = contentsMargins();
  // Room for a character and the ellipsis; everything else may be given away.
  return {metrics.horizontalAdvance(QStringLiteral("W…")) + m.left() + m.right() + 2 * margin(),
          QLabel::minimumSizeHint().height()};
}

void ElidedLabel::resizeEvent(QResizeEvent* event) {
  QLabel::resizeEvent(event);
  elide();
}

void ElidedLabel::changeEvent(QEvent* event) {
  QLabel::changeEvent(event);
  // The style sheet's font arrives after construction: the width wanted changes with it.
  if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
    updateGeometry();
    elide();
  }
}

void ElidedLabel::elide() {
  const QString shown = fontMetrics().elidedText(full_, Qt::ElideRight, std::max(0, contentsRect().width()));
  // Before the first layout the label has no width yet: show it whole until it has one.
  const QString text = contentsRect().width() > 0 ? shown : full_;
  if (text != QLabel::text()) QLabel::setText(text);
}

}  // namespace tibbly::ui
