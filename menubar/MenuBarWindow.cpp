/*
 * Shows the tray window, a frameless tool window that stays on top of other windows. It holds a
 * header, the latest-message card, the input list, the preset picker, an unsaved-changes banner, a
 * quick test-note sender and rows that open other windows, all on a scrolling page. Model signals
 * connected in followModel redraw each part. fitToScreen sizes the window to the page's hints
 * within the room beside the tray, or within the screen. A preset pick goes through presetPick,
 * which may park it in pendingPreset_ until the banner is answered. dismiss records the time so
 * dismissedRecently can report a dismissal made a moment ago.
 */
#include "menubar/MenuBarWindow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

#include "components/Colors.h"
#include "components/FocusRing.h"
#include "components/Icons.h"
#include "components/ScrollingPage.h"
#include "components/SectionCaption.h"
#include "components/Theme.h"
#include "menubar/InputList.h"
#include "menubar/LatestMessageCard.h"
#include "menubar/MenuBarRules.h"
#include "menubar/ToneLabel.h"
#include "model/AppModel.h"

namespace korvane::menubar {

namespace {

// Pixel size shared by the tool buttons' icon size and the symbol icons drawn for them.
constexpr int iconSize = 16;

// The confirmation banner's ground: orange at 0.12 on a rounded rectangle.
class BannerFrame : public QWidget {
 public:
  using QWidget::QWidget;

 protected:
  // Drawn with no pen, so the banner has a tinted fill and no outline.
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(theme::withOpacity(theme::system(theme::SystemColor::orange, palette()), 0.12));
    painter.drawRoundedRect(QRectF(rect()), 8, 8);
  }
};

// Auto-raise keeps the button flat until the pointer is over it; TabFocus lets it take focus from
// the keyboard but not from a click.
QToolButton* borderlessButton(QWidget* parent) {
  auto* button = new QToolButton(parent);
  button->setAutoRaise(true);
  button->setIconSize(QSize(iconSize, iconSize));
  button->setFocusPolicy(Qt::TabFocus);
  return button;
}

}  // namespace

// WA_Hover makes Qt repaint the row when the pointer enters or leaves it, which the hover fill in
// paintEvent relies on.
MenuRow::MenuRow(const QString& title, QWidget* parent) : Hoverable(parent) {
  setText(title);
  setFont(theme::font(theme::TextStyle::body));
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setAttribute(Qt::WA_Hover);
  setFocusPolicy(Qt::TabFocus);
}

QSize MenuRow::sizeHint() const {
  const QFontMetrics metrics(font());
  // The added 16 and 12 match the 8 px horizontal and 6 px vertical insets used in paintEvent.
  return {metrics.horizontalAdvance(text()) + 16, metrics.height() + 12};
}

void MenuRow::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  if (isHovering()) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(theme::withOpacity(accentColor(), 0.2));
    painter.drawRoundedRect(QRectF(rect()), 6, 6);
  }
  painter.setPen(theme::semantic(theme::Semantic::primary, palette()));
  // The text is inset by the same margins and elided to the width minus both horizontal insets.
  painter.drawText(rect().adjusted(8, 6, -8, -6), Qt::AlignLeft | Qt::AlignVCenter,
                   fontMetrics().elidedText(text(), Qt::ElideRight, width() - 16));
  if (showsFocusRing(this)) paintFocusRing(painter, QRectF(rect()), 6, groundOf(this));
}

