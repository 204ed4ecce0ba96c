#include "app/MainWindow.h"

#include "app/ModePicker.h"
#include "app/ModePickerCentering.h"
#include "app/PaneWidths.h"
#include "app/Screens.h"
#include "app/StatusBar.h"
#include "app/StatusItems.h"
#include "app/WindowFunctions.h"
#include "components/ReadingOrder.h"
#include "components/Theme.h"
#include "model/AppModel.h"
#include "model/Preferences.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QScreen>
#include <QSplitterHandle>
#include <QFrame>
#include <QKeyEvent>
#include <QMessageBox>
#include <QMetaProperty>
#include <QPushButton>
#include <QSplitter>
#include <QStackedWidget>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

namespace korvane {

namespace {
// A 1-point splitter handle in the separator colour, between the three columns.
class SeparatorHandle : public QSplitterHandle {
 public:
  using QSplitterHandle::QSplitterHandle;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(rect(), theme::windowBackground(theme::isDark(QApplication::palette())));
    painter.fillRect(rect(), theme::semantic(theme::Semantic::separator, QApplication::palette()));
  }
};

class SeparatorSplitter : public QSplitter {
 public:
  // `resized` learns whether the splitter became narrower.
  SeparatorSplitter(QWidget* parent, std::function<void(bool)> resized)
      : QSplitter(Qt::Horizontal, parent), resized_(std::move(resized)) {}

 protected:
  QSplitterHandle* createHandle() override { return new SeparatorHandle(orientation(), this); }
  void resizeEvent(QResizeEvent* event) override {
    QSplitter::resizeEvent(event);
    resized_(event->size().width() < event->oldSize().width());
  }

 private:
  std::function<void(bool)> resized_;
};

// The unified toolbar: a flat strip of the window background, no bevel or handle.
class FlatToolBar : public QToolBar {
 public:
  FlatToolBar(const QString& title, QWidget* parent) : QToolBar(title, parent) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Window));
  }
};

// Leading room as wide as the current mode's trailing controls, so the picker between
// the two stretches stays centred as a toolbar's centred item does; it gives way first
// when the toolbar is short of room.
class BalanceSpacer : public QWidget {
 public:
  void setBalancedWidth(int width) {
    width_ = width;
    updateGeometry();
  }
  QSize sizeHint() const override { return {width_, 1}; }
  QSize minimumSizeHint() const override { return {0, 1}; }

 private:
  int width_ = 0;
};

QWidget* stretch() {
  auto* spacer = new QWidget;
  spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  return spacer;
}
}  // namespace

MainWindow::MainWindow(AppModel& model, Preferences& preferences, ModePickerCentering& centering, Hooks hooks,
                       QWidget* parent)
    : QMainWindow(parent), model_(model), preferences_(preferences), centering_(centering), hooks_(std::move(hooks)) {
  setObjectName(QStringLiteral("main"));
  setWindowTitle(tr("Korvane"));
  buildToolbar();
  buildPanes();

  connect(&model_, &AppModel::modeChanged, this, &MainWindow::showMode);
  connect(&model_, &AppModel::showInspectorChanged, this, &MainWindow::applyInspectorVisibility);
  connect(&model_, &AppModel::pendingPresetSwitchChanged, this, &MainWindow::refreshPresetDialog);
  connect(&model_, &AppModel::engineErrorChanged, this, &MainWindow::refreshEngineAlert);
  connect(&model_, &AppModel::saveProblemChanged, this, &MainWindow::refreshSaveAlert);
  showMode();
  applyInspectorVisibility();
  configureWindow();
  // The window's own configuration, repeated whenever the frame joins a window.
  new WindowConfigurator(centralWidget(), [this](QWidget*) { configureWindow(); });
  // The dialog and the alert follow the model from the first turn on.
  QTimer::singleShot(0, this, [this] {
    refreshEngineAlert();
    refreshPresetDialog();
    refreshSaveAlert();
  });
}

