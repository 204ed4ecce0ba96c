/*
 * Builds the Send page: a scrolling column of control boxes, the keyboard section and the pads and
 * control-change cards, plus an All Notes Off toolbar group and a computer-key capture. Model
 * signals reach refreshSubtitle, refreshControls and refreshKeyboard, which copy model state into
 * the widgets. The widgets' user actions write back to the model through small slots. Viewport
 * resizes go through eventFilter to applyWidths, which stacks or unstacks the cards and re-places
 * the control boxes through arrangeControlBoxes. Showing starts the key capture and hiding stops
 * it.
 */
#include "send/SendView.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSlider>
#include <QToolButton>

#include "components/Colors.h"
#include "components/Icons.h"
#include "components/SectionCaption.h"
#include "components/Styles.h"
#include "components/Theme.h"
#include "engine/TextForms.h"
#include "model/AppModel.h"
#include "send/ControlBox.h"
#include "send/ControlChangeCard.h"
#include "send/KeyboardCapture.h"
#include "send/KeyboardPlayer.h"
#include "send/PadEditor.h"
#include "send/PadsCard.h"
#include "send/PianoKeyboard.h"
#include "send/SendActions.h"
#include "send/SendRules.h"
#include "send/SendWidgets.h"

namespace korvane::send {

namespace {

// A label whose lines wrap and all show: the rows around it don't ask it how tall it is at
// the width it gets, so it says so itself once it has that width.
class WrappingLabel : public QLabel {
 public:
  WrappingLabel(const QString& text, QWidget* parent) : QLabel(text, parent) { setWordWrap(true); }