// The initializer list creates the widgets, the add helpers lay them out, and then the refresh
// calls fill them from the model.
MenuBarWindow::MenuBarWindow(AppModel& model, Actions actions, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      model_(model),
      actions_(std::move(actions)),
      middleC_(model.preferences().middleC()),
      pin_(borderlessButton(this)),
      appearance_(borderlessButton(this)),
      listening_(new QCheckBox(tr("Listening"), this)),
      card_(new LatestMessageCard(this)),
      inputs_(new InputList(model, {tr("Inputs"), 6, 10, std::nullopt}, this)),
      presets_(new QComboBox(this)),
      banner_(new BannerFrame(this)),
      bannerMessage_(new QLabel(banner_)),
      bannerTarget_(new ToneLabel(QString(), theme::TextStyle::caption, theme::Semantic::secondary, banner_)),
      // "&&" shows one ampersand (a single one would mark a mnemonic).
      saveAndSwitch_(new QPushButton(tr("Save && Switch"), banner_)),
      discard_(new QPushButton(tr("Discard"), banner_)),
      cancel_(new QPushButton(tr("Cancel"), banner_)),
      destinations_(new QComboBox(this)),
      play_(new QPushButton(this)),
      openRow_(new MenuRow(tr("Open Korvane"), this)),
      pinRow_(new MenuRow(tr("Pin Mini Monitor"), this)),
      settingsRow_(new MenuRow(tr("Settings…"), this)),
      quitRow_(new MenuRow(tr("Quit Korvane"), this)),
      scroll_(new QScrollArea(this)) {
  setObjectName(QStringLiteral("menuBarWindow"));
  setWindowTitle(tr("Korvane"));
  // The parts sit on a page that scrolls where the screen is shorter than they are.
  auto* page = new QWidget;
  page->setObjectName(QStringLiteral("menuBarPage"));
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(16, 16, 16, 16);
  layout->setSpacing(14);

  addHeader(layout);
  layout->addWidget(card_);
  layout->addWidget(inputs_);
  layout->addWidget(new Divider(this));
  addPresetRow(layout);
  addBanner(layout);
  addQuickSend(layout);
  layout->addWidget(new Divider(this));
  addWindowRows(layout);
  fillWithScrollingPage(this, scroll_, page);
  // The page's layout asks for room when what it shows changes (the banner, a font).
  page->installEventFilter(this);
  // Signals only report later changes, so the refresh calls below set each part from the model's
  // current state.
  followModel();

  refreshListening();
  refreshCard();
  refreshAppearance();
  rebuildPresets();
  rebuildDestinations();
  // Sized last, once every part has its real contents.
  fitToScreen();
}

// Title, pin, appearance and the listening switch.
void MenuBarWindow::addHeader(QVBoxLayout* layout) {
  auto* header = new QHBoxLayout;
  auto* title = new QLabel(tr("Korvane"), this);
  title->setFont(theme::font(theme::TextStyle::headline));
  header->addWidget(title);
  header->addStretch(1);
  pin_->setToolTip(pinHelpText());
  pin_->setAccessibleName(pinAccessibleName());
  header->addWidget(pin_);
  header->addWidget(appearance_);
  listening_->setFont(theme::font(theme::TextStyle::caption));
  header->addWidget(listening_);
  layout->addLayout(header);
  // The pin button and the Pin Mini Monitor row share pin().
  connect(pin_, &QToolButton::clicked, this, &MenuBarWindow::pin);
  connect(appearance_, &QToolButton::clicked, this, [this] {
    // Each action is checked before it is called, so an unset action does nothing.
    if (actions_.toggleAppearance) actions_.toggleAppearance();
  });
  // Checked means listening while the model stores paused, hence the negation; refreshListening
  // blocks signals so syncing back doesn't loop.
  connect(listening_, &QCheckBox::toggled, this, [this](bool on) { model_.setMonitorPaused(!on); });
}

void MenuBarWindow::addPresetRow(QVBoxLayout* layout) {
  auto* presetRow = new QHBoxLayout;
  presetRow->addWidget(new SectionCaption(tr("Routing preset"), this));
  presetRow->addStretch(1);
  presets_->setAccessibleName(tr("Routing preset"));
  presets_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  presetRow->addWidget(presets_);
  layout->addLayout(presetRow);
  connect(presets_, &QComboBox::activated, this, [this](int index) {
    // Each item's data holds its preset's UUID, added in rebuildPresets.
    if (index >= 0) pickPreset(presets_->itemData(index).toUuid());
  });
}

// The confirmation asked before a preset switch drops unsaved changes.
void MenuBarWindow::addBanner(QVBoxLayout* layout) {
  auto* bannerLayout = new QVBoxLayout(banner_);
  bannerLayout->setContentsMargins(10, 10, 10, 10);
  bannerLayout->setSpacing(8);
  bannerMessage_->setFont(theme::font(theme::TextStyle::callout));
  // Plain text, so a preset name is shown literally rather than read as markup.
  bannerMessage_->setTextFormat(Qt::PlainText);
  bannerMessage_->setWordWrap(true);
  bannerLayout->addWidget(bannerMessage_);
  auto* bannerButtons = new QHBoxLayout;
  makeProminent(saveAndSwitch_);
  for (QPushButton* button : {saveAndSwitch_, discard_, cancel_}) {
    button->setFont(theme::font(theme::TextStyle::callout));
    bannerButtons->addWidget(button);
  }
  bannerButtons->addStretch(1);
  bannerLayout->addLayout(bannerButtons);
  bannerTarget_->setWordWrap(true);
  bannerLayout->addWidget(bannerTarget_);
  layout->addWidget(banner_);
  connect(saveAndSwitch_, &QPushButton::clicked, this, &MenuBarWindow::saveAndSwitch);
  connect(discard_, &QPushButton::clicked, this, &MenuBarWindow::discardAndSwitch);
  connect(cancel_, &QPushButton::clicked, this, &MenuBarWindow::cancelSwitch);
}

// A test note on a chosen output.
void MenuBarWindow::addQuickSend(QVBoxLayout* layout) {
  auto* quickSend = new QVBoxLayout;
  quickSend->setSpacing(6);
  quickSend->addWidget(new SectionCaption(tr("Quick send"), this));
  auto* sendRow = new QHBoxLayout;
  destinations_->setAccessibleName(tr("Destination"));
  destinations_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  destinations_->setMinimumContentsLength(12);
  destinations_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  sendRow->addWidget(destinations_, 1);
  makeProminent(play_);
  sendRow->addWidget(play_);
  quickSend->addLayout(sendRow);
  layout->addLayout(quickSend);
  connect(destinations_, &QComboBox::activated, this, [this](int index) {
    // Item data holds the output's uniqueID, added in rebuildDestinations.
    if (index >= 0) model_.setSendDestinationID(destinations_->itemData(index).toInt());
  });
  connect(play_, &QPushButton::clicked, this, [this] { model_.sendTestNote(); });
}

// Open Korvane, Pin Mini Monitor, Settings… and Quit Korvane.
void MenuBarWindow::addWindowRows(QVBoxLayout* layout) {
  auto* rows = new QVBoxLayout;
  rows->setSpacing(0);
  rows->addWidget(openRow_);
  rows->addWidget(pinRow_);
  rows->addWidget(settingsRow_);
  rows->addSpacing(4);
  rows->addWidget(new Divider(this));
  rows->addSpacing(4);
  rows->addWidget(quitRow_);
  layout->addLayout(rows);
  connect(openRow_, &MenuRow::clicked, this, [this] {
    // Hidden first, which also records the dismissal time, before the other window opens.
    dismiss();
    if (actions_.openMainWindow) actions_.openMainWindow();
  });
  connect(pinRow_, &MenuRow::clicked, this, &MenuBarWindow::pin);
  connect(settingsRow_, &MenuRow::clicked, this, [this] {
    dismiss();
    if (actions_.openSettings) actions_.openSettings();
  });
  connect(quitRow_, &MenuRow::clicked, this, [this] {
    if (actions_.quit) actions_.quit();
  });
}

void MenuBarWindow::followModel() {
  connect(&model_, &AppModel::monitorPausedChanged, this, &MenuBarWindow::refreshListening);
  connect(&model_, &AppModel::lastEntryChanged, this, &MenuBarWindow::refreshCard);
  connect(&model_, &AppModel::presetsChanged, this, &MenuBarWindow::rebuildPresets);
  connect(&model_, &AppModel::currentPresetIDChanged, this, &MenuBarWindow::rebuildPresets);
  connect(&model_, &AppModel::outputsChanged, this, &MenuBarWindow::rebuildDestinations);
  connect(&model_, &AppModel::sendDestinationIDChanged, this, &MenuBarWindow::rebuildDestinations);
  // Only the middle-C key matters here: the card's value and the play button's title both name
  // notes under it.
  connect(&model_.preferences(), &Preferences::changed, this, [this](const QString& key) {
    if (key != Preferences::middleCKey) return;
    middleC_ = model_.preferences().middleC();
    refreshCard();
    refreshPlay();
  });
}

bool MenuBarWindow::event(QEvent* event) {
  // A layout request or a move to another screen changes the wanted size or the room, so the
  // window fits itself again.
  if (event->type() == QEvent::LayoutRequest || event->type() == QEvent::ScreenChangeInternal) fitToScreen();
  return QWidget::event(event);
}

bool MenuBarWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == scroll_->widget() && event->type() == QEvent::LayoutRequest) fitToScreen();
  return QWidget::eventFilter(watched, event);
}

