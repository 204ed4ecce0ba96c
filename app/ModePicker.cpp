/*
 * Builds the mode picker. Free helpers give each AppMode its title, symbol name and Ctrl+digit
 * shortcut. ModeSegment paints one checkable capsule, and SegmentedControl lines up one segment
 * per mode in an exclusive button group, keeps the Tab stop on the selected segment and turns
 * arrow keys into clicks. ModePicker wraps the control in a GlassGroup between two fixed spacers.
 * A click emits activated, which sets the model's mode, and the model's modeChanged sets the
 * control back. The spacer widths follow ModePickerCentering's shift and compact state.
 */
#include "app/ModePicker.h"

#include "app/ModePickerCentering.h"
#include "components/ChoiceOption.h"
#include "components/Colors.h"
#include "components/FocusRing.h"
#include "components/Icons.h"
#include "components/Styles.h"
#include "components/Theme.h"
#include "model/AppModel.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QKeySequence>
#include <QPainter>
#include <QSpacerItem>

#include <algorithm>

namespace korvane {

namespace {
constexpr int segmentHeight = 28;  // the large control size
// Side of the square symbol pixmap; sizeHint and paintEvent both follow it with a 6-point gap
// before the title.
constexpr int glyphSize = 15;
}  // namespace

ModeLabel modeLabel(AppMode mode) {
  switch (mode) {
    case AppMode::monitor: return {ModePicker::tr("Monitor"), QStringLiteral("waveform.path.ecg")};
    case AppMode::send: return {ModePicker::tr("Send"), QStringLiteral("pianokeys")};
    case AppMode::routing: return {ModePicker::tr("Routing"), QStringLiteral("arrow.triangle.branch")};
  }
  return {};
}

QKeySequence modeShortcut(AppMode mode) {
  // Adds the mode's integer value to Key_1, so value 0 gives Ctrl+1 and value 2 gives Ctrl+3.
  return QKeySequence(Qt::CTRL | static_cast<Qt::Key>(Qt::Key_1 + static_cast<int>(mode)));
}

QString modePickerHelpText() {
  // NativeText spells the sequence the way the platform shows shortcuts.
  auto shortcut = [](AppMode mode) { return modeShortcut(mode).toString(QKeySequence::NativeText); };
  return ModePicker::tr("Switch between Monitor (%1), Send (%2) and Routing (%3)")
      .arg(shortcut(AppMode::monitor), shortcut(AppMode::send), shortcut(AppMode::routing));
}

ModeSegment::ModeSegment(AppMode mode, QWidget* parent) : Hoverable(parent), mode_(mode) {
  // First: with a screen reader running, each change below already asks for the interface.
  exposeAsChoiceOption(this);
  // Checkable, so the exclusive QButtonGroup in SegmentedControl keeps one segment checked at a
  // time.
  setCheckable(true);
  setText(modeLabel(mode).title);
  setAccessibleName(modeLabel(mode).title);
  setFont(theme::font(theme::TextStyle::body));
  // A click gives it the focus; Tab reaches only the selected segment (SegmentedControl).
  setFocusPolicy(Qt::ClickFocus);
}

// Padding, glyph, gap, title, padding: a DemiBold title 50 points wide gives 14 + 15 + 6 + 50 + 14
// = 99 by 28.
QSize ModeSegment::sizeHint() const {
  // Wide enough for the selected (semibold) title, so selecting doesn't move anything.
  QFont selectedFont = font();
  selectedFont.setWeight(QFont::DemiBold);
  const int textWidth = QFontMetrics(selectedFont).horizontalAdvance(text());
  return {14 + glyphSize + 6 + textWidth + 14, segmentHeight};
}

// Paints in three layers: a capsule (a raised fill when checked, a primary tint of 0.14 when
// pressed or 0.07 when hovered), then glyph and title centred as one block, then the focus ring
// when showsFocusRing allows it.
void ModeSegment::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const bool dark = theme::isDark(palette());
  // The half-pixel inset puts the 1-pixel antialiased border of the checked capsule on whole
  // pixels inside the widget.
  const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  // Half the height turns both ends into full semicircles.
  const double radius = box.height() / 2;
  const QColor selectedFill = dark ? QColor(255, 255, 255, 46) : QColor(255, 255, 255, 235);
  if (isChecked()) {
    painter.setPen(QPen(QColor(0, 0, 0, dark ? 60 : 20), 1));
    painter.setBrush(selectedFill);
    painter.drawRoundedRect(box, radius, radius);
  } else if (isDown() || isHovering()) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(theme::withOpacity(theme::semantic(theme::Semantic::primary, palette()), isDown() ? 0.14 : 0.07));
    painter.drawRoundedRect(box, radius, radius);
  }
  // The accent marks the selection in light; on the dark capsule it lacks contrast.
  const QColor ink = isChecked() && !dark ? accentColor() : theme::semantic(theme::Semantic::primary, palette());
  QFont labelFont = font();
  if (isChecked()) labelFont.setWeight(QFont::DemiBold);
  // Measured at the weight actually drawn, so an unchecked title is narrower than sizeHint's
  // DemiBold width, and the centring below absorbs the difference.
  const int textWidth = QFontMetrics(labelFont).horizontalAdvance(text());
  const double contentWidth = glyphSize + 6 + textWidth;
  // For example, width 99 and content 15 + 6 + 45 = 66 put the glyph at x = 16.5.
  double x = (width() - contentWidth) / 2.0;
  painter.drawPixmap(QPointF(x, (height() - glyphSize) / 2.0),
                     symbolPixmap(modeLabel(mode_).symbol, ink, glyphSize, devicePixelRatioF()));
  x += glyphSize + 6;
  painter.setFont(labelFont);
  painter.setPen(ink);
  // The text rect leaves 4 points of slack past the measured advance.
  painter.drawText(QRectF(x, 0, textWidth + 4, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
  if (showsFocusRing(this)) {
    // The selected pill is the ring's face; the ring reads on it and on the ground alike.
    if (isChecked()) {
      paintFocusRing(painter, QRectF(rect()), height() / 2.0, selectedFill, groundOf(this));
    } else {
      paintFocusRing(painter, QRectF(rect()), height() / 2.0, groundOf(this));
    }
  }
}

// One segment per entry of allAppModes, in that order, with the mode's integer value as its group
// id. segment() and the arrow keys index segments_ by that same value, so the order of allAppModes
// must match the enum values.
SegmentedControl::SegmentedControl(QWidget* parent) : QWidget(parent) {
  setAccessibleName(tr("Mode"));
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(2);
  group_.setExclusive(true);
  for (AppMode mode : allAppModes) {
    auto* segment = new ModeSegment(mode, this);
    segments_.push_back(segment);
    group_.addButton(segment, static_cast<int>(mode));
    layout->addWidget(segment);
    // The control sees each segment's key presses first, so eventFilter can take the arrows before
    // the button does.
    segment->installEventFilter(this);
  }
  // Connected before the first setChecked, so the initial selection already runs followSelection
  // and gives the first segment the Tab stop.
  connect(&group_, &QButtonGroup::idToggled, this, [this](int id, bool checked) {
    if (checked) followSelection(segment(static_cast<AppMode>(id)));
  });
  segments_.front()->setChecked(true);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  // idClicked fires on clicks, including click() from the arrow keys, but not on setChecked, so
  // setSelected from the model never echoes back as activated.
  connect(&group_, &QButtonGroup::idClicked, this, [this](int id) {
    const auto mode = static_cast<AppMode>(id);
    emit activated(mode);
  });
}

void SegmentedControl::followSelection(ModeSegment* selected) {
  // One stop for Tab, as a radio group: the selected segment. The focus moves with the
  // selection, so the ring never stands on a segment that Space would switch to.
  QWidget* focused = window()->focusWidget();
  // Focus counts as inside the control only when it is on a segment; focus elsewhere in the window
  // stays where it is.
  const bool hadFocus = std::find(segments_.begin(), segments_.end(), focused) != segments_.end();
  for (ModeSegment* segment : segments_) segment->setFocusPolicy(segment == selected ? Qt::StrongFocus : Qt::ClickFocus);
  if (hadFocus && focused != selected) selected->setFocus(Qt::OtherFocusReason);
}

bool SegmentedControl::eventFilter(QObject* watched, QEvent* event) {
  // The arrow keys choose the next or previous mode, round from the last to the first.
  if (event->type() != QEvent::KeyPress) return QWidget::eventFilter(watched, event);
  const auto* key = static_cast<QKeyEvent*>(event);
  // Any modifier but the keypad flag passes the key on, so combinations such as Ctrl+arrow reach
  // other handlers.
  if (key->modifiers() & ~Qt::KeypadModifier) return QWidget::eventFilter(watched, event);
  // In a right-to-left layout the segments run from right to left, so Left steps forward.
  const bool reversed = layoutDirection() == Qt::RightToLeft;
  int step = 0;
  switch (key->key()) {
    case Qt::Key_Up: step = -1; break;
    case Qt::Key_Down: step = 1; break;
    case Qt::Key_Left: step = reversed ? 1 : -1; break;
    case Qt::Key_Right: step = reversed ? -1 : 1; break;
    default: return QWidget::eventFilter(watched, event);
  }
  const auto count = static_cast<int>(segments_.size());
  const int current = static_cast<int>(static_cast<ModeSegment*>(watched)->mode());
  // Adding count before the modulo keeps the index non-negative: from 0 with step -1 and three
  // segments, (0 - 1 + 3) % 3 = 2, the last segment.
  ModeSegment* next = segments_[static_cast<std::size_t>((current + step + count) % count)];
  // Focus moves first, so the followSelection run that the click triggers finds it already on the
  // new segment and leaves it there.
  next->setFocus(step > 0 ? Qt::TabFocusReason : Qt::BacktabFocusReason);
  // click() checks the segment and emits idClicked, so an arrow key takes the same path as a mouse
  // click, through to activated.
  next->click();
  // Consumes the key, so the button never handles the arrow itself.
  return true;
}

// Only checks the segment, so no activated is emitted; idToggled still moves the Tab stop.
void SegmentedControl::setSelected(AppMode mode) {
  selected_ = mode;
  segment(mode)->setChecked(true);
}

ModeSegment* SegmentedControl::segment(AppMode mode) const { return segments_[static_cast<std::size_t>(mode)]; }

// The control starts without a parent and gets one when the GlassGroup's layout takes it. Both
// spacers start at width 0 and are sized by applySpacers at the end.
ModePicker::ModePicker(AppModel& model, ModePickerCentering& centering, QWidget* parent)
    : QWidget(parent), model_(model), centering_(centering), control_(new SegmentedControl),
      layout_(new QHBoxLayout(this)), leading_(new QSpacerItem(0, 1, QSizePolicy::Fixed, QSizePolicy::Fixed)),
      trailing_(new QSpacerItem(0, 1, QSizePolicy::Fixed, QSizePolicy::Fixed)) {
  auto* glassGroup = new GlassGroup;
  glassGroup->contentLayout()->addWidget(control_);
  glass_ = glassGroup;
  layout_->setContentsMargins(0, 0, 0, 0);
  layout_->setSpacing(0);
  layout_->addItem(leading_);
  layout_->addWidget(glassGroup, 0, Qt::AlignVCenter);
  layout_->addItem(trailing_);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  glassGroup->setToolTip(modePickerHelpText());

  control_->setSelected(model_.mode());
  // Both directions are linked. A click writes the model, and each modeChanged, including the one
  // caused by that write, calls setSelected, which emits no activated, so the two never loop.
  connect(control_, &SegmentedControl::activated, this, [this](AppMode mode) { model_.setMode(mode); });
  connect(&model_, &AppModel::modeChanged, this, [this] { control_->setSelected(model_.mode()); });
  // Both the shift and the compact flag feed the spacer widths, so either change reruns
  // applySpacers.
  connect(&centering_, &ModePickerCentering::shiftChanged, this, &ModePicker::applySpacers);
  connect(&centering_, &ModePickerCentering::compactChanged, this, &ModePicker::applySpacers);
  applySpacers();
}

// These read the laid-out geometry, so they reflect the last layout pass rather than the size just
// requested.
double ModePicker::leadingSpacerWidth() const { return leading_->geometry().width(); }
double ModePicker::trailingSpacerWidth() const { return trailing_->geometry().width(); }

void ModePicker::applySpacers() {
  // For example, shift -30 in regular width gives leading 70 and trailing 130, which puts the
  // control 30 points left of where equal spacers of 100 would.
  const auto [leading, trailing] = centering::spacers(centering_.shift(), centering_.isCompact());
  leading_->changeSize(qRound(leading), 1, QSizePolicy::Fixed, QSizePolicy::Fixed);
  trailing_->changeSize(qRound(trailing), 1, QSizePolicy::Fixed, QSizePolicy::Fixed);
  // changeSize doesn't tell the layout, so it is invalidated here and the new size hint is passed
  // up to the parent layout.
  layout_->invalidate();
  updateGeometry();
}

}  // namespace korvane
