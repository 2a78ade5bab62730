#pragma once
// Text that comes from outside (package names, authors, licences, the messages quoting them) is
// shown as it is: never read as markup, so a name cannot turn into a link or hide the words after
// it. These are the settings window's ways of showing such text.
#include <QLabel>
#include <QString>

class QWidget;

namespace tibbly::ui {

// A yes/no question with the text shown as plain text; true when the user answered OK.
bool askPlainQuestion(QWidget* parent, const QString& text);

// A tooltip that shows `text` literally (tooltips read anything that looks like markup as markup).
QString plainToolTip(const QString& text);

// The text with invisible break chances inside runs too long for a line, so a word-wrapped label
// never grows wider than its column for one endless word.
QString breakableText(const QString& text, int longestRun = 24);

// One line of plain text that never asks for more width than it is given: what does not fit is
// elided, the whole text is in the tooltip.
class ElidedLabel final : public QLabel {
 public:
  explicit ElidedLabel(const QString& text, QWidget* parent = nullptr);
  const QString& fullText() const { return full_; }
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void elide();
  QString full_;
};

}  // namespace tibbly::ui