void MenuBarWindow::fitToScreen() {
  QWidget* page = scroll_->widget();
  // Nothing to measure until the scroll area holds the page.
  if (!page) return;
  QLayout* rows = page->layout();
  const QRect room = this->room();
  // As wide as the rows ask for at this font (a larger one widens the preset picker), never
  // narrower than the usual width.
  const int pageWidth = std::max(menuBarWindowWidth, rows->totalSizeHint().width());
  // Measures the page's height at a width, after pinning the banner's minimum height to its
  // wrapped height at that width.
  const auto heightAt = [&](int width) {
    // The box layout hands a wrapped banner its one-line hint, not its height for
    // this width: with a larger font the banner's second line was cut.
    // Hidden, the banner takes no room and its layout gives no height (-1).
    const QMargins margins = rows->contentsMargins();
    const int bannerHeight =
        banner_->isHidden()
            ? 0
            : std::max(0, banner_->layout()->totalHeightForWidth(width - margins.left() - margins.right()));
    // Compared first so that repeated fits don't set the same minimum height again.
    if (banner_->minimumHeight() != bannerHeight) banner_->setMinimumHeight(bannerHeight);
    // Uses height-for-width when the layout supports it, so wrapped text is counted at this width.
    return rows->hasHeightForWidth() ? rows->totalHeightForWidth(width) : rows->totalSizeHint().height();
  };
  int height = heightAt(pageWidth);
  int width = pageWidth;
  // An invalid room (no screen) never limits the height. Example: a page 900 px tall in a room 700
  // px tall becomes 700 px tall and widens by the scroll bar's width.
  if (room.isValid() && height > room.height()) {
    // Taller than its room: the room's height, the rest scrolling beside a scroll bar.
    width += scroll_->verticalScrollBar()->sizeHint().width();
    height = room.height();
  }
  // A fixed size keeps the window from being resized by hand; it is set only when it differs from
  // the current size.
  if (size() != QSize(width, height)) setFixedSize(width, height);
  // Grown by the banner under a panel at the bottom of the screen: it moves up to stay whole.
  if (isVisible() && room.isValid() && geometry().bottom() > room.bottom())
    move(x(), std::max(room.top(), room.bottom() + 1 - this->height()));
}

