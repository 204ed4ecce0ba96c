/*
 * Shows the current preset as a toolbar button and lets the user switch, save, revert or manage
 * presets from its menu. The button's label follows three model signals and is only reset when its
 * text really changes. The menu is cleared and refilled each time it is about to show: one custom
 * PresetMenuItem per preset, wrapped in a QWidgetAction, then the save, revert and manage actions.
 * Choosing an item closes the menu and goes through pickPreset. pickPreset lets
 * routing::pickPreset decide between doing nothing, asking first through a pending switch, and
 * switching at once.
 */
#include "routing/PresetMenu.h"

#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QWidgetAction>

#include "components/Colors.h"
#include "components/Icons.h"
#include "components/Theme.h"
#include "model/AppModel.h"
#include "routing/RoutingViewRules.h"

namespace korvane::routing {

namespace {
using theme::Semantic;
using theme::TextStyle;
// The width kept left of the text for the check mark; sizeHint and paintEvent must agree on it.
constexpr int checkColumn = 22;
}  // namespace

// ---- PresetMenuItem ----

PresetMenuItem::PresetMenuItem(const QString& name, const QString& count, bool current, QWidget* parent)
    : Hoverable(parent), name_(name), count_(count), current_(current) {
  // WA_Hover makes Qt repaint the item when the pointer enters or leaves, so the highlight follows
  // the mouse.
  setAttribute(Qt::WA_Hover);
  // StrongFocus lets the keyboard land on the item, which keyPressEvent needs.
  setFocusPolicy(Qt::StrongFocus);
  setAccessibleName(tr("%1, %2", "preset name, route count").arg(name, count));
  setAccessibleDescription(current ? tr("Current preset") : QString());
}

QSize PresetMenuItem::sizeHint() const {
  const QFontMetrics name(theme::font(TextStyle::body));
  const QFontMetrics count(theme::font(TextStyle::caption));
  // Width is the check column plus the wider of the two text lines plus 24 of padding: a 100 px
  // name over a 60 px count gives 22 + 100 + 24 = 146. Height is both lines plus 8.
  return {checkColumn + std::max(name.horizontalAdvance(name_), count.horizontalAdvance(count_)) + 24,
          name.height() + count.height() + 8};
}

void PresetMenuItem::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QPalette& pal = palette();
  // Hover and keyboard focus share one highlight, so mouse and keyboard users see the same state.
  const bool highlighted = isHovering() || hasFocus();
  if (highlighted) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(pal.color(QPalette::Highlight));
    painter.drawRoundedRect(QRectF(rect()).adjusted(4, 1, -4, -1), 4, 4);
  }
  const QColor ink = highlighted ? pal.color(QPalette::HighlightedText) : theme::semantic(Semantic::primary, pal);
  const QColor dim = highlighted ? pal.color(QPalette::HighlightedText) : theme::semantic(Semantic::secondary, pal);
  if (current_)
    painter.drawPixmap(QPointF(8, height() / 2.0 - 6), symbolPixmap(QStringLiteral("checkmark"), ink, 12, devicePixelRatioF()));
  const QFont nameFont = theme::font(TextStyle::body);
  const QFont countFont = theme::font(TextStyle::caption);
  const QFontMetrics nameMetrics(nameFont), countMetrics(countFont);
  // The name and count lines are centred together as one block.
  const int top = (height() - nameMetrics.height() - countMetrics.height()) / 2;
  const int textWidth = width() - checkColumn - 12;
  painter.setFont(nameFont);
  painter.setPen(ink);
  painter.drawText(QRect(checkColumn, top, textWidth, nameMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   nameMetrics.elidedText(name_, Qt::ElideRight, textWidth));
  painter.setFont(countFont);
  painter.setPen(dim);
  painter.drawText(QRect(checkColumn, top + nameMetrics.height(), textWidth, countMetrics.height()),
                   Qt::AlignLeft | Qt::AlignVCenter, count_);
}

void PresetMenuItem::mouseReleaseEvent(QMouseEvent* event) {
  // Only a release inside the item chooses it, so pressing and dragging out cancels.
  if (rect().contains(event->position().toPoint())) emit chosen();
}