void MainWindow::buildToolbar() {
  auto* toolbar = new FlatToolBar(tr("Toolbar"), this);
  toolbar->setObjectName(QStringLiteral("mainToolbar"));
  toolbar->setMovable(false);
  toolbar->setFloatable(false);
  toolbar->setContextMenuPolicy(Qt::PreventContextMenu);
  toolbar->setMinimumHeight(52);
  toolbar->setContentsMargins(8, 0, 8, 0);
  addToolBar(Qt::TopToolBarArea, toolbar);
  toolbar_ = toolbar;

  modePicker_ = new ModePicker(model_, centering_);
  inspectorToggle_ = new GlassButton(QStringLiteral("sidebar.trailing"), tr("Inspector"));
  connect(inspectorToggle_, &QToolButton::clicked, this, &MainWindow::toggleInspector);

  // Principal placement: the picker between two equal stretches; the inspector toggle
  // stands at the right end so it stays reachable while the inspector is hidden.
  balance_ = new BalanceSpacer;
  toolbar->addWidget(balance_);
  toolbar->addWidget(stretch());
  toolbar->addWidget(modePicker_);
  toolbar->addWidget(stretch());
  inspectorToggleItem_ = toolbar->addWidget(inspectorToggle_);
  refreshInspectorToggle();
}

void MainWindow::buildPanes() {
  splitter_ = new SeparatorSplitter(this, [this](bool narrowed) {
    // Made narrower, the window may fold away an inspector the user asked for earlier.
    if (narrowed) keepInspector_ = false;
    layoutPanes();
  });
  splitter_->setChildrenCollapsible(false);
  splitter_->setHandleWidth(1);
  sidebars_ = new QStackedWidget;
  details_ = new QStackedWidget;
  inspectors_ = new QStackedWidget;
  for (AppMode mode : allAppModes) {
    const ModePanes panes = makeModePanes(mode, model_, preferences_);
    paneIndex_[mode] = sidebars_->addWidget(panes.sidebar);
    widthForHeight_[mode] = panes.widthForHeight;
    details_->addWidget(panes.detail);
    inspectors_->addWidget(panes.inspector);
    if (panes.toolbarControls) {
      panes.toolbarControls->show();
      modeToolbarItems_[mode] = toolbar_->insertWidget(inspectorToggleItem_, panes.toolbarControls);
      // Their width changes with what they show (the preset's name): the balance follows.
      panes.toolbarControls->installEventFilter(this);
    }
    // A detail that names a subtitle gives the window its subtitle.
    const QMetaObject* meta = panes.detail->metaObject();
    if (const int index = meta->indexOfProperty("subtitle"); index >= 0 && meta->property(index).hasNotifySignal()) {
      connect(panes.detail, meta->property(index).notifySignal(), this,
              metaObject()->method(metaObject()->indexOfMethod("refreshTitle()")));
    }
  }
  sidebars_->setMinimumWidth(sidebarMinimum);
  sidebars_->setMaximumWidth(sidebarMaximum);
  inspectors_->setMinimumWidth(inspectorMinimum);
  inspectors_->setMaximumWidth(inspectorMaximum);

  detail_ = new QWidget;
  detail_->setObjectName(QStringLiteral("detail"));
  auto* detailLayout = new QVBoxLayout(detail_);
  detailLayout->setContentsMargins(0, 0, 0, 0);
  detailLayout->setSpacing(0);
  auto* strip = new QWidget;
  strip->setFixedHeight(1);
  detailLayout->addWidget(strip);
  detailLayout->addWidget(details_, 1);
  divider_ = new QWidget;
  divider_->setObjectName(QStringLiteral("statusDivider"));
  divider_->setFixedHeight(1);
  divider_->setAutoFillBackground(true);
  detailLayout->addWidget(divider_);
  statusBar_ = new StatusBar(model_, preferences_);
  detailLayout->addWidget(statusBar_);
  detail_->setAutoFillBackground(true);
  detail_->installEventFilter(this);

  // The page's needs, not the side panes', set the window's smallest size.
  refreshMinimumSize();
  splitter_->addWidget(sidebars_);
  splitter_->addWidget(detail_);
  splitter_->addWidget(inspectors_);
  splitter_->setStretchFactor(0, 0);
  splitter_->setStretchFactor(1, 1);
  splitter_->setStretchFactor(2, 0);
  // A dragged handle sets the width its side pane wants from then on.
  connect(splitter_, &QSplitter::splitterMoved, this, [this](int, int handle) {
    if (handle == 1) sidebarWidth_ = splitter_->sizes()[0];
    if (handle == 2 && !inspectors_->isHidden()) inspectorWidth_ = splitter_->sizes()[2];
  });
  setCentralWidget(splitter_);
}