QRect MenuBarWindow::room() const {
  // besideTray_ is set by popUpBeside and cleared by popUp; otherwise the screen's available area
  // is used.
  if (besideTray_) return *besideTray_;
  // No screen gives an invalid rectangle, which fitToScreen treats as no limit.
  return screen() ? screen()->availableGeometry() : QRect();
}

void MenuBarWindow::popUp(const QPoint& topLeft) {
  // Clears any earlier room beside the tray so the screen's area applies again.
  besideTray_.reset();
  showAt(topLeft);
}

void MenuBarWindow::popUpBeside(const QRect& trayIcon, const QPoint& pointer, const QRect& available) {
  besideTray_ = menuBarWindowRoom(trayIcon, pointer, available);
  // Fitted before positioning, so menuBarWindowPosition works with the final size.
  fitToScreen();
  showAt(menuBarWindowPosition(trayIcon, pointer, size(), available));
}

void MenuBarWindow::showAt(const QPoint& topLeft) {
  // For popUp this is the only fit before the move; after popUpBeside the size is already current.
  fitToScreen();
  move(topLeft);
  show();
  raise();
  activateWindow();
}

void MenuBarWindow::dismiss() {
  // The time is recorded only when a visible window goes away, so hiding a window that is already
  // hidden doesn't restart the span.
  if (isVisible()) dismissedAt_ = clock_();
  hide();
}

bool MenuBarWindow::dismissedRecently() const {
  // True for 300 ms after a recorded dismissal, measured on clock_.
  constexpr std::chrono::milliseconds clickWindow(300);
  return dismissedAt_ && clock_() - *dismissedAt_ < clickWindow;
}

void MenuBarWindow::pin() {
  dismiss();
  if (actions_.openMiniMonitor) actions_.openMiniMonitor();
}

void MenuBarWindow::pickPreset(const QUuid& id) {
  // confirmFirst parks the pick and shows the banner instead of switching.
  if (presetPick(model_.hasUnsavedChanges(), id, model_.currentPresetID()) == PresetPick::confirmFirst) {
    pendingPreset_ = id;
    refreshBanner();
    rebuildPresets();  // the picker keeps showing the current preset
    return;
  }
  // Switches, then resyncs the picker and the banner.
  model_.switchPreset(id);
  rebuildPresets();
}

