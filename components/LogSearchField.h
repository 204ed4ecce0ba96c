#pragma once
// The log's filter field: a magnifying glass, a plain text field and, while there
// is text, a clear button, on a capsule whose border shows the focus. The text and
// the focus belong to the caller: it listens to textChanged / focusChanged.

#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QWidget>

namespace korvane {

class LogSearchField : public QWidget {
  Q_OBJECT
 public:
  explicit LogSearchField(QWidget* parent = nullptr);

  QString text() const;
  void setText(const QString& text);
  bool isFocused() const;
  void setFocused(bool focused);
  QLineEdit* lineEdit() const { return edit_; }
  QToolButton* clearButton() const { return clear_; }
  // "Filter the log (Ctrl+F). Press Esc to clear." for the given find shortcut.
  static QString helpText(const QKeySequence& findShortcut);

  QSize sizeHint() const override { return {220, 26}; }

 signals:
  void textChanged(const QString& text);
  void focusChanged(bool focused);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void refreshIcons();
  QLineEdit* edit_;
  QToolButton* clear_;
  QLabel* glass_;
};

}  // namespace korvane