QWidget* MainWindow::sidebarPane() const { return sidebars_; }
QWidget* MainWindow::inspectorPane() const { return inspectors_; }
QWidget* MainWindow::currentModeDetail() const { return details_->currentWidget(); }

void MainWindow::showMode() {
  const int index = paneIndex_.at(model_.mode());
  sidebars_->setCurrentIndex(index);
  details_->setCurrentIndex(index);
  inspectors_->setCurrentIndex(index);
  // Only the page shown sets what the detail column needs: the others' needs are ignored.
  for (int page = 0; page < details_->count(); ++page) {
    const auto policy = page == index ? QSizePolicy::Preferred : QSizePolicy::Ignored;
    details_->widget(page)->setSizePolicy(policy, policy);
  }
  for (const auto& [mode, item] : modeToolbarItems_) item->setVisible(mode == model_.mode());
  balanceToolbar();
  refreshTitle();
  layoutPanes();
  centering_.scheduleRecenter();
}

void MainWindow::balanceToolbar() {
  const auto item = modeToolbarItems_.find(model_.mode());
  QWidget* controls = item == modeToolbarItems_.end() ? nullptr : toolbar_->widgetForAction(item->second);
  static_cast<BalanceSpacer*>(balance_)->setBalancedWidth(controls ? controls->sizeHint().width() : 0);
}

std::vector<QWidget*> MainWindow::tabOrder() const {
  // The toolbar's items as they stand, then the columns: sidebar, the page over its status
  // bar, inspector.
  std::vector<QWidget*> order;
  for (QAction* action : toolbar_->actions())
    if (QWidget* item = toolbar_->widgetForAction(action)) {
      const std::vector<QWidget*> controls = readingOrder(item);
      order.insert(order.end(), controls.begin(), controls.end());
    }
  const std::vector<QWidget*> columns = readingOrder(centralWidget());
  order.insert(order.end(), columns.begin(), columns.end());
  return order;
}

bool MainWindow::focusNextPrevChild(bool next) {
  chainTabOrder(tabOrder());
  const bool moved = QMainWindow::focusNextPrevChild(next);
  if (moved) bringIntoView(focusWidget());
  return moved;
}

void MainWindow::setKeepsRunningWhenClosed(bool keepsRunning) {
  for (const QStackedWidget* panes : {sidebars_, details_, inspectors_})
    for (int i = 0; i < panes->count(); ++i)
      if (QWidget* pane = panes->widget(i); pane->metaObject()->indexOfProperty("keepsRunningWhenClosed") >= 0)
        pane->setProperty("keepsRunningWhenClosed", keepsRunning);
}

QString MainWindow::titleFor(const QString& subtitle) {
  // Linux has no window subtitle: it follows the title after an em dash.
  return subtitle.isEmpty() ? tr("Korvane") : tr("Korvane \u2014 %1").arg(subtitle);
}

void MainWindow::refreshTitle() { setWindowTitle(titleFor(details_->currentWidget()->property("subtitle").toString())); }

void MainWindow::applyInspectorVisibility() {
  if (!model_.showInspector()) {
    // Hidden by the user, it stays hidden; folded for lack of room, it comes back with the room.
    if (!inspectors_->isHidden()) inspectorFolded_ = folding_;
    inspectors_->hide();
  } else if (inspectors_->isHidden()) {
    if (!unfolding_) {
      // Asked for: it stays, the sidebar folding away first where room is short, and the
      // window grows to make room for it where the screen allows.
      keepInspector_ = true;
      growForInspector();
    }
    inspectorFolded_ = false;
    // Back at the width it had, taken from the detail column.
    inspectors_->show();
  }
  layoutPanes();
  refreshInspectorToggle();
}

