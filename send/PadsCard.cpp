/*
 * Draws the pads and turns presses of them into played notes. Each PadButton emits pressed,
 * released or tapped, driven by PressAndHold, the Space key or the accessibility action. PadsCard
 * connects those signals to the model for the button's current pad. The card rebuilds its buttons
 * when the pads or the middle C preference change, arranges them in a column count chosen from its
 * width, and relights them whenever the held notes change.
 */
#include "send/PadsCard.h"

#include <QAccessibleWidget>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QResizeEvent>
#include <QVBoxLayout>

#include <utility>

#include "components/Card.h"
#include "components/Colors.h"
#include "components/FocusRing.h"
#include "components/PressAndHold.h"
#include "components/Styles.h"
#include "components/Theme.h"
#include "model/AppModel.h"
#include "send/SendActions.h"
#include "send/SendRules.h"
#include "send/SendWidgets.h"

namespace korvane::send {

namespace {

// A pad is one button to assistive technology; its press action plays and lets go.
class PadAccessible : public QAccessibleWidget {
 public:
  explicit PadAccessible(PadButton* pad) : QAccessibleWidget(pad, QAccessible::Button) {}
  QStringList actionNames() const override { return {pressAction()}; }
  // Only the press action is offered. It emits tapped, which plays and then releases, since an
  // assistive action has no hold.
  void doAction(const QString& name) override {
    if (name == pressAction()) emit static_cast<PadButton*>(widget())->tapped();
  }
};

QAccessibleInterface* padAccessibleFactory(const QString& className, QObject* object) {
  // The factory is asked about every object; returning null leaves other classes to Qt's own
  // interfaces.
  if (className == QLatin1String("korvane::send::PadButton") && object && object->isWidgetType())
    return new PadAccessible(static_cast<PadButton*>(object));
  return nullptr;
}

}  // namespace

PadButton::PadButton(const Pad& pad, MiddleC middleC, QWidget* parent)
    : QWidget(parent), press_(new PressAndHold(this, [this] { emit pressed(); }, [this] { emit released(); })) {
  setObjectName(QStringLiteral("padButton"));
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setFocusPolicy(Qt::TabFocus);
  // A function-local static runs its initialiser once, so only the first pad ever created installs
  // the factory.
  static const bool factoryInstalled = [] {
    QAccessible::installFactory(padAccessibleFactory);
    return true;
  }();
  Q_UNUSED(factoryInstalled);
  connect(press_, &PressAndHold::downChanged, this, [this] { update(); });
  tintAnimation_.setDuration(120);
  tintAnimation_.setEasingCurve(QEasingCurve::OutCubic);
  connect(&tintAnimation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
    tint_ = value.toDouble();
    update();
  });
  setPad(pad, middleC);
}

void PadButton::setPad(const Pad& pad, MiddleC middleC) {
  pad_ = pad;
  notesText_ = notesText(pad.notes, middleC);
  setAccessibleName(tr("%1, %2", "a pad's name, then its notes").arg(QString::fromStdString(pad.name), notesText_));
  update();
}

void PadButton::setActive(bool active) {
  // An unchanged state starts no animation, so repeated refreshActive calls do not restart the
  // fade.
  if (active == active_) return;
  active_ = active;
  tintAnimation_.stop();
  // The fade starts from the current tint, so a reversal halfway through continues from where it
  // is.
  tintAnimation_.setStartValue(tint_);
  tintAnimation_.setEndValue(active ? 0.55 : 0.0);
  tintAnimation_.start();
}

QSize PadButton::sizeHint() const {
  const QFontMetrics name(theme::font(theme::TextStyle::callout, QFont::DemiBold));
  const QFontMetrics notes(monospacedFont(theme::TextStyle::caption2));
  // The height is the two text lines, the 2-pixel gap and 20 of padding, but at least 56.
  // minimumSizeHint keeps that height and lets the width shrink from 104 to 40.
  return {104, std::max(56, name.height() + notes.height() + 2 + 20)};
}

