#pragma once
// The platform's content-unavailable placeholder: a symbol and a title, one line of
// description and at most one action button, centred in the available space.

#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QWidget>

#include <utility>
#include <vector>

class QVariantAnimation;

namespace korvane {

// The platform's iterative variable-colour effect on a symbol: its layers (here the
// separate columns of ink, such as a waveform's bars) light up one after another,
// left to right, and the cycle repeats.
namespace variableColour {
inline constexpr double dimOpacity = 0.3;
inline constexpr int cycleMilliseconds = 1400;
// The runs of columns holding ink (alpha above a trace), left to right, as [first, last].
std::vector<std::pair<int, int>> inkColumns(const QImage& image);
// A layer's opacity at `phase` (0 to 1) of the cycle: dim, rising to 1 as the sweep passes.
double layerOpacity(double phase, int layer, int layers);
}  // namespace variableColour

class EmptyState : public QWidget {
  Q_OBJECT
 public:
  EmptyState(const QString& title, const QString& symbol, const QString& description, QWidget* parent = nullptr);

  // Adds the one action button; returns it so the caller can connect it.
  QPushButton* setAction(const QString& title);
  // Animates the symbol with the variable-colour effect, repeating, while it is shown.
  void setSymbolAnimated(bool animated);
  bool isSymbolAnimating() const;
  QString title() const { return title_->text(); }
  QString description() const { return description_->text(); }
  void setDescription(const QString& description) { description_->setText(description); }

 protected:
  void changeEvent(QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void refresh();
  void drawSymbol(double phase);
  QString symbol_;
  QLabel* image_;
  QLabel* title_;
  QLabel* description_;
  QPushButton* action_ = nullptr;
  QVariantAnimation* animation_ = nullptr;
  QPixmap symbolPixmap_;
  std::vector<std::pair<int, int>> layers_;
};

}  // namespace korvane
