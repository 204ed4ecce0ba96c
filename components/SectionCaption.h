#pragma once
// A section's caption: its text in capitals, caption font, semibold, tracked, secondary.

#include <QLabel>

namespace korvane {

class SectionCaption : public QLabel {
  Q_OBJECT
 public:
  explicit SectionCaption(const QString& text, QWidget* parent = nullptr);
  void setCaption(const QString& text);

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void applyColour();
};

}  // namespace korvane
