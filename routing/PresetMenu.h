#pragma once
// The routing toolbar's preset menu: a glass button naming the current preset
// (" — Edited" while there are unsaved changes) whose menu lists the presets with
// their route counts, rebuilt from the model each time it is about to show, then
// Save Changes, Save as New Preset…, Revert to Saved and Manage Presets….

#include <QUuid>
#include <QWidget>

#include "components/Hoverable.h"
#include "components/Styles.h"

class QMenu;

namespace korvane {
class AppModel;
}

namespace korvane::routing {

// One preset of the menu: a check mark for the current one, the name over its route count.
class PresetMenuItem : public Hoverable<QWidget> {
  Q_OBJECT
 public:
  PresetMenuItem(const QString& name, const QString& count, bool current, QWidget* parent = nullptr);
  QString name() const { return name_; }
  QString countText() const { return count_; }
  bool isCurrent() const { return current_; }
  QSize sizeHint() const override;

 signals:
  void chosen();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  QString name_, count_;
  bool current_;
};

class PresetMenu : public GlassButton {
  Q_OBJECT
 public:
  explicit PresetMenu(AppModel& model, QWidget* parent = nullptr);

  QMenu* presetsMenu() const { return menu_; }
  // Fills the menu from the model (also run when the menu is about to show).
  void rebuildMenu();
  // The pending-switch rule of choosing a preset.
  void pickPreset(QUuid id);
  void saveAsNewAction();

 signals:
  // "Save as New Preset…": the alert opens with this name in its field.
  void namingRequested(const QString& name);
  void managingRequested();

 private:
  void refreshLabel();

  AppModel& model_;
  QMenu* menu_;
};

}  // namespace korvane::routing