QSize PadButton::minimumSizeHint() const { return {40, sizeHint().height()}; }

void PadButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // The half-pixel inset puts a one-pixel border on whole pixels.
  QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  const double scale = press_->scale();
  // The press scale is applied about the box centre, so the pad shrinks in place.
  if (scale != 1.0) {
    painter.translate(box.center());
    painter.scale(scale, scale);
    painter.translate(-box.center());
  }
  // The glass: a light wash over the background with a fine edge, tinted while active.
  const bool dark = theme::isDark(palette());
  CardPainter glass(painter, box, 10);
  glass.fill(theme::withOpacity(Qt::white, dark ? 0.08 : 0.65))
      .border(theme::withOpacity(dark ? Qt::white : Qt::black, dark ? 0.16 : 0.10));
  if (tint_ > 0) glass.fill(theme::withOpacity(accentColor(), tint_));
  const QRectF text = box.adjusted(12, 0, -12, 0);
  const QFont nameFont = theme::font(theme::TextStyle::callout, QFont::DemiBold);
  const QFont notesFont = monospacedFont(theme::TextStyle::caption2);
  const QFontMetricsF nameMetrics(nameFont);
  const QFontMetricsF notesMetrics(notesFont);
  const double total = nameMetrics.height() + 2 + notesMetrics.height();
  // The name and notes lines are centred vertically as one block.
  const double top = text.top() + (text.height() - total) / 2;
  painter.setFont(nameFont);
  painter.setPen(theme::semantic(theme::Semantic::primary, palette()));
  painter.drawText(QRectF(text.left(), top, text.width(), nameMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   nameMetrics.elidedText(QString::fromStdString(pad_.name), Qt::ElideRight, text.width()));
  painter.setFont(notesFont);
  // The glass is lighter than the card in dark, and the tint darker in light.
  QColor ground = theme::over(theme::withOpacity(Qt::white, dark ? 0.08 : 0.65), theme::textGround(palette()));
  if (tint_ > 0) ground = theme::over(theme::withOpacity(accentColor(), tint_), ground);
  painter.setPen(theme::readableOn(theme::semantic(theme::Semantic::secondary, palette()), ground));
  painter.drawText(QRectF(text.left(), top + nameMetrics.height() + 2, text.width(), notesMetrics.height()),
                   Qt::AlignLeft | Qt::AlignVCenter, notesMetrics.elidedText(notesText_, Qt::ElideRight, text.width()));
  if (showsFocusRing(this)) paintFocusRing(painter, box, 10, groundOf(this));
}

void PadButton::keyPressEvent(QKeyEvent* event) {
  if (event->key() != Qt::Key_Space) return QWidget::keyPressEvent(event);
  // Auto-repeats and a second press while spaceDown_ is set are ignored, so one hold emits pressed
  // once.
  if (!event->isAutoRepeat() && !spaceDown_) {
    spaceDown_ = true;
    emit pressed();
  }
}

void PadButton::keyReleaseEvent(QKeyEvent* event) {
  if (event->key() != Qt::Key_Space) return QWidget::keyReleaseEvent(event);
  // exchange clears the flag and reports whether a press was open, so each pressed gets exactly
  // one released.
  if (!event->isAutoRepeat() && std::exchange(spaceDown_, false)) emit released();
}

void PadButton::focusOutEvent(QFocusEvent* event) {
  // The release will go elsewhere.
  if (std::exchange(spaceDown_, false)) emit released();
  QWidget::focusOutEvent(event);
}

