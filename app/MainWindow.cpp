#include "app/MainWindow.h"

#include "app/ModePicker.h"
#include "app/ModePickerCentering.h"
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
#include <QStyle>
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

// The sidebars where the page has no room beside them: over its leading edge, on the
// window background, parted from the page by a 1-point line in the separator colour.
class SidebarOverlay : public QWidget {
 public:
  explicit SidebarOverlay(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 1, 0);
    layout->setSpacing(0);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(rect(), theme::windowBackground(theme::isDark(QApplication::palette())));
    const QRect edge = QStyle::visualRect(layoutDirection(), rect(), QRect(width() - 1, 0, 1, height()));
    painter.fillRect(edge, theme::semantic(theme::Semantic::separator, QApplication::palette()));
  }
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
  connect(&model_, &AppModel::showSidebarChanged, this, &MainWindow::applySidebarVisibility);
  connect(&model_, &AppModel::showInspectorChanged, this, &MainWindow::applyInspectorVisibility);
  connect(&model_, &AppModel::pendingPresetSwitchChanged, this, &MainWindow::refreshPresetDialog);
  connect(&model_, &AppModel::engineErrorChanged, this, &MainWindow::refreshEngineAlert);
  connect(&model_, &AppModel::saveProblemChanged, this, &MainWindow::refreshSaveAlert);
  showMode();
  applySidebarVisibility();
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
  sidebarToggle_ = new GlassButton(QStringLiteral("sidebar.leading"), tr("Sidebar"));
  connect(sidebarToggle_, &QToolButton::clicked, this, [this] { model_.setShowSidebar(!model_.showSidebar()); });
  inspectorToggle_ = new GlassButton(QStringLiteral("sidebar.trailing"), tr("Inspector"));
  connect(inspectorToggle_, &QToolButton::clicked, this, &MainWindow::toggleInspector);

  // Principal placement: the picker between two equal stretches; the side panes' toggles
  // stand at the ends so they stay reachable while their panes are hidden.
  toolbar->addWidget(sidebarToggle_);
  balance_ = new BalanceSpacer;
  toolbar->addWidget(balance_);
  toolbar->addWidget(stretch());
  toolbar->addWidget(modePicker_);
  toolbar->addWidget(stretch());
  inspectorToggleItem_ = toolbar->addWidget(inspectorToggle_);
  refreshToggles();
}

