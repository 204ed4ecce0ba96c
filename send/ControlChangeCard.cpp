/*
 * A card for editing and sending a MIDI control change. User edits on the stepper, the controller
 * menu, the slider and the live checkbox write to the model. The model's change signals call
 * refresh, which writes values back under signal blockers, and liveSend, which sends on every
 * value change while live is on. The slider has sliderSteps positions per value step, so a drag
 * yields fractions that sliderWrite turns into whole model values.
 */
#include "send/ControlChangeCard.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QSignalBlocker>
#include <QSlider>
#include <QStyleOptionToolButton>
#include <QStylePainter>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

#include "components/Card.h"
#include "components/Theme.h"
#include "engine/TextForms.h"
#include "model/AppModel.h"
#include "send/SendRules.h"
#include "send/SendWidgets.h"

namespace korvane::send {

namespace {

// A button that opens a menu under its title. The style draws the menu arrow in the
// button's corner, over the end of the title ("Brightness" lost its "s"): the button
// makes room for the arrow and centres the title in the rest.
class MenuTitleButton : public QToolButton {
 public:
  // Widened by the menu indicator's width so the title and the arrow both fit.
  QSize sizeHint() const override { return QToolButton::sizeHint() + QSize(arrowRoom(), 0); }

 protected:
  // Draws the button with an empty title, giving the frame and the arrow, then draws the label in
  // the width that excludes the arrow, so the centred title never sits under it.
  void paintEvent(QPaintEvent*) override {
    QStylePainter painter(this);
    QStyleOptionToolButton option;
    initStyleOption(&option);
    const QString title = option.text;
    option.text.clear();
    painter.drawComplexControl(QStyle::CC_ToolButton, option);
    option.text = title;
    option.rect = rect().adjusted(0, 0, -arrowRoom(), 0);
    painter.drawControl(QStyle::CE_ToolButtonLabel, option);
  }

 private:
  int arrowRoom() const { return style()->pixelMetric(QStyle::PM_MenuButtonIndicator, nullptr, this); }
};

}  // namespace

ControlChangeCard::ControlChangeCard(AppModel& model, QWidget* parent)
    : QWidget(parent), model_(model), number_(new Stepper(0, 127, 26)), menu_(new MenuTitleButton),
      slider_(new QSlider(Qt::Horizontal)), value_(new NumberLabel(QStringLiteral("127"), 30)),
      live_(new QCheckBox(tr("Send while dragging"))),
      send_(new ProminentButton(QString())) {
  setObjectName(QStringLiteral("controlChangeCard"));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* card = new Card(this);
  outer->addWidget(card);
  auto* layout = card->contentLayout();
  layout->setSpacing(14);

  auto* title = new QLabel(tr("Control change"), card);
  title->setFont(theme::font(theme::TextStyle::headline));
  layout->addWidget(title);

  auto* form = new QFormLayout;
  form->setContentsMargins(0, 0, 0, 0);
  form->setHorizontalSpacing(12);
  form->setVerticalSpacing(10);
  form->setLabelAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);

  auto* controllerRow = new QWidget(card);
  auto* controller = new QHBoxLayout(controllerRow);
  controller->setContentsMargins(0, 0, 0, 0);
  controller->setSpacing(8);
  number_->setAccessibleName(tr("Controller number"));
  controller->addWidget(number_);
  menu_->setPopupMode(QToolButton::InstantPopup);
  menu_->setToolButtonStyle(Qt::ToolButtonTextOnly);
  menu_->setToolTip(tr("Jump to a named controller"));
  menu_->setFocusPolicy(Qt::TabFocus);
  auto* items = new QMenu(menu_);
  for (const auto& [number, name] : sortedControllerNames()) {
    QAction* item = items->addAction(controllerMenuItemText(number, name));
    // A plain copy, because C++17 lambdas cannot capture structured bindings.
    const int chosen = number;
    connect(item, &QAction::triggered, this, [this, chosen] {
      // Writes only when the chosen number differs from the model's.
      if (model_.ccNumber() != chosen) model_.setCcNumber(chosen);
    });
  }
  menu_->setMenu(items);
  controller->addWidget(menu_);
  controller->addStretch(1);
  form->addRow(tr("Controller"), controllerRow);

  auto* valueRow = new QWidget(card);
  auto* valueLayout = new QHBoxLayout(valueRow);
  valueLayout->setContentsMargins(0, 0, 0, 0);
  valueLayout->setSpacing(10);
  // The slider's position is the value times sliderSteps.
  slider_->setRange(0, 127 * sliderSteps);
  slider_->setAccessibleName(tr("Controller value"));
  slider_->setFocusPolicy(Qt::TabFocus);
  valueLayout->addWidget(slider_, 1);
  valueLayout->addWidget(value_);
  form->addRow(tr("Value"), valueRow);
  layout->addLayout(form);

  live_->setFocusPolicy(Qt::TabFocus);
  layout->addWidget(live_);
  layout->addWidget(send_);

  connect(number_, &Stepper::stepped, this, [this](int number) { model_.setCcNumber(number); });
  // A position divided by sliderSteps gives the fractional value that setValue passes to
  // sliderWrite.
  connect(slider_, &QSlider::valueChanged, this,
          [this](int position) { setValue(static_cast<double>(position) / sliderSteps); });
  connect(live_, &QCheckBox::toggled, this, [this](bool on) { model_.setCcLive(on); });
  connect(send_, &QAbstractButton::clicked, this, [this] { model_.sendCC(); });
  connect(&model_, &AppModel::ccNumberChanged, this, &ControlChangeCard::refresh);
  connect(&model_, &AppModel::ccValueChanged, this, &ControlChangeCard::refresh);
  // Connected after refresh, and Qt calls slots in connection order, so the display updates before
  // a live send.
  connect(&model_, &AppModel::ccValueChanged, this, &ControlChangeCard::liveSend);
  connect(&model_, &AppModel::ccLiveChanged, this, &ControlChangeCard::refresh);
  connect(&model_, &AppModel::outputsChanged, this, &ControlChangeCard::refresh);
  connect(&model_, &AppModel::sendDestinationIDChanged, this, &ControlChangeCard::refresh);
  refresh();
}

void ControlChangeCard::setValue(double value) {
  // sliderWrite yields a value only when the fraction should change the model; otherwise nothing
  // is written.
  if (const auto write = sliderWrite(value, model_.ccValue())) model_.setCcValue(*write);
}

void ControlChangeCard::liveSend() {
  if (model_.ccLive()) model_.sendCC();
}

void ControlChangeCard::refresh() {
  const int number = model_.ccNumber();
  number_->setValue(number);
  menu_->setText(controllerMenuTitle(number));
  // The slider keeps its own fraction while the rounded value is the model's.
  if (sliderWrite(static_cast<double>(slider_->value()) / sliderSteps, model_.ccValue())) {
    // Without the blocker, setValue would emit valueChanged and feed back into setValue.
    const QSignalBlocker blocker(slider_);
    slider_->setValue(model_.ccValue() * sliderSteps);
  }
  value_->setText(QString::number(model_.ccValue()));
  {
    // Keeps toggled from writing the same flag back to the model.
    const QSignalBlocker blocker(live_);
    live_->setChecked(model_.ccLive());
  }
  send_->setText(sendCCLabel(number));
  // Send is enabled only when the destination ID is among the model's outputs.
  send_->setEnabled(listedDestination(model_.outputs(), model_.sendDestinationID()) != nullptr);
}

}  // namespace korvane::send