void MenuBarWindow::saveAndSwitch() {
  // The banner's target is the pending pick as resolved by bannerTexts; it is copied before the
  // model calls.
  const QUuid target = bannerTargetID_;
  model_.saveCurrentPreset();
  model_.switchPreset(target);
  // Clearing the pending pick and refreshing hides the banner.
  pendingPreset_.reset();
  refreshBanner();
}

void MenuBarWindow::discardAndSwitch() {
  const QUuid target = bannerTargetID_;
  model_.switchPreset(target);
  pendingPreset_.reset();
  refreshBanner();
}

void MenuBarWindow::cancelSwitch() {
  pendingPreset_.reset();
  refreshBanner();
}

void MenuBarWindow::refreshListening() {
  // Blocked so that setting the box doesn't emit toggled and write the state back to the model.
  const QSignalBlocker blocker(listening_);
  listening_->setChecked(!model_.monitorPaused());
}

void MenuBarWindow::refreshCard() {
  card_->setMiddleC(middleC_);
  card_->setEntry(model_.lastEntry());
}

void MenuBarWindow::refreshAppearance() {
  const bool dark = theme::isDark(palette());
  const AppearanceButton look = menubar::appearanceButton(dark);
  const QColor ink = theme::semantic(theme::Semantic::primary, palette());
  appearance_->setIcon(symbolIcon(look.symbol, ink, iconSize));
  appearance_->setToolTip(look.helpText);
  appearance_->setAccessibleName(look.accessibleName);
  // Exposes the current symbol's name as a property of the button.
  appearance_->setProperty("symbol", look.symbol);
  pin_->setIcon(symbolIcon(QStringLiteral("pin"), ink, iconSize));
}

void MenuBarWindow::rebuildPresets() {
  // Blocked so that clearing and refilling the picker emits no selection signals.
  const QSignalBlocker blocker(presets_);
  presets_->clear();
  int current = -1;
  for (const RoutePreset& preset : model_.presets()) {
    // The first preset with the current ID is selected; when none has it, the index stays -1 and
    // the picker shows no selection.
    if (preset.id == model_.currentPresetID() && current < 0) current = presets_->count();
    presets_->addItem(QString::fromStdString(preset.name), preset.id);
  }
  presets_->setCurrentIndex(current);
  // The preset list or the current preset may have changed, so the banner is rechecked; a pending
  // target that is gone hides it.
  refreshBanner();
}

void MenuBarWindow::refreshBanner() {
  const auto texts = bannerTexts(model_.presets(), model_.currentPresetID(), pendingPreset_);
  // Without texts the banner hides and bannerTargetID_ keeps its last value.
  banner_->setVisible(texts.has_value());
  if (!texts) return;
  bannerTargetID_ = texts->target;
  bannerMessage_->setText(texts->message);
  bannerTarget_->setText(texts->switching);
}

void MenuBarWindow::rebuildDestinations() {
  const QSignalBlocker blocker(destinations_);
  destinations_->clear();
  int current = -1;
  for (const EndpointInfo& output : model_.outputs()) {
    // Same rule as for presets: the first output with the destination's ID, else no selection.
    if (model_.sendDestinationID() == output.uniqueID && current < 0) current = destinations_->count();
    destinations_->addItem(QString::fromStdString(output.name), output.uniqueID);
  }
  destinations_->setCurrentIndex(current);
  // The outputs and the destination both decide whether Play is enabled.
  refreshPlay();
}

void MenuBarWindow::refreshPlay() {
  play_->setText(playButtonTitle(middleC_));
  play_->setEnabled(canPlayTestNote(model_.sendDestinationID(), model_.outputs()));
}

void MenuBarWindow::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::PaletteChange) {
    refreshAppearance();
    update();
  }
  // Like a panel dropped from the tray: it goes away when another window takes over.
  if (event->type() == QEvent::ActivationChange && isVisible() && !isActiveWindow()) dismiss();
}

void MenuBarWindow::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) dismiss();
  else QWidget::keyPressEvent(event);
}

void MenuBarWindow::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // Window colour with a one-pixel separator border; the rectangle is shrunk by one because a
  // one-pixel pen outline reaches one pixel past rect's right and bottom edges.
  painter.fillRect(rect(), palette().color(QPalette::Window));
  painter.setPen(theme::semantic(theme::Semantic::separator, palette()));
  painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

}  // namespace korvane::menubar