void MainWindow::buildPanes() {
  splitter_ = new SeparatorSplitter(this, [this](bool narrowed) {
    // Made narrower, the window may fold away an inspector the user asked for earlier. A
    // sidebar asked for stays (over the page where it must) until it is hidden: it holds
    // the page's choices.
    if (narrowed && asked_ == AskedPane::inspector) asked_ = AskedPane::none;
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
  sidebarColumn_ = new QWidget;
  sidebarColumn_->setMinimumWidth(sidebarMinimum);
  sidebarColumn_->setMaximumWidth(sidebarMaximum);
  auto* columnLayout = new QVBoxLayout(sidebarColumn_);
  columnLayout->setContentsMargins(0, 0, 0, 0);
  columnLayout->addWidget(sidebars_);
  // Not a child of the splitter, which would take it for a column.
  sidebarOverlay_ = new SidebarOverlay(this);
  sidebarOverlay_->hide();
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
  splitter_->addWidget(sidebarColumn_);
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
  // The toolbar's items as they stand, then the columns: sidebar (over the page or beside
  // it), the page over its status bar, inspector.
  std::vector<QWidget*> order;
  const auto append = [&order](QWidget* root) {
    const std::vector<QWidget*> controls = readingOrder(root);
    order.insert(order.end(), controls.begin(), controls.end());
  };
  for (QAction* action : toolbar_->actions())
    if (QWidget* item = toolbar_->widgetForAction(action)) append(item);
  append(sidebarOverlay_);
  append(centralWidget());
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

void MainWindow::applySidebarVisibility() {
  const bool shows = !sidebarColumn_->isHidden() || !sidebarOverlay_->isHidden();
  // Hidden by the user, it stays hidden; folded for lack of room, it comes back with the room.
  if (!model_.showSidebar() && shows) sidebarFolded_ = folding_;
  if (model_.showSidebar() && !shows) {
    if (!unfolding_) keepAskedPane(AskedPane::sidebar);
    sidebarFolded_ = false;
  }
  // Shown where the layout finds room for it.
  layoutPanes();
  refreshToggles();
}

void MainWindow::applyInspectorVisibility() {
  if (!model_.showInspector()) {
    if (!inspectors_->isHidden()) inspectorFolded_ = folding_;
    inspectors_->hide();
  } else if (inspectors_->isHidden()) {
    if (!unfolding_) keepAskedPane(AskedPane::inspector);
    inspectorFolded_ = false;
    // Back at the width it had, taken from the detail column.
    inspectors_->show();
  }
  layoutPanes();
  refreshToggles();
}

void MainWindow::keepAskedPane(AskedPane pane) {
  asked_ = pane;
  growFor(pane);
}

int MainWindow::pageMinimumWidth() const {
  const int minimum = detail_->minimumSizeHint().width();
  // A short window: the page may need more width to show its main content without scrolling.
  const auto& widthForHeight = widthForHeight_.at(model_.mode());
  return widthForHeight ? std::max(minimum, widthForHeight(details_->height(), splitter_->width())) : minimum;
}

void MainWindow::growFor(AskedPane pane) {
  if (!isVisible() || isMaximized() || isFullScreen() || !screen()) return;
  const int handle = splitter_->handleWidth();
  const bool sidebar = pane == AskedPane::sidebar || !sidebarColumn_->isHidden();
  const bool inspector = pane == AskedPane::inspector || !inspectors_->isHidden();
  const int needed = (sidebar ? sidebarMinimum + handle : 0) + pageMinimumWidth() + (inspector ? inspectorMinimum + handle : 0);
  const int shortage = needed - splitter_->width();
  if (shortage <= 0) return;
  const int roomOnScreen = screen()->availableGeometry().width() - (frameGeometry().width() - width());
  const int grown = std::min(width() + shortage, roomOnScreen);
  if (grown > width()) resize(grown, height());
}

void MainWindow::layoutPanes() {
  if (layingOut_) return;
  layingOut_ = true;
  const bool sidebarShown = model_.showSidebar();
  const bool inspectorShown = !inspectors_->isHidden();
  // A pane folded for lack of room counts as wanted: the room decides whether it comes back.
  const auto wanted = [](bool shown, bool folded, SidePane pane) {
    return shown || folded ? std::optional(pane) : std::nullopt;
  };
  const SidePane sidebar{sidebarMinimum, std::clamp(sidebarWidth_, sidebarMinimum, sidebarMaximum)};
  const SidePane inspector{inspectorMinimum, std::clamp(inspectorWidth_, inspectorMinimum, inspectorMaximum)};
  const PageRoom page{pageMinimumWidth(), comfortablePageWidth, detail_->minimumSizeHint().width()};
  const PaneWidths widths = paneWidths(splitter_->width(), splitter_->handleWidth(), wanted(sidebarShown, sidebarFolded_, sidebar),
                                       wanted(inspectorShown, inspectorFolded_, inspector), page, asked_);
  layingOut_ = false;
  // Folded away for lack of room, as the platform hides a column, or back with the room:
  // the toggles then offer the other, and the change lays the panes out again.
  if (foldOrUnfold(inspectorShown, inspectorFolded_, widths.inspector, &AppModel::setShowInspector)) return;
  if (foldOrUnfold(sidebarShown, sidebarFolded_, widths.sidebar, &AppModel::setShowSidebar)) return;
  placeSidebar(sidebarShown, widths.sidebarOverPage, widths.sidebar);
  const QList<int> sizes{widths.sidebarOverPage ? 0 : widths.sidebar, widths.page,
                         inspectorShown ? widths.inspector : splitter_->sizes()[2]};
  if (splitter_->sizes() != sizes) splitter_->setSizes(sizes);
}

bool MainWindow::foldOrUnfold(bool shown, bool folded, int width, void (AppModel::*setShown)(const bool&)) {
  if (shown == (width > 0) || (!shown && !folded)) return false;
  bool& flag = shown ? folding_ : unfolding_;
  flag = true;
  (model_.*setShown)(!shown);
  flag = false;
  return true;
}

void MainWindow::placeSidebar(bool shown, bool overPage, int width) {
  QWidget* holder = overPage ? sidebarOverlay_ : sidebarColumn_;
  if (shown && sidebars_->parentWidget() != holder) {
    // Moving it between its holders takes the focus from it: it goes with it.
    QWidget* focused = sidebars_->isAncestorOf(QApplication::focusWidget()) ? QApplication::focusWidget() : nullptr;
    holder->layout()->addWidget(sidebars_);
    sidebars_->show();
    if (focused) focused->setFocus(Qt::OtherFocusReason);
  }
  sidebarColumn_->setVisible(shown && !overPage);
  sidebarOverlay_->setVisible(shown && overPage);
  if (shown && overPage) {
    // Across the splitter's full height at its leading edge, the line on the page.
    const QRect columns(splitter_->mapTo(this, QPoint(0, 0)), splitter_->size());
    const QRect leading(columns.topLeft(), QSize(width + 1, columns.height()));
    sidebarOverlay_->setGeometry(QStyle::visualRect(layoutDirection(), columns, leading));
    sidebarOverlay_->raise();
  }
}

int MainWindow::toolbarMinimumWidth() const {
  // Every control whole in the widest mode's toolbar, the picker without its centring room.
  int controls = 0;
  for (const auto& [mode, item] : modeToolbarItems_)
    controls = std::max(controls, toolbar_->widgetForAction(item)->sizeHint().width());
  const QMargins frame = toolbar_->contentsMargins();
  const QMargins inner = toolbar_->layout()->contentsMargins();
  const int items = 7;  // the toggles, the balance, two stretches, the picker, the mode's controls
  return frame.left() + frame.right() + inner.left() + inner.right() + modePicker_->glass()->sizeHint().width() +
         controls + sidebarToggle_->sizeHint().width() + inspectorToggle_->sizeHint().width() +
         (items - 1) * toolbar_->layout()->spacing();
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

QKeySequence MainWindow::sidebarShortcut() { return QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_S); }

QString MainWindow::sidebarToggleHelp(bool shown) {
  const QString shortcut = sidebarShortcut().toString(QKeySequence::NativeText);
  return shown ? tr("Hide sidebar (%1)").arg(shortcut) : tr("Show sidebar (%1)").arg(shortcut);
}

void MainWindow::refreshToggles() {
  sidebarToggle_->setToolTip(sidebarToggleHelp(model_.showSidebar()));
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
  // The window opens with the focus on the mode it shows, not on the first control of the
  // toolbar (the sidebar toggle).
  if (!focusWidget()) modePicker_->control()->segment(model_.mode())->setFocus(Qt::ActiveWindowFocusReason);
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
    const int folded = sidebarColumn_->isHidden() ? sidebarMinimum + splitter_->handleWidth() : 0;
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
