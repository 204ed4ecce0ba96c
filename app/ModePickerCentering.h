#pragma once
// Keeps the mode picker on the window's vertical centre line (Part 3.104). The
// toolbar holds the picker between two equal stretches with the inspector toggle at
// its right end, so the picker's item sits a little left of the centre; recentring
// measures how far the item's middle lies from the window's middle and stores that
// distance (at most 100 points either way) as `shift`; the picker pads itself with
// two spacers of unequal width so that the segmented control moves by it.

#include <QObject>
#include <QTimer>

#include <functional>

class QMainWindow;

namespace korvane {

// The pure rules, so tests need no window.
namespace centering {
// 0 while compact, else 100 points.
double limit(bool compact);
// window width x 0.5 - midX, rounded half away from zero, clamped to +-limit.
double target(double windowWidth, double itemMidX, bool compact);
// A target at least one point away from the stored shift is stored.
bool shouldStore(double storedShift, double target);
struct Spacers {
  double leading;
  double trailing;
};
// The picker's two spacers: limit + s and limit - s, s the shift clamped to +-limit.
Spacers spacers(double shift, bool compact);
}  // namespace centering

class ModePickerCentering : public QObject {
  Q_OBJECT
 public:
  explicit ModePickerCentering(QObject* parent = nullptr);
  // The process-wide instance (ModePickerCentering.shared).
  static ModePickerCentering& shared();

  double shift() const { return shift_; }
  // Equal values notify nobody; a NaN always counts as a change.
  void setShift(double shift);
  bool isCompact() const { return compact_; }
  void setCompact(bool compact);

  // Hysteresis: compact below 720, regular again above 780.
  void updateCompact(double width);
  // Re-centre on the next event-loop turn and once more after 0.35 s of quiet.
  void scheduleRecenter();

  // The measuring routine of the current window (ToolbarCenteringView.recenter).
  std::function<void()> recenter;
  static constexpr int settleMilliseconds = 350;
  const QTimer& settleTimer() const { return settle_; }

 signals:
  void shiftChanged(double shift);
  void compactChanged(bool compact);

 private:
  void runRecenter();
  double shift_ = 0;
  bool compact_ = false;
  QTimer settle_;
};

// ToolbarCenteringView.recenter for a Qt main window: finds the first toolbar item
// holding a SegmentedControl, measures its middle and stores the shift.
void recenterModePicker(QMainWindow* window, ModePickerCentering& centering);

}  // namespace korvane
