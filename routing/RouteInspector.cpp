/*
 * Shows the selected route's settings, or an empty state when no route is selected, through a
 * two-page stack. refresh reads the selected route from the model and the loop status from the
 * facts cache, and fills every control with its signals blocked, so filling never writes back.
 * Each control's edit goes through writeRoute: it copies the model's route list, changes the route
 * whose id is shownID_, and sets the whole list again. The Enabled switch instead calls
 * setRouteEnabled and then refreshes. refresh runs when the facts change and when the selected
 * route changes; colours are derived again on each palette change.
 */
#include "routing/RouteInspector.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "components/Card.h"
#include "components/Colors.h"
#include "components/EmptyState.h"
#include "components/Icons.h"
#include "components/SectionCaption.h"
#include "components/Theme.h"
#include "model/AppModel.h"
#include "routing/RouteInspectorRules.h"
#include "routing/RouteRowRules.h"
#include "routing/RoutingFacts.h"

namespace korvane::routing {

namespace {
using theme::Semantic;
using theme::TextStyle;

// A labelled row of a form section: the label at the leading edge, the control trailing.
QWidget* formRow(const QString& label, QWidget* trailing, QWidget* leading = nullptr) {
  // An optional leading widget, such as a colour swatch, comes before the label; the stretch
  // pushes the control to the trailing edge.
  auto* row = new QWidget;
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 2, 0, 2);
  layout->setSpacing(6);
  if (leading != nullptr) layout->addWidget(leading);
  auto* text = new QLabel(label, row);
  text->setFont(theme::font(TextStyle::body));
  layout->addWidget(text);
  layout->addStretch(1);
  if (trailing != nullptr) layout->addWidget(trailing);
  return row;
}

// One section of the grouped form: an optional caption over a card of rows.
Card* section(QVBoxLayout* form, const QString& header) {
  // An empty header means a card with no caption above it.
  if (!header.isEmpty()) form->addWidget(new SectionCaption(header));
  auto* card = new Card;
  card->contentLayout()->setSpacing(6);
  form->addWidget(card);
  return card;
}

void fillChannels(QComboBox* box, const QString& none) {
  // Item 0 carries no data and stands for no channel; items 1 to 16 carry their channel number, so
  // an item's index equals its channel (channel 5 is item 5). syncChannel relies on this.
  box->addItem(none);
  for (int channel = 1; channel <= 16; ++channel) box->addItem(channelItemText(channel), channel);
}
}  // namespace

