#pragma once
// The card of the newest incoming message: its type badge and time, its value in large
// type with the velocity (or the title) beside it, and its source and raw bytes; "No
// messages yet" while there is none. Shown by the tray window and the mini monitor.

#include <QWidget>

#include <optional>

#include "engine/LogEntry.h"
#include "menubar/LatestMessageCardRules.h"
#include "menubar/ToneLabel.h"

namespace korvane {
class ElidedLabel;
class TypeBadge;
}  // namespace korvane

namespace korvane::menubar {


// The large value with the secondary text beside it on one baseline. The value's font
// shrinks down to half its size before the text is cut.
class CardValueLine : public QWidget {
  Q_OBJECT
 public:
  explicit CardValueLine(QWidget* parent = nullptr);
  void setTexts(const QString& value, const QString& beside);
  QString value() const { return value_; }
  QString beside() const { return beside_; }
  // The value font's scale (1 down to 0.5) at the current width.
  double valueScale() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  QFont valueFont() const;
  QString value_;
  QString beside_;
};

class LatestMessageCard : public QWidget {
  Q_OBJECT
 public:
  explicit LatestMessageCard(QWidget* parent = nullptr);

  void setEntry(const std::optional<LogEntry>& entry);
  void setMiddleC(MiddleC middleC);
  // What the card shows: its texts, or none for "No messages yet".
  const std::optional<LatestCardTexts>& texts() const { return texts_; }

  TypeBadge* badge() const { return badge_; }
  CardValueLine* valueLine() const { return valueLine_; }
  QWidget* emptyLabel() const { return empty_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void refresh();
  void tintSource();

  std::optional<LogEntry> entry_;
  MiddleC middleC_ = MiddleC::c4;
  std::optional<LatestCardTexts> texts_;
  QWidget* content_;
  TypeBadge* badge_;
  ToneLabel* time_;
  CardValueLine* valueLine_;
  ElidedLabel* source_;
  ToneLabel* bytes_;
  ToneLabel* empty_;
};

}  // namespace korvane::menubar