int MainWindow::pageMinimumWidth() const {
  const int minimum = detail_->minimumSizeHint().width();
  // A short window: the page may need more width to show its main content without scrolling.
  const auto& widthForHeight = widthForHeight_.at(model_.mode());
  return widthForHeight ? std::max(minimum, widthForHeight(details_->height(), splitter_->width())) : minimum;
}

void MainWindow::growForInspector() {
  if (!isVisible() || isMaximized() || isFullScreen() || !screen()) return;
  const int handle = splitter_->handleWidth();
  const int needed = (sidebars_->isHidden() ? 0 : sidebarMinimum + handle) + pageMinimumWidth() + inspectorMinimum + handle;
  const int shortage = needed - splitter_->width();
  if (shortage <= 0) return;
  const int roomOnScreen = screen()->availableGeometry().width() - (frameGeometry().width() - width());
  const int grown = std::min(width() + shortage, roomOnScreen);
  if (grown > width()) resize(grown, height());
}

void MainWindow::layoutPanes() {
  if (layingOut_) return;
  layingOut_ = true;
  const bool inspectorShown = !inspectors_->isHidden();
  const SidePane sidebar{sidebarMinimum, std::clamp(sidebarWidth_, sidebarMinimum, sidebarMaximum)};
  const SidePane inspector{inspectorMinimum, std::clamp(inspectorWidth_, inspectorMinimum, inspectorMaximum)};
  const PageRoom page{pageMinimumWidth()};
  const int room = splitter_->width();
  const int handle = splitter_->handleWidth();
  const PaneWidths widths =
      paneWidths(room, handle, sidebar, inspectorShown ? std::optional(inspector) : std::nullopt, page, keepInspector_);
  sidebars_->setVisible(widths.sidebar > 0);
  layingOut_ = false;
  if (inspectorShown && widths.inspector == 0) {
    // Folded away for lack of room, as the platform hides an inspector column: the
    // toggle then offers to show it again, and more room brings it back.
    folding_ = true;
    model_.setShowInspector(false);
    folding_ = false;
    return;
  }
  if (!inspectorShown && inspectorFolded_ && paneWidths(room, handle, sidebar, inspector, page).inspector > 0) {
    unfolding_ = true;
    model_.setShowInspector(true);
    unfolding_ = false;
    return;
  }
  const QList<int> sizes{widths.sidebar, widths.page, inspectorShown ? widths.inspector : splitter_->sizes()[2]};
  if (splitter_->sizes() != sizes) splitter_->setSizes(sizes);
}

int MainWindow::toolbarMinimumWidth() const {
  // Every control whole in the widest mode's toolbar, the picker without its centring room.
  int controls = 0;
  for (const auto& [mode, item] : modeToolbarItems_)
    controls = std::max(controls, toolbar_->widgetForAction(item)->sizeHint().width());
  const QMargins frame = toolbar_->contentsMargins();
  const QMargins inner = toolbar_->layout()->contentsMargins();
  const int items = 6;  // the balance, two stretches, the picker, the mode's controls, the toggle
  return frame.left() + frame.right() + inner.left() + inner.right() + modePicker_->glass()->sizeHint().width() +
         controls + inspectorToggle_->sizeHint().width() + (items - 1) * toolbar_->layout()->spacing();
}

void MainWindow::refreshMinimumSize() {
  // Every mode's main content whole, whatever the side panes: they fold away; and the
  // toolbar's controls, which would otherwise hide behind its overflow button.
  QSize pages;
  for (int page = 0; page < details_->count(); ++page) pages = pages.expandedTo(details_->widget(page)->minimumSizeHint());
  const QSize shown = details_->currentWidget()->minimumSizeHint();
  const QSize detail = detail_->minimumSizeHint();
  const int menu = menuWidget() ? menuWidget()->sizeHint().height() : 0;
  const QSize minimum(std::max({detail.width(), pages.width(), toolbarMinimumWidth()}),
                      menu + toolbar_->sizeHint().expandedTo(toolbar_->minimumSize()).height() + detail.height() -
                          shown.height() + pages.height());
  if (minimumSize() != minimum) setMinimumSize(minimum);
}