RouteInspector::RouteInspector(AppModel& model, RoutingFactsCache& facts, QWidget* parent)
    : QWidget(parent),
      model_(model),
      facts_(facts),
      stack_(new QStackedWidget(this)),
      empty_(new EmptyState(tr("No route selected"), QStringLiteral("arrow.triangle.branch"),
                            tr("Pick a route on the left, or click an empty cell in the matrix to create one."), this)) {
  setObjectName(QStringLiteral("routeInspector"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* scroll = new QScrollArea(this);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setFocusPolicy(Qt::NoFocus);  // the form's controls take it
  scroll->setWidgetResizable(true);
  // Wider than its column (a large font), it scrolls sideways rather than cutting.
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  scroll->setWidget(buildForm());
  stack_->addWidget(empty_);
  // The empty state is page 0 and the form is page 1; refresh selects the form by index 1.
  stack_->addWidget(scroll);
  layout->addWidget(stack_);

  connect(&facts_, &RoutingFactsCache::changed, this, &RouteInspector::refresh);
  connect(&model_, &AppModel::selectedRouteIDChanged, this, &RouteInspector::refresh);
  // The colours touch widgets that buildForm creates, so this must run after it.
  applyColours();
  refresh();
}

QWidget* RouteInspector::buildForm() {
  auto* content = new QWidget;
  content->setObjectName(QStringLiteral("routeSettingsForm"));
  auto* form = new QVBoxLayout(content);
  form->setContentsMargins(14, 14, 14, 14);
  form->setSpacing(8);
  addEndsSection(form);
  addChannelsSection(form);
  addGroupsSection(form);
  addTransformSection(form);
  addDeleteSection(form);
  // Every text of the form in the body style, controls included.
  for (QWidget* widget : std::initializer_list<QWidget*>{routeLabel_, transposeValue_, velocityValue_, listenOn_, sendOn_, delete_})
    widget->setFont(theme::font(TextStyle::body));
  form->addStretch(1);
  return content;
}

// The route's ends, its Enabled switch and the loop footer under them.
void RouteInspector::addEndsSection(QVBoxLayout* form) {
  Card* route = section(form, QString());
  routeLabel_ = new QLabel;
  routeLabel_->setTextFormat(Qt::PlainText);
  routeLabel_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  routeLabel_->setWordWrap(true);
  routeLabel_->setObjectName(QStringLiteral("routeEnds"));
  // Labels in secondaryLabels_ are given the secondary text colour by applyColours.
  secondaryLabels_.push_back(routeLabel_);
  route->contentLayout()->addWidget(formRow(tr("Route"), routeLabel_));
  enabled_ = new QCheckBox;
  enabled_->setAccessibleName(tr("Enabled"));
  route->contentLayout()->addWidget(formRow(tr("Enabled"), enabled_));
  // setEnabledAction writes through the model and refreshes right away; refresh blocks this signal
  // while it sets the box.
  connect(enabled_, &QCheckBox::toggled, this, &RouteInspector::setEnabledAction);
  loopFooter_ = new QLabel;
  loopFooter_->setObjectName(QStringLiteral("loopFooter"));
  loopFooter_->setTextFormat(Qt::PlainText);
  loopFooter_->setWordWrap(true);
  loopFooter_->setFont(theme::font(TextStyle::caption));
  form->addWidget(loopFooter_);
}

void RouteInspector::addChannelsSection(QVBoxLayout* form) {
  Card* channels = section(form, tr("Channels"));
  listenOn_ = new QComboBox;
  listenOn_->setAccessibleName(tr("Listen on"));
  fillChannels(listenOn_, tr("All channels"));
  sendOn_ = new QComboBox;
  sendOn_->setAccessibleName(tr("Send on"));
  fillChannels(sendOn_, tr("Same channel"));
  channels->contentLayout()->addWidget(formRow(tr("Listen on"), listenOn_));
  channels->contentLayout()->addWidget(formRow(tr("Send on"), sendOn_));
  // activated fires only on a user's choice, never on setCurrentIndex. An item with no data, item
  // 0, becomes no channel.
  connect(listenOn_, &QComboBox::activated, this, [this](int index) {
    const QVariant channel = listenOn_->itemData(index);
    setChannelIn(channel.isValid() ? std::optional<int>(channel.toInt()) : std::nullopt);
  });
  connect(sendOn_, &QComboBox::activated, this, [this](int index) {
    const QVariant channel = sendOn_->itemData(index);
    setChannelOut(channel.isValid() ? std::optional<int>(channel.toInt()) : std::nullopt);
  });
}

// A switch for each message group, beside the group's colour.
void RouteInspector::addGroupsSection(QVBoxLayout* form) {
  Card* types = section(form, tr("Pass these messages"));
  // groups_ and swatches_ are indexed by the group's enum value, so refresh and applyColours find
  // each group's controls by that value.
  for (MessageGroup group : allMessageGroups) {
    auto* box = new QCheckBox;
    box->setAccessibleName(groupLabel(group));
    auto* icon = new QLabel;
    icon->setFixedSize(8, 8);
    groups_[std::size_t(group)] = box;
    swatches_[std::size_t(group)] = icon;
    types->contentLayout()->addWidget(formRow(groupLabel(group), box, icon));
    // toggled also fires on setChecked, so refresh blocks each box's signals while it fills it.
    connect(box, &QCheckBox::toggled, this, [this, group](bool on) { setTypeEnabled(group, on); });
  }
}

// Transpose and velocity scale.
void RouteInspector::addTransformSection(QVBoxLayout* form) {
  Card* transform = section(form, tr("Transform"));
  auto* stepper = new QWidget;
  auto* stepperLayout = new QHBoxLayout(stepper);
  stepperLayout->setContentsMargins(0, 0, 0, 0);
  stepperLayout->setSpacing(6);
  transposeValue_ = new QLabel;
  transposeValue_->setObjectName(QStringLiteral("transposeValue"));
  secondaryLabels_.push_back(transposeValue_);
  transposeDown_ = new QToolButton;
  transposeUp_ = new QToolButton;
  transposeDown_->setAccessibleName(tr("Transpose down"));
  transposeUp_->setAccessibleName(tr("Transpose up"));
  // Holding a stepper button repeats clicks; each click writes one step to the route.
  transposeDown_->setAutoRepeat(true);
  transposeUp_->setAutoRepeat(true);
  stepperLayout->addWidget(transposeValue_);
  stepperLayout->addWidget(transposeDown_);
  stepperLayout->addWidget(transposeUp_);
  transform->contentLayout()->addWidget(formRow(tr("Transpose"), stepper));
  connect(transposeDown_, &QToolButton::clicked, this, [this] { stepTranspose(-1); });
  connect(transposeUp_, &QToolButton::clicked, this, [this] { stepTranspose(1); });
  velocityValue_ = new QLabel;
  velocityValue_->setObjectName(QStringLiteral("velocityValue"));
  secondaryLabels_.push_back(velocityValue_);
  transform->contentLayout()->addWidget(formRow(tr("Velocity scale"), velocityValue_));
  velocity_ = new QSlider(Qt::Horizontal);
  velocity_->setRange(velocityMinimum, velocityMaximum);
  velocity_->setAccessibleName(tr("Velocity scale"));
  transform->contentLayout()->addWidget(velocity_);
  // Every move of the slider writes the route while dragging. The release runs refresh, which sets
  // the slider to the position of the stored scale.
  connect(velocity_, &QSlider::valueChanged, this, [this](int value) { setVelocityFromSlider(value); });
  connect(velocity_, &QSlider::sliderReleased, this, &RouteInspector::refresh);
}

void RouteInspector::addDeleteSection(QVBoxLayout* form) {
  Card* actions = section(form, QString());
  delete_ = new QPushButton(tr("Delete Route"));
  delete_->setFlat(true);
  delete_->setObjectName(QStringLiteral("deleteRoute"));
  actions->contentLayout()->addWidget(delete_, 0, Qt::AlignLeft);
  connect(delete_, &QPushButton::clicked, this, &RouteInspector::deleteAction);
}

// True while the form page, not the empty state, is shown.
bool RouteInspector::showsForm() const { return stack_->currentWidget() != empty_; }

void RouteInspector::refresh() {
  const RouteList& routes = model_.routes();
  const std::optional<std::size_t> index = selectedRouteIndex(model_);
  // With no selected route, shownID_ is cleared, so any edit still arriving does nothing.
  if (!index) {
    shownID_.reset();
    shownCopy_.reset();
    stack_->setCurrentWidget(empty_);
    return;
  }
  const Route& route = routes[*index];
  shownID_ = route.id;
  shownCopy_ = route;
  stack_->setCurrentIndex(1);

  routeLabel_->setText(routeTitle(route));
  {
    // Without the blocker, setting the box would run setEnabledAction and write the route back.
    const QSignalBlocker blocker(enabled_);
    enabled_->setChecked(route.isEnabled);
  }
  const RoutingFacts& facts = facts_.facts();
  // The loop footer shows only when the facts have a status at this route's index and that status
  // is loop.
  const bool looping = *index < facts.statuses.size() && facts.statuses[*index] == RouteStatus::loop;
  loopFooter_->setVisible(looping);
  if (looping)
    loopFooter_->setText(loopFooterText(
        model_.loopWarning(model_.resolveInput(route.input), model_.resolveOutput(route.output), route.id)));
  syncChannel(listenOn_, route.channelIn);
  syncChannel(sendOn_, route.channelOut);
  for (MessageGroup group : allMessageGroups) {
    QCheckBox* box = groups_[std::size_t(group)];
    const QSignalBlocker blocker(box);
    box->setChecked(route.types.contains(group));
  }
  transposeValue_->setText(transposeText(route.transpose));
  // Each stepper button is disabled when a step in its direction is not allowed.
  transposeDown_->setEnabled(canStepTranspose(route.transpose, -1));
  transposeUp_->setEnabled(canStepTranspose(route.transpose, 1));
  velocityValue_->setText(velocityText(route.velocityScale));
  // Never move the slider under the user's pointer; it catches up when released.
  if (!velocity_->isSliderDown()) {
    const QSignalBlocker blocker(velocity_);
    velocity_->setValue(sliderPosition(route.velocityScale));
  }
}

void RouteInspector::syncChannel(QComboBox* box, const std::optional<int>& channel) {
  const QSignalBlocker blocker(box);
  // A stored channel outside 1 to 16 (from a file) gets an item of its own, shown but never written back.
  while (box->count() > 17) box->removeItem(17);
  if (!channel) {
    box->setCurrentIndex(0);
  } else if (*channel >= 1 && *channel <= 16) {
    box->setCurrentIndex(*channel);
  } else {
    box->addItem(channelItemText(*channel), *channel);
    box->setCurrentIndex(17);
  }
}

// The whole route list is copied, the route with the shown id is edited, and the list is set back
// in one call. Without a shown route nothing happens.
void RouteInspector::writeRoute(const std::function<void(Route&)>& edit) {
  if (!shownID_) return;
  RouteList routes = model_.routes();
  for (Route& route : routes) {
    if (route.id != *shownID_) continue;
    edit(route);
    model_.setRoutes(routes);
    return;
  }
  // The route went away under the edit: nothing to write.
}

void RouteInspector::setEnabledAction(bool on) {
  if (!shownID_) return;
  model_.setRouteEnabled(*shownID_, on);
  // A refused switch shows the stored flag again at once.
  refresh();
}

void RouteInspector::setChannelIn(std::optional<int> channel) {
  // Capturing by reference is fine because writeRoute runs the edit before returning.
  writeRoute([&](Route& route) { route.channelIn = channel; });
}

void RouteInspector::setChannelOut(std::optional<int> channel) {
  writeRoute([&](Route& route) { route.channelOut = channel; });
}

void RouteInspector::setTypeEnabled(MessageGroup group, bool on) {
  writeRoute([&](Route& route) { route.types = withGroup(route.types, group, on); });
}

void RouteInspector::stepTranspose(int delta) {
  writeRoute([&](Route& route) { route.transpose = steppedTranspose(route.transpose, delta); });
}

void RouteInspector::setVelocityFromSlider(double value) {
  // The slider position is turned into the stored scale before writing; refresh later shows the
  // stored value, not the raw position.
  const int stored = velocityScaleForSlider(value);
  writeRoute([&](Route& route) { route.velocityScale = stored; });
}

void RouteInspector::deleteAction() {
  // Does nothing when no route is shown.
  if (shownID_) model_.deleteRoute(*shownID_);
}

void RouteInspector::applyColours() {
  const QPalette& pal = palette();
  for (QLabel* label : secondaryLabels_) theme::setTextColour(label, theme::semantic(Semantic::secondary, pal));
  // The loop footer uses the system orange, turned into a readable text shade by textColor.
  theme::setTextColour(loopFooter_, textColor(theme::system(theme::SystemColor::orange, pal), pal));
  QPalette destructive = delete_->palette();
  // Setting the colour without a colour group applies it to every group, disabled included.
  destructive.setColor(QPalette::ButtonText, textColor(theme::system(theme::SystemColor::red, pal), pal));
  delete_->setPalette(destructive);
  for (MessageGroup group : allMessageGroups)
    swatches_[std::size_t(group)]->setPixmap(swatchPixmap(groupColor(group, pal), devicePixelRatioF()));
  const QColor primary = theme::semantic(Semantic::primary, pal);
  transposeDown_->setIcon(symbolIcon(QStringLiteral("minus"), primary, 12));
  transposeUp_->setIcon(symbolIcon(QStringLiteral("plus"), primary, 12));
}

void RouteInspector::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // Every colour is baked in from the palette, so a palette change, such as a theme switch, must
  // derive them again.
  if (event->type() == QEvent::PaletteChange) applyColours();
}

}  // namespace korvane::routing
