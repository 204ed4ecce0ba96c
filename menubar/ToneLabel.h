#pragma once
// Small pieces the tray window, the mini monitor and the settings form share: a label
// in a text style and a semantic colour that follows appearance changes, a divider,
// the monospaced variant of a text style, and the bordered-prominent button look.

#include <QFont>
#include <QFrame>
#include <QLabel>

#include <optional>

#include "components/Theme.h"

class QPushButton;

namespace korvane::menubar {

class ToneLabel : public QLabel {
  Q_OBJECT
 public:
  ToneLabel(const QString& text, theme::TextStyle style, theme::Semantic tone = theme::Semantic::primary,
            QWidget* parent = nullptr);
  theme::Semantic tone() const { return tone_; }
  void setTone(theme::Semantic tone);
  // Sets a value's text; an empty value's "—" in the semibold that keeps it readable.
  void setValueText(const QString& text);
  // A colour of its own (a kind colour), drawn in its shade that reads and kept across
  // appearance changes; an invalid colour goes back to the semantic tone.
  void setColour(const QColor& colour);

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void applyColour();
  theme::Semantic tone_;
  QColor colour_;
  std::optional<QFont::Weight> valueWeight_;  // the weight of a value that isn't "—"

};

// A thin horizontal line in the separator colour.
class Divider : public QFrame {
  Q_OBJECT
 public:
  explicit Divider(QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// The fixed-pitch system font at the size of a text style.
QFont monospacedFont(theme::TextStyle style);
// A text style scaled by a factor (the large value line of the latest-message card).
QFont scaledFont(const QFont& font, double factor);

// Keeps a window of fixed width as tall as its layout wants at that width; call it
// whenever the layout asks for a new size (QEvent::LayoutRequest).
void fitHeightToContent(QWidget* widget);

// Filled with the accent colour, white title, as the application's style draws a
// prominent button. `on` false gives the button its ordinary look back.
void makeProminent(QPushButton* button, bool on = true);

}  // namespace korvane::menubar
