/*
 * Builds the Routing detail pane: a scroll area whose page holds the help line, the matrix and the
 * flow strip, plus a hidden toolbar widget holding the preset menu, Save and Bypass All for the
 * main window to adopt. Model signals drive refresh, which sets the help text, the flow strip's
 * visibility and Save's state and tooltip, and emits subtitleChanged only when the subtitle text
 * differs. routingBypassedChanged drives refreshBypass. Resizes of the viewport, moves of the
 * matrix and changes in the facts cache all lead to fitMatrix, which caps the matrix's view height
 * to the visible space below its top. The naming dialog and the preset manager are held through
 * QPointer, so each opens at most once at a time.
 */
#include "routing/RoutingView.h"

#include <QCoreApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QThread>
#include <QVBoxLayout>

#include "components/Icons.h"
#include "components/Styles.h"
#include "components/Theme.h"
#include "model/AppModel.h"
#include "routing/FlowStrip.h"
#include "routing/PresetManager.h"
#include "routing/PresetMenu.h"
#include "routing/RoutingFacts.h"
#include "routing/RoutingMatrix.h"
#include "routing/RoutingViewRules.h"
#include "routing/SavePresetDialog.h"

namespace korvane::routing {

namespace {
using theme::Semantic;
using theme::TextStyle;

// Used in the page margins, as the bottom gap in fitMatrix, and in the sums of helpLineHeight and
// minimumSizeHint, so changing it here keeps all of them consistent.
constexpr int pagePadding = 24;
// Both the layout spacing between the help line and the matrix and a term in minimumSizeHint's
// height.
constexpr int helpSpacing = 10;

// Toolbar actions run on the main thread only, like every model operation.
void runModelAction(AppModel& model, void (AppModel::*operation)()) {
  // Q_ASSERT is compiled out in release builds, so this check only runs in debug builds.
  Q_ASSERT(QThread::currentThread() == QCoreApplication::instance()->thread());
  (model.*operation)();
}
}  // namespace

// helpIcon_, helpText_, matrix_ and flow_ start without a parent and get one when their layouts
// are installed on the page.
RoutingView::RoutingView(AppModel& model, RoutingFactsCache& facts, QWidget* parent)
    : QWidget(parent),
      model_(model),
      facts_(facts),
      helpIcon_(new QLabel),
      helpText_(new QLabel),
      matrix_(new RoutingMatrix(model, facts)),
      flow_(new FlowStrip(model, facts)),
      toolbar_(new QWidget(this)),
      presetMenu_(new PresetMenu(model)),
      save_(new GlassButton(QStringLiteral("square.and.arrow.down"), tr("Save"))),
      bypass_(new GlassButton(QStringLiteral("power"), tr("Bypass All"))) {
  setObjectName(QStringLiteral("routingView"));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* scroll = new QScrollArea(this);
  // page_ is not set in the initialiser list; it must be assigned before the event filters are
  // installed, because eventFilter and fitMatrix dereference it.
  page_ = scroll;
  scroll->setObjectName(QStringLiteral("routingPage"));
  scroll->setFocusPolicy(Qt::NoFocus);  // its controls take it
  scroll->setFrameShape(QFrame::NoFrame);
  // The page follows the viewport's width, so the help text wraps to the visible column.
  scroll->setWidgetResizable(true);
  // Wider than its column (a large font), it scrolls sideways rather than cutting.
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  outer->addWidget(scroll);

  auto* page = new QWidget;
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(pagePadding, pagePadding, pagePadding, pagePadding);
  layout->setSpacing(24);
  auto* top = new QVBoxLayout;
  top->setSpacing(helpSpacing);
  auto* help = new QHBoxLayout;
  help->setContentsMargins(4, 0, 0, 0);
  help->setSpacing(6);
  helpText_->setObjectName(QStringLiteral("routingHelp"));
  helpText_->setFont(theme::font(TextStyle::callout));
  helpText_->setWordWrap(true);
  help->addWidget(helpIcon_, 0, Qt::AlignTop);
  help->addWidget(helpText_, 1);
  top->addLayout(help);
  top->addWidget(matrix_);
  layout->addLayout(top);
  layout->addWidget(flow_);
  // The stretch takes any extra height, keeping the matrix and the flow strip at the top of a tall
  // page.
  layout->addStretch(1);
  scroll->setWidget(page);
  // A viewport resize changes the height available to the matrix.
  scroll->viewport()->installEventFilter(this);
  // A move of the matrix, for example when the help line rewraps to more or fewer lines, changes
  // its top and so the room below it.
  matrix_->installEventFilter(this);

  // The toolbar: the preset menu in one glass group, Save and Bypass All in another.
  toolbar_->setObjectName(QStringLiteral("routingToolbar"));
  toolbar_->hide();  // until the main window takes it into its toolbar
  auto* toolbarLayout = new QHBoxLayout(toolbar_);
  toolbarLayout->setContentsMargins(0, 0, 0, 0);
  toolbarLayout->setSpacing(8);
  auto* presetGroup = new GlassGroup(toolbar_);
  presetGroup->setObjectName(QStringLiteral("presetMenuGlassGroup"));
  presetGroup->contentLayout()->addWidget(presetMenu_);
  auto* buttons = new GlassGroup(toolbar_);
  buttons->setObjectName(QStringLiteral("routingButtonsGlassGroup"));
  buttons->contentLayout()->setSpacing(2);
  save_->setObjectName(QStringLiteral("savePreset"));
  save_->setShowsTitle(true);
  bypass_->setObjectName(QStringLiteral("bypassAll"));
  buttons->contentLayout()->addWidget(save_);
  buttons->contentLayout()->addWidget(bypass_);
  toolbarLayout->addWidget(presetGroup);
  toolbarLayout->addWidget(buttons);
  connect(save_, &QAbstractButton::clicked, this, &RoutingView::saveAction);
  connect(bypass_, &QAbstractButton::clicked, this, &RoutingView::bypassAction);
  connect(presetMenu_, &PresetMenu::namingRequested, this, &RoutingView::showNamingDialog);
  connect(presetMenu_, &PresetMenu::managingRequested, this, &RoutingView::showPresetManager);

  // The help text depends on the routes, and the subtitle and Save's state depend on the presets,
  // the current preset and the unsaved state, so any of the three signals reruns refresh.
  for (auto signal : {&AppModel::routesChanged, &AppModel::presetsChanged, &AppModel::currentPresetIDChanged})
    connect(&model_, signal, this, &RoutingView::refresh);
  // After the matrix has taken the new ports in: its one-cell size may have changed.
  connect(&facts_, &RoutingFactsCache::changed, this, [this] {
    // updateGeometry makes the parent layout ask again for minimumSizeHint, which includes the
    // matrix's hint.
    updateGeometry();
    fitMatrix();
  });
  connect(&model_, &AppModel::routingBypassedChanged, this, &RoutingView::refreshBypass);
  // No model signal has fired yet, so the initial colours, texts and bypass state are set
  // directly.
  applyColours();
  refresh();
  refreshBypass();
}

SavePresetDialog* RoutingView::namingDialog() const { return naming_.data(); }
PresetManager* RoutingView::presetManager() const { return manager_.data(); }

// Example: preset "Default" with edits gives the subtitle "Preset “Default” — Edited", an enabled
// Save button and a tooltip naming the save shortcut.
void RoutingView::refresh() {
  const bool hasRoutes = !model_.routes().empty();
  const bool edited = model_.hasUnsavedChanges();
  const QString name = currentPresetName(model_);
  helpText_->setText(helpLineText(hasRoutes));
  flow_->setVisible(hasRoutes);
  save_->setEnabled(edited);
  save_->setToolTip(saveHelpText(name, edited));
  const QString subtitle = subtitleText(name, edited);
  // Comparing first means a routes change that leaves the subtitle unchanged emits nothing.
  if (subtitle != subtitle_) {
    subtitle_ = subtitle;
    emit subtitleChanged(subtitle_);
  }
}

void RoutingView::refreshBypass() {
  const bool bypassed = model_.routingBypassed();
  // Bypassed gives an orange tint taken from the current palette; otherwise a default-constructed
  // QColor is passed.
  bypass_->setTint(bypassed ? theme::system(theme::SystemColor::orange, palette()) : QColor());
  bypass_->setToolTip(bypassHelpText(bypassed));
  // While bypassed the button reads as a selected element.
  bypass_->setCheckable(true);
  {
    // setChecked would emit toggled; the blocker keeps that from reaching any connected slot.
    const QSignalBlocker blocker(bypass_);
    bypass_->setChecked(bypassed);
  }
  bypass_->setAccessibleDescription(bypassed ? tr("Selected") : QString());
}

void RoutingView::saveAction() { runModelAction(model_, &AppModel::saveCurrentPreset); }
void RoutingView::bypassAction() {
  runModelAction(model_, &AppModel::toggleBypass);
  refreshBypass();  // a click never leaves the check state ahead of the model
}

void RoutingView::showNamingDialog(const QString& name) {
  // While a dialog is still alive, a second request is ignored. The QPointer becomes null once
  // WA_DeleteOnClose deletes the dialog, which allows the next request.
  if (naming_) return;
  auto* dialog = new SavePresetDialog(model_, name, this);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  naming_ = dialog;
  // open() shows the dialog window-modal and returns at once.
  dialog->open();
}

void RoutingView::showPresetManager() {
  // Same single-instance rule as the naming dialog.
  if (manager_) return;
  auto* manager = new PresetManager(model_, this);
  manager->setAttribute(Qt::WA_DeleteOnClose);
  manager_ = manager;
  manager->open();
}

// The icon's pixmap is as tall as one line of the help font; helpLineHeight assumes the icon is
// that wide.
void RoutingView::applyColours() {
  const QColor secondary = theme::semantic(Semantic::secondary, palette());
  theme::setTextColour(helpText_, secondary);
  const int size = QFontMetrics(helpText_->font()).height();
  helpIcon_->setPixmap(symbolPixmap(QStringLiteral("hand.point.up.left"), secondary, size, devicePixelRatioF()));
  refreshBypass();
}

void RoutingView::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // A palette change, for example a switch between light and dark, recolours the help line, the
  // icon and the bypass tint.
  if (event->type() == QEvent::PaletteChange) applyColours();
}

