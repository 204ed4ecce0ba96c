#pragma once
// The tray's window: pause and resume listening, the newest incoming message and the
// active inputs, switching routing presets (asking inline when the working routes have
// unsaved changes), a test note on a chosen output, the light/dark switch, and rows
// that open the main window, the mini monitor or the settings, or quit. A frameless
// window that hides when it loses activation and keeps its state between openings.
// It is as wide as its rows need at the current font, and as tall as they are or as
// the screen, whichever is less: what doesn't fit scrolls.

#include <QAbstractButton>
#include <QUuid>
#include <QWidget>

#include <chrono>
#include <functional>
#include <optional>

#include "components/Hoverable.h"
#include "engine/MessageModel.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace korvane {
class AppModel;
}

namespace korvane::menubar {

class InputList;
class LatestMessageCard;
class ToneLabel;

// A row of the window list: the title on a rounded accent highlight while hovered.
class MenuRow : public Hoverable<QAbstractButton> {
  Q_OBJECT
 public:
  explicit MenuRow(const QString& title, QWidget* parent = nullptr);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

class MenuBarWindow : public QWidget {
  Q_OBJECT
 public:
  // What the window asks of the application; each runs after the window is dismissed.
  struct Actions {
    std::function<void()> openMainWindow;
    std::function<void()> openMiniMonitor;
    std::function<void()> openSettings;
    std::function<void()> quit;
    std::function<void()> toggleAppearance;
  };
  MenuBarWindow(AppModel& model, Actions actions, QWidget* parent = nullptr);

  // Shows the window at a place (kept on screen by the caller's rule) and activates it.
  void popUp(const QPoint& topLeft);
  // Shows it beside the tray icon (or the pointer that clicked it), as tall as the room
  // there allows, and activates it.
  void popUpBeside(const QRect& trayIcon, const QPoint& pointer, const QRect& available);
  void dismiss();
  // Closed within the last moment (a click on the tray icon first takes the activation
  // away, then toggles: that click must not open it again).
  bool dismissedRecently() const;
  // The clock that times it; tests step their own.
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  void setClock(Clock clock) { clock_ = std::move(clock); }

  // The picker's choice, as a person picking `id` in it.
  void pickPreset(const QUuid& id);
  void saveAndSwitch();
  void discardAndSwitch();
  void cancelSwitch();
  const std::optional<QUuid>& pendingPreset() const { return pendingPreset_; }

  QCheckBox* listeningSwitch() const { return listening_; }
  QToolButton* pinButton() const { return pin_; }
  QToolButton* appearanceButton() const { return appearance_; }
  LatestMessageCard* card() const { return card_; }
  InputList* inputs() const { return inputs_; }
  QComboBox* presetPicker() const { return presets_; }
  QWidget* banner() const { return banner_; }
  QLabel* bannerMessage() const { return bannerMessage_; }
  QLabel* bannerTarget() const { return bannerTarget_; }
  QPushButton* saveAndSwitchButton() const { return saveAndSwitch_; }
  QPushButton* discardButton() const { return discard_; }
  QPushButton* cancelButton() const { return cancel_; }
  QComboBox* destinationPicker() const { return destinations_; }
  QPushButton* playButton() const { return play_; }
  MenuRow* openRow() const { return openRow_; }
  MenuRow* pinRow() const { return pinRow_; }
  MenuRow* settingsRow() const { return settingsRow_; }
  MenuRow* quitRow() const { return quitRow_; }
  QScrollArea* scrollArea() const { return scroll_; }

 protected:
  void changeEvent(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // The window's parts, top to bottom, then the model's signals they follow.
  void addHeader(QVBoxLayout* layout);
  void addPresetRow(QVBoxLayout* layout);
  void addBanner(QVBoxLayout* layout);
  void addQuickSend(QVBoxLayout* layout);
  void addWindowRows(QVBoxLayout* layout);
  void followModel();
  // The size for the rows at the current font, in the room it opened in.
  void fitToScreen();
  void showAt(const QPoint& topLeft);
  // Beside the tray icon when it opened there, else the available part of its screen.
  QRect room() const;

  void pin();
  void refreshListening();
  void refreshCard();
  void refreshAppearance();
  void rebuildPresets();
  void refreshBanner();
  void rebuildDestinations();
  void refreshPlay();

  AppModel& model_;
  Actions actions_;
  MiddleC middleC_;
  std::optional<QUuid> pendingPreset_;
  Clock clock_ = [] { return std::chrono::steady_clock::now(); };
  std::optional<std::chrono::steady_clock::time_point> dismissedAt_;
  std::optional<QRect> besideTray_;
  QUuid bannerTargetID_;
  QToolButton* pin_;
  QToolButton* appearance_;
  QCheckBox* listening_;
  LatestMessageCard* card_;
  InputList* inputs_;
  QComboBox* presets_;
  QWidget* banner_;
  QLabel* bannerMessage_;
  QLabel* bannerTarget_;
  QPushButton* saveAndSwitch_;
  QPushButton* discard_;
  QPushButton* cancel_;
  QComboBox* destinations_;
  QPushButton* play_;
  MenuRow* openRow_;
  MenuRow* pinRow_;
  MenuRow* settingsRow_;
  MenuRow* quitRow_;
  QScrollArea* scroll_;
};

}  // namespace korvane::menubar
