#pragma once
// The platform's content-unavailable placeholder: a symbol and a title, one line of
// description and at most one action button, centred in the available space.

#include <QLabel>
#include <QPushButton>
#include <QWidget>

namespace korvane {

class EmptyState : public QWidget {
  Q_OBJECT
 public:
  EmptyState(const QString& title, const QString& symbol, const QString& description, QWidget* parent = nullptr);

  // Adds the one action button; returns it so the caller can connect it.
  QPushButton* setAction(const QString& title);
  QString title() const { return title_->text(); }
  QString description() const { return description_->text(); }

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void refresh();
  QString symbol_;
  QLabel* image_;
  QLabel* title_;
  QLabel* description_;
  QPushButton* action_ = nullptr;
};

}  // namespace korvane
