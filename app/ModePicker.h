#pragma once
// The mode picker: a segmented control of the three modes on a tinted
// glass capsule, padded by two spacers that move it onto the window's centre line.

#include "components/Hoverable.h"
#include "model/Records.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QWidget>

#include <vector>

class QHBoxLayout;
class QSpacerItem;

namespace korvane {

class AppModel;
class ModePickerCentering;

struct ModeLabel {
  QString title;
  QString symbol;
};
ModeLabel modeLabel(AppMode mode);
// "Switch between Monitor (Ctrl+1), Send (Ctrl+2) and Routing (Ctrl+3)".
QString modePickerHelpText();
// Ctrl with the digit (position + 1).
QKeySequence modeShortcut(AppMode mode);

// One segment: icon and title, drawn selected as a raised capsule.
class ModeSegment : public Hoverable<QAbstractButton> {
  Q_OBJECT
 public:
  ModeSegment(AppMode mode, QWidget* parent = nullptr);
  AppMode mode() const { return mode_; }
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  AppMode mode_;
};

// The platform's segmented control, titled "Mode" (title hidden): one stop for Tab,
// whose arrow keys choose the mode, as a radio group's.
class SegmentedControl : public QWidget {
  Q_OBJECT
 public:
  explicit SegmentedControl(QWidget* parent = nullptr);
  AppMode selected() const { return selected_; }
  void setSelected(AppMode mode);
  ModeSegment* segment(AppMode mode) const;

 signals:
  void activated(AppMode mode);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void followSelection(ModeSegment* selected);
  QButtonGroup group_;
  std::vector<ModeSegment*> segments_;
  AppMode selected_ = AppMode::monitor;
};

class ModePicker : public QWidget {
  Q_OBJECT
 public:
  ModePicker(AppModel& model, ModePickerCentering& centering, QWidget* parent = nullptr);

  SegmentedControl* control() const { return control_; }
  QWidget* glass() const { return glass_; }
  double leadingSpacerWidth() const;
  double trailingSpacerWidth() const;

 private:
  void applySpacers();
  AppModel& model_;
  ModePickerCentering& centering_;
  SegmentedControl* control_;
  QWidget* glass_;
  QHBoxLayout* layout_;
  QSpacerItem* leading_;
  QSpacerItem* trailing_;
};

}  // namespace korvane