PadsCard::PadsCard(AppModel& model, QWidget* parent)
    : QWidget(parent), model_(model), edit_(new LinkButton(tr("Edit"))), grid_(new QWidget(this)),
      gridLayout_(new QGridLayout(grid_)) {
  setObjectName(QStringLiteral("padsCard"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(10);
  auto* header = new QHBoxLayout;
  auto* title = new QLabel(tr("Pads"), this);
  title->setFont(theme::font(theme::TextStyle::headline));
  header->addWidget(title);
  header->addStretch(1);
  edit_->setParent(this);
  header->addWidget(edit_);
  layout->addLayout(header);
  gridLayout_->setContentsMargins(0, 0, 0, 0);
  gridLayout_->setHorizontalSpacing(10);
  gridLayout_->setVerticalSpacing(10);
  layout->addWidget(grid_);
  layout->addStretch(1);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);

  connect(edit_, &QAbstractButton::clicked, this, &PadsCard::editRequested);
  connect(&model_, &AppModel::padsChanged, this, &PadsCard::rebuild);
  connect(&model_, &AppModel::heldNotesChanged, this, &PadsCard::refreshActive);
  // Only the middle C preference changes how notes are named, so changes to other keys are
  // ignored.
  connect(&model_.preferences(), &Preferences::changed, this, [this](const QString& key) {
    if (key == Preferences::middleCKey) rebuild();
  });
  rebuild();
}

void PadsCard::rebuild() {
  const auto& pads = model_.pads();
  const MiddleC middleC = model_.preferences().middleC();
  // Keep the buttons (a pad held down keeps its press) and change what they show.
  while (buttons_.size() > pads.size()) {
    delete buttons_.back();
    buttons_.pop_back();
  }
  for (std::size_t i = 0; i < pads.size(); ++i) {
    if (i < buttons_.size()) {
      buttons_[i]->setPad(pads[i], middleC);
      continue;
    }
    auto* button = new PadButton(pads[i], middleC, grid_);
    // The lambdas read button->pad() when the signal fires, so a reused button plays its new pad's
    // notes.
    connect(button, &PadButton::pressed, this, [this, button] { pressPad(button->pad()); });
    connect(button, &PadButton::released, this, [this, button] { releasePad(button->pad()); });
    connect(button, &PadButton::tapped, this, [this, button] { tapPad(button->pad()); });
    buttons_.push_back(button);
  }
  arrange();
  refreshActive();
}

void PadsCard::arrange() {
  // All buttons are removed and the old stretches cleared first. The grid never reports fewer
  // columns, so a former column would otherwise keep its stretch.
  for (auto* button : buttons_) gridLayout_->removeWidget(button);
  for (int column = 0; column < gridLayout_->columnCount(); ++column) gridLayout_->setColumnStretch(column, 0);
  for (std::size_t i = 0; i < buttons_.size(); ++i) {
    // Row-major order: with 3 columns, button 4 goes to row 1, column 1.
    gridLayout_->addWidget(buttons_[i], static_cast<int>(i) / columns_, static_cast<int>(i) % columns_);
  }
  // Equal stretch gives every used column the same width.
  for (int column = 0; column < columns_; ++column) gridLayout_->setColumnStretch(column, 1);
}

void PadsCard::refreshActive() {
  // Lighting depends only on the model's held notes, so notes played from the keyboard light a pad
  // too.
  for (auto* button : buttons_) button->setActive(isPadActive(button->pad(), model_.heldNotes()));
}

void PadsCard::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // Only a change in column count rearranges the grid; other resizes leave it as it is.
  const int columns = padColumnCount(event->size().width());
  if (columns == columns_) return;
  columns_ = columns;
  arrange();
}

void PadsCard::pressPad(const Pad& pad) { model_.playNotes(pad.notes); }

void PadsCard::releasePad(const Pad& pad) { releaseNotes(model_, pad.notes); }

void PadsCard::tapPad(const Pad& pad) {
  // The press goes through pressPad and is followed at once by the release, so a tap gives the
  // same messages as a quick press and let go.
  pressPad(pad);
  releaseNotes(model_, pad.notes);
}

}  // namespace korvane::send