bool MainWindow::event(QEvent* event) {
  const bool handled = QMainWindow::event(event);
  // A page's needs change with the font and with what it shows.
  if (event->type() == QEvent::LayoutRequest || event->type() == QEvent::FontChange) {
    refreshMinimumSize();
    layoutPanes();
  }
  return handled;
}

void MainWindow::toggleInspector() { model_.setShowInspector(!model_.showInspector()); }

void MainWindow::refreshInspectorToggle() {
  inspectorToggle_->setToolTip(model_.showInspector() ? tr("Hide inspector") : tr("Show inspector"));
}

void MainWindow::configureWindow() {
  if (!divider_ || !splitter_) return;
  // The window background (grey 0.19 in dark, 0.93 in light) is the palettes' Window
  // colour, so it switches with the appearance; the frame only has to paint it.
  setAutoFillBackground(true);
  // The divider over the status bar in the separator colour.
  const QColor separator = theme::semantic(theme::Semantic::separator, QApplication::palette());
  QPalette dividerPalette = divider_->palette();
  if (dividerPalette.color(QPalette::Window) != separator) {
    dividerPalette.setColor(QPalette::Window, separator);
    divider_->setPalette(dividerPalette);
  }
}

void MainWindow::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  if (event->type() == QEvent::ApplicationPaletteChange || event->type() == QEvent::PaletteChange) configureWindow();
}

void MainWindow::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  // ToolbarCenteringView joining the window: this window now does the measuring.
  QPointer<MainWindow> self(this);
  ModePickerCentering* centering = &centering_;
  centering_.recenter = [self, centering] {
    if (MainWindow* window = self.data()) recenterModePicker(window, *centering);
  };
  centering_.scheduleRecenter();
  QTimer::singleShot(0, this, [this] {
    refreshEngineAlert();
    refreshPresetDialog();
    refreshSaveAlert();
  });
}

void MainWindow::closeEvent(QCloseEvent* event) {
  QMainWindow::closeEvent(event);
  if (event->isAccepted() && hooks_.closed) hooks_.closed();
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  if (engineAlert_ && watched == engineAlert_) {
    // Neither Escape nor the window's close button stands for "Quit": only Quit quits.
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) return true;
    // The window manager's close button; the application's own quit closes it normally.
    if (event->type() == QEvent::Close && event->spontaneous()) {
      event->ignore();
      return true;
    }
  }
  if (event->type() == QEvent::LayoutRequest) {
    const auto item = modeToolbarItems_.find(model_.mode());
    // Balanced in the same toolbar layout pass that gives the controls their new width,
    // so the picker between the two never moves.
    if (item != modeToolbarItems_.end() && watched == toolbar_->widgetForAction(item->second)) balanceToolbar();
  }
  // The page's needs changed (it was shown, or it learnt its size): the panes make room for
  // them. The splitter passes no word of it on to the window.
  if (watched == detail_ && event->type() == QEvent::LayoutRequest) {
    refreshMinimumSize();
    layoutPanes();
  }
  if (watched == detail_ && (event->type() == QEvent::Resize || event->type() == QEvent::Move)) {
    // A sidebar folded for lack of room leaves the window as narrow as it was.
    const int folded = sidebars_->isHidden() ? sidebarMinimum + splitter_->handleWidth() : 0;
    centering_.updateCompact(detail_->width() - folded);
    centering_.scheduleRecenter();
  }
  return QMainWindow::eventFilter(watched, event);
}

QString MainWindow::presetDialogTitle(const QString& presetName) {
  return tr("Discard changes to “%1”?").arg(presetName);
}

