#pragma once
// A port's name on one line (truncated at the tail) over a caption-sized detail.

#include <QLabel>
#include <QWidget>

namespace korvane {

// A one-line label that elides its text at the end instead of growing.
class ElidedLabel : public QLabel {
  Q_OBJECT
 public:
  explicit ElidedLabel(QWidget* parent = nullptr);
  void setFullText(const QString& text);
  QString fullText() const { return full_; }
  QSize minimumSizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void elide();
  QString full_;
};

class PortLabel : public QWidget {
  Q_OBJECT
 public:
  PortLabel(const QString& name, const QString& detail, bool dimmed = false, QWidget* parent = nullptr);

  void setName(const QString& name);
  void setDetail(const QString& detail);
  void setDimmed(bool dimmed);
  bool isDimmed() const { return dimmed_; }
  // On a selected row: both lines in the selected row's text colour.
  void setSelected(bool selected);
  ElidedLabel* nameLabel() const { return name_; }
  QLabel* detailLabel() const { return detail_; }

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void applyColours();
  ElidedLabel* name_;
  QLabel* detail_;
  bool dimmed_;
  bool selected_ = false;
};

}  // namespace korvane
