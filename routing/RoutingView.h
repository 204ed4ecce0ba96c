#pragma once
// The Routing screen's detail pane: the help line, the routing matrix and the flow
// strip of the selected route in a scrolling page; the window subtitle naming the
// current preset; the toolbar groups (preset menu; Save and Bypass All) the main
// window puts in its toolbar; the "Save as New Preset" alert and the preset manager.

#include <QPointer>
#include <QString>
#include <QWidget>

class QLabel;
class QScrollArea;

namespace korvane {
class AppModel;
class GlassButton;
class GlassGroup;
}  // namespace korvane

namespace korvane::routing {

class FlowStrip;
class PresetManager;
class PresetMenu;
class RoutingFactsCache;
class RoutingMatrix;
class SavePresetDialog;

class RoutingView : public QWidget {
  Q_OBJECT
  Q_PROPERTY(QString subtitle READ subtitle NOTIFY subtitleChanged)

 public:
  RoutingView(AppModel& model, RoutingFactsCache& facts, QWidget* parent = nullptr);

  // "Preset “Default” — Edited".
  QString subtitle() const { return subtitle_; }
  // The toolbar controls for the main window's toolbar (owned by this view).
  QWidget* toolbarControls() const { return toolbar_; }

  RoutingMatrix* matrix() const { return matrix_; }
  FlowStrip* flowStrip() const { return flow_; }
  QLabel* helpLine() const { return helpText_; }
  PresetMenu* presetMenu() const { return presetMenu_; }
  GlassButton* saveButton() const { return save_; }
  GlassButton* bypassButton() const { return bypass_; }
  SavePresetDialog* namingDialog() const;
  PresetManager* presetManager() const;

  void saveAction();
  void bypassAction();
  void showNamingDialog(const QString& name);
  void showPresetManager();

  // The help line and the matrix's input column with one whole cell, on a page scrolled
  // to its top.
  QSize minimumSizeHint() const override;

 signals:
  void subtitleChanged(const QString& subtitle);

 protected:
  void changeEvent(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // The matrix no taller than the page shows below the help line, so its scroll bars
  // stay in the window.
  void fitMatrix();
  int helpLineHeight(int pageWidth) const;
  void refresh();
  void refreshBypass();
  void applyColours();

  AppModel& model_;
  RoutingFactsCache& facts_;
  QLabel* helpIcon_;
  QLabel* helpText_;
  QScrollArea* page_;
  RoutingMatrix* matrix_;
  FlowStrip* flow_;
  QWidget* toolbar_;
  PresetMenu* presetMenu_;
  GlassButton* save_;
  GlassButton* bypass_;
  QPointer<SavePresetDialog> naming_;
  QPointer<PresetManager> manager_;
  QString subtitle_;
};

}  // namespace korvane::routing