void MainWindow::refreshPresetDialog() {
  const auto pending = model_.pendingPresetSwitch();
  if (!pending) {
    if (presetDialog_) {
      QMessageBox* dialog = presetDialog_;
      presetDialog_ = nullptr;
      dialog->close();
      dialog->deleteLater();
    }
    return;
  }
  if (!isVisible()) bringToFront(this);
  if (!presetDialog_) {
    auto* dialog = new QMessageBox(this);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setIcon(QMessageBox::Warning);
    dialog->setWindowTitle(tr("Korvane"));
    dialog->setInformativeText(tr("Your routing changes haven't been saved to this preset."));
    QPushButton* save = dialog->addButton(tr("Save and Switch"), QMessageBox::AcceptRole);
    QPushButton* discard = dialog->addButton(tr("Discard and Switch"), QMessageBox::DestructiveRole);
    QPushButton* cancel = dialog->addButton(tr("Cancel"), QMessageBox::RejectRole);
    save->setObjectName(QStringLiteral("saveAndSwitch"));
    discard->setObjectName(QStringLiteral("discardAndSwitch"));
    cancel->setObjectName(QStringLiteral("cancelSwitch"));
    dialog->setDefaultButton(save);
    dialog->setEscapeButton(cancel);
    connect(dialog, &QMessageBox::finished, this, [this, dialog, save, discard] {
      if (presetDialog_ != dialog) return;  // closed because the switch went away
      presetDialog_ = nullptr;
      dialog->deleteLater();
      const auto id = model_.pendingPresetSwitch();
      QAbstractButton* clicked = dialog->clickedButton();
      if (id && clicked == save) {
        model_.saveCurrentPreset();
        model_.switchPreset(*id);
      } else if (id && clicked == discard) {
        model_.switchPreset(*id);
      }
      // Cancel, Escape or any other dismissal clears the pending switch.
      model_.setPendingPresetSwitch(std::nullopt);
    });
    presetDialog_ = dialog;
  }
  QMessageBox* dialog = presetDialog_.data();
  dialog->setText(presetDialogTitle(currentPresetName(model_)));
  styleAlert(*dialog);
  if (!dialog->isVisible()) dialog->open();
}

void MainWindow::refreshEngineAlert() {
  const auto& error = model_.engineError();
  if (!error) {
    if (engineAlert_) engineAlert_->deleteLater();
    return;
  }
  if (!engineAlert_) {
    auto* alert = new QMessageBox(this);
    alert->setObjectName(QStringLiteral("engineAlert"));
    alert->setWindowModality(Qt::WindowModal);
    alert->setIcon(QMessageBox::Critical);
    alert->setWindowTitle(tr("Korvane"));
    alert->setText(tr("MIDI isn't available"));
    QPushButton* quit = alert->addButton(tr("Quit"), QMessageBox::AcceptRole);
    quit->setObjectName(QStringLiteral("quit"));
    alert->setDefaultButton(quit);
    alert->installEventFilter(this);
    connect(alert, &QMessageBox::finished, this, [this, alert, quit] {
      if (alert->clickedButton() == quit) {
        if (hooks_.quit) hooks_.quit();
        return;
      }
      // Dismissed some other way: the alert comes back while the error stands.
      QTimer::singleShot(0, this, &MainWindow::refreshEngineAlert);
    });
    engineAlert_ = alert;
  }
  QMessageBox* alert = engineAlert_.data();
  alert->setInformativeText(QString::fromStdString(*error));
  styleAlert(*alert);
  if (!alert->isVisible() && isVisible()) alert->open();
}

}  // namespace korvane

namespace korvane {

QString MainWindow::saveAlertText(const QString& folder, const QString& problem) {
  return tr("Korvane can't save its settings in \u201C%1\u201D: %2.").arg(folder, problem);
}

void MainWindow::refreshSaveAlert() {
  const auto& problem = model_.saveProblem();
  // Shown once per run: the model keeps trying every second without asking again.
  if (!problem || saveAlertShown_ || !isVisible()) return;
  saveAlertShown_ = true;
  auto* alert = new QMessageBox(QMessageBox::Warning, tr("Korvane"),
                                saveAlertText(model_.saveProblemFolder(), QString::fromStdString(*problem)), QMessageBox::Ok,
                                this);
  alert->setObjectName(QStringLiteral("saveAlert"));
  alert->setInformativeText(model_.saveProblemAdvice());
  alert->setWindowModality(Qt::WindowModal);
  alert->setAttribute(Qt::WA_DeleteOnClose);
  saveAlert_ = alert;
  alert->open();
}

}  // namespace korvane