// Only observes events: every event is still passed on.
bool RoutingView::eventFilter(QObject* watched, QEvent* event) {
  if ((watched == page_->viewport() && event->type() == QEvent::Resize) ||
      (watched == matrix_ && event->type() == QEvent::Move))
    fitMatrix();
  return QWidget::eventFilter(watched, event);
}

void RoutingView::fitMatrix() {
  // The matrix's top in page coordinates, so the result does not depend on the scroll position.
  const int top = matrix_->mapTo(page_->widget(), QPoint(0, 0)).y();
  // Example: a 600-pixel viewport with the matrix's top at 70 gives a maximum view height of 600 −
  // 70 − 24 = 506.
  matrix_->setMaximumViewHeight(page_->viewport()->height() - top - pagePadding);
}

int RoutingView::helpLineHeight(int pageWidth) const {
  const QFontMetrics metrics(helpText_->font());
  const int iconWidth = metrics.height();
  // The text's width is the page width minus both paddings, the icon's 4-pixel left margin, the
  // icon and the 6-pixel spacing, and is never below 1. For example, 400 − 48 − 4 − 16 − 6 = 326
  // with a 16-pixel icon. The height of 10000 leaves wrapping unbounded.
  const QRect room(0, 0, std::max(1, pageWidth - 2 * pagePadding - 4 - iconWidth - 6), 10000);
  int height = 0;
  // Taking the taller of the two texts keeps the height steady when the first route appears or the
  // last one goes.
  for (const bool hasRoutes : {false, true})
    height = std::max(height, metrics.boundingRect(room, Qt::TextWordWrap, helpLineText(hasRoutes)).height());
  return height;
}

// The width is both paddings, plus the wider of the matrix's and the flow strip's minimum widths,
// plus the vertical scroll bar. The help line is measured at that width without the bar.
QSize RoutingView::minimumSizeHint() const {
  const QSize matrix = matrix_->minimumSizeHint();
  const int barWidth = page_->verticalScrollBar()->sizeHint().width();
  const int width = 2 * pagePadding + std::max(matrix.width(), flow_->minimumSizeHint().width()) + barWidth;
  return {width, pagePadding + helpLineHeight(width - barWidth) + helpSpacing + matrix.height() + pagePadding};
}

}  // namespace korvane::routing