 protected:
  void resizeEvent(QResizeEvent* event) override {
    QLabel::resizeEvent(event);
    // The minimum height follows the height the text needs at the current width, so the label
    // grows taller as it narrows and wraps onto more lines.
    setMinimumHeight(heightForWidth(width()));
  }
};

// Used on all four sides of the page. The 48 in applyWidths and shouldStackCards is twice this
// value.
constexpr int pagePadding = 24;

QToolButton* octaveButton(const QString& symbol, const QString& name, QWidget* parent) {
  auto* button = new QToolButton(parent);
  button->setIcon(symbolIcon(symbol, theme::semantic(theme::Semantic::primary, parent->palette()), 14));
  button->setAccessibleName(name);
  button->setToolTip(name);
  // Tab focus only: clicking an octave button leaves the keyboard focus where it was.
  button->setFocusPolicy(Qt::TabFocus);
  button->setFixedSize(26, 24);
  return button;
}

}  // namespace

SendView::SendView(AppModel& model, QWidget* parent)
    : QWidget(parent), model_(model), scroll_(new QScrollArea(this)), toolbar_(new GlassGroup),
      allNotesOff_(new GlassButton(QStringLiteral("exclamationmark.octagon"), tr("All Notes Off"), toolbar_)),
      player_(std::make_unique<KeyboardPlayer>(model)) {
  setObjectName(QStringLiteral("sendView"));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  scroll_->setFrameShape(QFrame::NoFrame);
  // The page itself takes no focus: Tab goes to its controls and scrolls them into view.
  scroll_->setFocusPolicy(Qt::NoFocus);
  // A resizable widget makes the content follow the viewport's width; it scrolls sideways only
  // below its minimum width.
  scroll_->setWidgetResizable(true);
  // Narrower than its content (a large font, a small screen), the page scrolls sideways.
  scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  outer->addWidget(scroll_);

  auto* content = new QWidget;
  content->setObjectName(QStringLiteral("sendContent"));
  content->setAutoFillBackground(false);
  auto* layout = new QVBoxLayout(content);
  layout->setContentsMargins(pagePadding, pagePadding, pagePadding, pagePadding);
  // This spacing is read back from the layout in widthToShowKeyboard as the gap above the keyboard
  // section.
  layout->setSpacing(24);
  layout->addWidget(buildControlBoxes());
  keyboardSection_ = buildKeyboardSection();
  layout->addWidget(keyboardSection_);
  auto* cards = new QWidget(content);
  cardsRow_ = new QBoxLayout(QBoxLayout::LeftToRight, cards);
  cardsRow_->setContentsMargins(0, 0, 0, 0);
  cardsRow_->setSpacing(16);
  pads_ = new PadsCard(model_, cards);
  controlChange_ = new ControlChangeCard(model_, cards);
  // Side by side, the pads take the spare width (stretch 1) and the control-change card keeps its
  // bounded width.
  cardsRow_->addWidget(pads_, 1, Qt::AlignTop);
  cardsRow_->addWidget(controlChange_, 0, Qt::AlignTop);
  layout->addWidget(cards);
  layout->addStretch(1);
  scroll_->setWidget(content);
  scroll_->viewport()->setAutoFillBackground(false);
  // The viewport's resize, not the scroll area's: the viewport takes its new width only
  // after the scroll area's own resize has been handled.
  scroll_->viewport()->installEventFilter(this);

  // The toolbar group: All Notes Off.
  toolbar_->setParent(this);
  toolbar_->hide();  // until the main window takes it into its toolbar
  toolbar_->setObjectName(QStringLiteral("sendToolbar"));
  allNotesOff_->setToolTip(allNotesOffHelpText());
  toolbar_->contentLayout()->addWidget(allNotesOff_);
  connect(allNotesOff_, &QAbstractButton::clicked, this, [this] { model_.allNotesOff(); });

  // Each captured computer key is handed to player_, and the callback returns what player_->handle
  // returns.
  capture_ = new KeyboardCapture(this, [this](const ComputerKey& key) { return player_->handle(key); });
  connect(pads_, &PadsCard::editRequested, this, &SendView::editPads);

  // The subtitle depends on the outputs, the destination, the channel and the velocity, so each of
  // these signals refreshes it.
  for (auto signal : {&AppModel::outputsChanged, &AppModel::sendDestinationIDChanged, &AppModel::sendChannelChanged,
                      &AppModel::velocityChanged}) {
    connect(&model_, signal, this, &SendView::refreshSubtitle);
  }
  for (auto signal : {&AppModel::sendChannelChanged, &AppModel::velocityChanged, &AppModel::keyboardBaseNoteChanged,
                      &AppModel::noteLengthChanged, &AppModel::latchChanged}) {
    connect(&model_, signal, this, &SendView::refreshControls);
  }
  connect(&model_, &AppModel::keyboardBaseNoteChanged, this, &SendView::refreshKeyboard);
  connect(&model_, &AppModel::heldNotesChanged, this, &SendView::refreshKeyboard);
  connect(&model_, &AppModel::incomingNotesChanged, this, &SendView::refreshKeyboard);
  connect(&model_.preferences(), &Preferences::changed, this, [this](const QString& key) {
    // Other preference keys are ignored. Middle C names both the octave label (refreshControls)
    // and the keys (refreshKeyboard).
    if (key != Preferences::middleCKey) return;
    refreshControls();
    refreshKeyboard();
  });
  // The initial sync fills every widget from the model before the first signal arrives.
  refreshSubtitle();
  refreshControls();
  refreshKeyboard();
  applyWidths();
}

SendView::~SendView() = default;

QWidget* SendView::toolbarControls() const { return toolbar_; }

QWidget* SendView::buildControlBoxes() {
  controlGrid_ = new QWidget;
  controlGridLayout_ = new QGridLayout(controlGrid_);
  controlGridLayout_->setContentsMargins(0, 0, 0, 0);
  controlGridLayout_->setHorizontalSpacing(12);
  controlGridLayout_->setVerticalSpacing(12);

  channel_ = new Stepper(1, 16, 22);
  channel_->setAccessibleName(tr("Channel"));
  connect(channel_, &Stepper::stepped, this, [this](int channel) { model_.setSendChannel(channel); });

  auto* octave = new QWidget;
  auto* octaveLayout = new QHBoxLayout(octave);
  octaveLayout->setContentsMargins(0, 0, 0, 0);
  octaveLayout->setSpacing(8);
  octaveDown_ = octaveButton(QStringLiteral("minus"), tr("Octave down (Z)"), octave);
  octave_ = new QLabel(octave);
  octave_->setFont(monospacedFont(theme::TextStyle::body));
  octave_->setMinimumWidth(32);
  octave_->setAlignment(Qt::AlignCenter);
  octaveUp_ = octaveButton(QStringLiteral("plus"), tr("Octave up (X)"), octave);
  octaveLayout->addWidget(octaveDown_);
  octaveLayout->addWidget(octave_);
  octaveLayout->addWidget(octaveUp_);
  octaveLayout->addStretch(1);
  connect(octaveDown_, &QToolButton::clicked, this, [this] { octaveAction(-1); });
  connect(octaveUp_, &QToolButton::clicked, this, [this] { octaveAction(+1); });

  auto* velocity = new QWidget;
  auto* velocityLayout = new QHBoxLayout(velocity);
  velocityLayout->setContentsMargins(0, 0, 0, 0);
  velocityLayout->setSpacing(10);
  velocity_ = new QSlider(Qt::Horizontal, velocity);
  // The range is scaled by sliderSteps, so a position p stands for velocity p / sliderSteps, with
  // fractions that sliderWrite later rounds.
  velocity_->setRange(1 * sliderSteps, 127 * sliderSteps);
  velocity_->setMinimumWidth(110);
  velocity_->setAccessibleName(tr("Velocity"));
  velocity_->setFocusPolicy(Qt::TabFocus);
  velocityValue_ = new NumberLabel(QStringLiteral("127"), 30, velocity);
  velocityLayout->addWidget(velocity_, 1);
  velocityLayout->addWidget(velocityValue_);
  connect(velocity_, &QSlider::valueChanged, this,
          [this](int position) { setVelocity(static_cast<double>(position) / sliderSteps); });

  noteLength_ = new QComboBox;
  noteLength_->setAccessibleName(tr("Note length"));
  // Each item carries its length's raw value, which noteLengthFromRaw turns back into a
  // NoteLength.
  for (const NoteLength length : allNoteLengths) noteLength_->addItem(noteLengthLabel(length), rawValue(length));
  noteLength_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  noteLength_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  // QComboBox::activated fires only on a user's choice, so refreshControls' setCurrentIndex never
  // writes back to the model.
  connect(noteLength_, &QComboBox::activated, this, [this](int index) {
    if (const auto length = noteLengthFromRaw(noteLength_->itemData(index).toInt())) model_.setNoteLength(*length);
  });

  boxes_ = {new ControlBox(tr("Channel"), channel_, controlGrid_), new ControlBox(tr("Octave"), octave, controlGrid_),
            new ControlBox(tr("Velocity"), velocity, controlGrid_),
            new ControlBox(tr("Note length"), noteLength_, controlGrid_)};
  // The same 320 cap sets the grid's maximum width in arrangeControlBoxes.
  for (auto* box : boxes_) box->setMaximumWidth(320);
  arrangeControlBoxes();
  return controlGrid_;
}

QWidget* SendView::buildKeyboardSection() {
  auto* section = new QWidget;
  auto* layout = new QVBoxLayout(section);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(10);
  auto* header = new QHBoxLayout;
  header->addWidget(new SectionCaption(tr("Keyboard"), section));
  header->addSpacing(6);
  // Where the row runs short it wraps, between whole words.
  auto* hint = new WrappingLabel(tr("Play with A–K and W–U · Z and X change octave"), section);
  hint->setTextFormat(Qt::PlainText);
  hint->setFont(theme::font(theme::TextStyle::caption));
  hint->setToolTip(tr("A S D F G H J K are the white keys, W E T Y U the black keys. Z and X shift the octave."));
  hint->setObjectName(QStringLiteral("keyboardHint"));
  hint->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  hint_ = hint;
  // hint_ must be set before this call, which colours it.
  refreshHintColour();
  header->addWidget(hint, 1);
  header->addWidget(new KeyLegend(accentColor(), tr("Sent"), section));
  header->addSpacing(8);
  auto* incoming = new KeyLegend(theme::system(theme::SystemColor::green, palette()), tr("Incoming"), section);
  incoming->setToolTip(tr("Notes arriving on monitored inputs light up the keyboard too"));
  header->addWidget(incoming);
  header->addSpacing(6 + 8);
  latch_ = new SegmentedPicker({tr("Play"), tr("Latch")}, section);
  latch_->setAccessibleName(tr("Keyboard mode"));
  latch_->setToolTip(tr("Latch holds each note until you press it again"));
  // Index 0 is Play and index 1 is Latch.
  connect(latch_, &SegmentedPicker::activated, this, [this](int index) { model_.setLatch(index == 1); });
  header->addWidget(latch_);
  layout->addLayout(header);

  keyboard_ = new PianoKeyboard(section);
  keyboard_->setWhiteKeyCount(15);
  connect(keyboard_, &PianoKeyboard::pressed, this, &SendView::pressKey);
  connect(keyboard_, &PianoKeyboard::released, this, &SendView::releaseKey);
  layout->addWidget(keyboard_);
  return section;
}

void SendView::arrangeControlBoxes() {
  // Every box is removed and all four column stretches are reset, because the column count may
  // have shrunk and stale stretches would keep empty columns wide.
  for (auto* box : boxes_) controlGridLayout_->removeWidget(box);
  for (int column = 0; column < 4; ++column) controlGridLayout_->setColumnStretch(column, 0);
  for (std::size_t i = 0; i < boxes_.size(); ++i) {
    // Row is i / columns and column is i % columns. With 3 columns, the fourth box (Note length)
    // lands at row 1, column 0.
    controlGridLayout_->addWidget(boxes_[i], static_cast<int>(i) / controlColumns_,
                                  static_cast<int>(i) % controlColumns_, Qt::AlignTop);
  }
  for (int column = 0; column < controlColumns_; ++column) controlGridLayout_->setColumnStretch(column, 1);
  // For example, 2 columns cap the grid at 2 × 320 + 12 = 652.
  controlGrid_->setMaximumWidth(controlColumns_ * 320 + (controlColumns_ - 1) * 12);
}

void SendView::applyWidths() {
  // Stacking is judged on the scroll area's full width, while the column count uses the viewport's
  // width minus the paddings.
  const double scrollWidth = scroll_->width();
  const bool stack = shouldStackCards(scrollWidth);
  if (stack != stackCards_) {
    stackCards_ = stack;
    cardsRow_->setDirection(stack ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    // Stacked, neither card is top-aligned, so both take the full width. Side by side they align
    // to the top and keep their own heights.
    cardsRow_->setAlignment(pads_, stack ? Qt::Alignment() : Qt::AlignTop);
    cardsRow_->setAlignment(controlChange_, stack ? Qt::Alignment() : Qt::AlignTop);
    cardsRow_->setStretchFactor(pads_, stack ? 0 : 1);
  }
  // Stacked, the control-change card takes the whole width; side by side, 280 to 360.
  controlChange_->setMinimumWidth(stackCards_ ? 0 : 280);
  controlChange_->setMaximumWidth(stackCards_ ? QWIDGETSIZE_MAX : 360);
  // 48 is pagePadding on both sides.
  const double gridWidth = scroll_->viewport()->width() - 48;
  const int columns = controlColumnCount(gridWidth);
  if (columns != controlColumns_) {
    controlColumns_ = columns;
    arrangeControlBoxes();
  }
}

QSize SendView::minimumSizeHint() const {
  // The minimum width is the widest section or box plus both paddings and a vertical scroll bar.
  // The height covers only the top padding and one row of boxes.
  int content = std::max({keyboardSection_->minimumSizeHint().width(), pads_->minimumSizeHint().width(),
                          controlChange_->minimumSizeHint().width()});
  int boxHeight = 0;
  for (const ControlBox* box : boxes_) {
    content = std::max(content, box->minimumSizeHint().width());
    boxHeight = std::max(boxHeight, box->minimumSizeHint().height());
  }
  const int barWidth = scroll_->verticalScrollBar()->sizeHint().width();
  return {pagePadding + content + pagePadding + barWidth, pagePadding + boxHeight};
}

// Tries 1 to 4 columns and returns the narrowest page width at which the keyboard's bottom fits
// within height. Widths beyond room stop the search, except for 1 column, which is always tried.
// If none fits, the width tried with the fewest box rows is returned.
int SendView::widthToShowKeyboard(int height, int room) const {
  int boxHeight = 0;
  for (const ControlBox* box : boxes_) boxHeight = std::max(boxHeight, box->sizeHint().height());
  const int boxCount = static_cast<int>(boxes_.size());
  const int rowSpacing = controlGridLayout_->verticalSpacing();
  const int sectionSpacing = static_cast<QBoxLayout*>(scroll_->widget()->layout())->spacing();
  // The pads and the controller card below the keyboard make the page scroll.
  const int barWidth = scroll_->verticalScrollBar()->sizeHint().width();
  int fewest = 0;
  // Starting above any real row count makes the first width tried always recorded as a fallback.
  int fewestRows = boxCount + 1;
  for (int columns = 1; columns <= 4; ++columns) {
    const int width = controlGridWidth(columns) + 2 * pagePadding + barWidth;
    if (columns > 1 && width > room) break;
    // Rounds up: 4 boxes in 3 columns need 2 rows.
    const int rows = (boxCount + columns - 1) / columns;
    const int sectionWidth = width - 2 * pagePadding - barWidth;
    // heightForWidth is used when the section supports it, since the wrapping hint makes its
    // height depend on width.
    const int section = keyboardSection_->hasHeightForWidth() ? keyboardSection_->heightForWidth(sectionWidth)
                                                              : keyboardSection_->sizeHint().height();
    // The keyboard's bottom: top padding, the box rows with the gaps between them, the section
    // spacing and the section itself; the bottom padding is not counted.
    const int keyboardBottom = pagePadding + rows * boxHeight + (rows - 1) * rowSpacing + sectionSpacing + section;
    if (keyboardBottom <= height) return width;
    if (rows < fewestRows) {
      fewestRows = rows;
      fewest = width;
    }
  }
  return fewest;
}

bool SendView::eventFilter(QObject* watched, QEvent* event) {
  // The event passes on unconsumed, so the viewport still handles its resize.
  if (watched == scroll_->viewport() && event->type() == QEvent::Resize) applyWidths();
  return QWidget::eventFilter(watched, event);
}

void SendView::refreshSubtitle() {
  const bool listed = listedDestination(model_.outputs(), model_.sendDestinationID()) != nullptr;
  const QString subtitle = subtitleText(listed, model_.sendChannel(), model_.velocity());
  // subtitleChanged is emitted only when the text actually changes.
  if (subtitle == subtitle_) return;
  subtitle_ = subtitle;
  emit subtitleChanged(subtitle_);
}

void SendView::refreshControls() {
  channel_->setValue(model_.sendChannel());
  const MiddleC middleC = model_.preferences().middleC();
  octave_->setText(QString::fromStdString(noteName(model_.keyboardBaseNote(), middleC)));
  // The slider keeps its own fraction while the rounded value is the model's.
  if (sliderWrite(static_cast<double>(velocity_->value()) / sliderSteps, model_.velocity())) {
    const QSignalBlocker blocker(velocity_);
    velocity_->setValue(model_.velocity() * sliderSteps);
  }
  velocityValue_->setText(QString::number(model_.velocity()));
  const int index = noteLength_->findData(rawValue(model_.noteLength()));
  if (index != noteLength_->currentIndex()) noteLength_->setCurrentIndex(index);
  latch_->setCurrentIndex(model_.latch() ? 1 : 0);
}

void SendView::refreshKeyboard() {
  keyboard_->setBaseNote(model_.keyboardBaseNote());
  keyboard_->setMiddleC(model_.preferences().middleC());
  // The model's held velocities serve as the sent lights.
  keyboard_->setSent(model_.heldVelocities());
  keyboard_->setIncoming(model_.incomingNotes());
}

// Tertiary in the palette shown now: dark on light, light on dark.
void SendView::refreshHintColour() {
  theme::setTextColour(hint_, theme::semantic(theme::Semantic::tertiary, palette()));
}

void SendView::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // The colour is refreshed only once hint_ exists.
  if (event->type() == QEvent::PaletteChange && hint_) refreshHintColour();
}

void SendView::setVelocity(double value) {
  // The model is written only when the rounded value differs from its velocity.
  if (const auto write = sliderWrite(value, model_.velocity())) model_.setVelocity(*write);
}

void SendView::octaveAction(int step) { model_.shiftOctave(step); }

void SendView::pressKey(int note) { model_.playNotes({note}); }

// Whether anything ends depends on latch and note length, as releaseNotes decides.
void SendView::releaseKey(int note) { releaseNotes(model_, {note}); }

void SendView::editPads() {
  // While editor_ holds an editor, a second request does nothing.
  if (editor_) return;
  auto* editor = new PadEditor(model_, window());
  // The editor deletes itself when closed.
  editor->setAttribute(Qt::WA_DeleteOnClose);
  editor_ = editor;
  editor->open();
}

void SendView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Each showing of the Send screen starts with no keys held down.
  if (!event->spontaneous()) player_->reset();
  capture_->start();
  // The widths are applied again with the sizes the page has at the moment it is shown.
  applyWidths();
}

void SendView::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  capture_->stop();
}

}  // namespace korvane::send