void PresetMenuItem::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) {
    emit chosen();
    return;
  }
  // Other keys go to QWidget's handling, so the menu's own navigation keeps working.
  QWidget::keyPressEvent(event);
}

// ---- PresetMenu ----

PresetMenu::PresetMenu(AppModel& model, QWidget* parent)
    : GlassButton(QStringLiteral("square.stack.3d.up"), QString(), parent), model_(model), menu_(new QMenu(this)) {
  setObjectName(QStringLiteral("presetMenu"));
  setShowsTitle(true);
  setMenu(menu_);
  // InstantPopup opens the menu on a press of the whole button, with no separate arrow.
  setPopupMode(QToolButton::InstantPopup);
  setToolTip(presetMenuHelpText());
  // Refilling just before showing means the list never shows stale names, counts or check marks.
  connect(menu_, &QMenu::aboutToShow, this, &PresetMenu::rebuildMenu);
  for (auto signal : {&AppModel::presetsChanged, &AppModel::currentPresetIDChanged, &AppModel::routesChanged})
    connect(&model_, signal, this, &PresetMenu::refreshLabel);
  refreshLabel();
}

void PresetMenu::refreshLabel() {
  const QString label = presetLabel(currentPresetName(model_), model_.hasUnsavedChanges());
  if (label == text()) return;
  setText(label);
  setAccessibleName(label);
  // A new label changes the button's width, so the layout is asked to size it again.
  updateGeometry();
}

void PresetMenu::rebuildMenu() {
  menu_->clear();
  menu_->addSection(tr("Presets"));
  for (const RoutePreset& preset : model_.presets()) {
    auto* action = new QWidgetAction(menu_);
    auto* item = new PresetMenuItem(QString::fromStdString(preset.name), routeCountText(qsizetype(preset.routes.size())),
                                    preset.id == model_.currentPresetID());
    action->setDefaultWidget(item);
    action->setData(preset.id);
    const QUuid id = preset.id;
    connect(item, &PresetMenuItem::chosen, this, [this, id] {
      // The item emits its own chosen signal rather than triggering the action, so the menu is
      // closed here before the pick.
      menu_->close();
      pickPreset(id);
    });
    menu_->addAction(action);
  }
  menu_->addSeparator();
  const bool unsaved = model_.hasUnsavedChanges();
  const QString name = currentPresetName(model_);
  QString saveTitle = saveChangesTitle(name);
  // An ampersand would be read as a mnemonic marker; doubling it shows a preset name's ampersand
  // as itself.
  saveTitle.replace(QLatin1Char('&'), QStringLiteral("&&"));
  QAction* save = menu_->addAction(saveTitle, this, [this] { model_.saveCurrentPreset(); });
  // Save Changes and Revert to Saved are enabled only while there are unsaved changes.
  save->setEnabled(unsaved);
  save->setObjectName(QStringLiteral("saveChanges"));
  menu_->addAction(tr("Save as New Preset\u2026"), this, &PresetMenu::saveAsNewAction)
      ->setObjectName(QStringLiteral("saveAsNew"));
  QAction* revert = menu_->addAction(tr("Revert to Saved"), this, [this] { model_.revertToPreset(); });
  revert->setEnabled(unsaved);
  revert->setObjectName(QStringLiteral("revert"));
  menu_->addAction(tr("Manage Presets\u2026"), this, [this] { emit managingRequested(); })
      ->setObjectName(QStringLiteral("managePresets"));
}

void PresetMenu::pickPreset(QUuid id) {
  switch (routing::pickPreset(id == model_.currentPresetID(), model_.hasUnsavedChanges())) {
    case PresetPick::nothing: break;
    case PresetPick::askFirst: model_.setPendingPresetSwitch(id); break;
    case PresetPick::switchNow: model_.switchPreset(id); break;
  }
}

void PresetMenu::saveAsNewAction() {
  // Named as the model names a duplicate.
  emit namingRequested(
      QString::fromStdString(model_.uniquePresetName(AppModel::copyName(currentPresetName(model_).toStdString()))));
}

}  // namespace korvane::routing
