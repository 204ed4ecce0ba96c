/*
 * Builds the small always-on-top monitor window and two widgets of its own: a dot that shows
 * paused or listening, and a rate label that slides each new number into place. MiniMonitor lays
 * out a fixed-width column: a status line, the latest-message card, the inputs list, and
 * recentLimit "Recent" rows that are made once, hidden, then filled or hidden again by
 * refreshRecentRows. Model signals go through scheduleRefresh, which merges them into one queued
 * refresh per event-loop pass. Log, middle-C and palette changes also set recentDirty_, so that
 * refresh rebuilds the rows from RecentEntries. configureMiniMonitorWindow sets the stay-on-top
 * flag and, on X11, the desktop hints, both at construction and at every showing.
 */
#include "menubar/MiniMonitor.h"

#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#if defined(KORVANE_HAVE_XCB) && QT_CONFIG(xcb)
#include <xcb/xcb.h>
#endif

#include "components/Colors.h"
#include "components/PortLabel.h"
#include "components/SectionCaption.h"
#include "components/Theme.h"
#include "engine/MessageDecoder.h"
#include "menubar/InputList.h"
#include "menubar/LatestMessageCard.h"
#include "menubar/ToneLabel.h"
#include "model/AppModel.h"

namespace korvane::menubar {

namespace {

// The kind label in every recent row has this fixed width, so the detail columns line up from row
// to row.
constexpr int kindColumnWidth = 84;

#if defined(KORVANE_HAVE_XCB) && QT_CONFIG(xcb)
// Asks for the atom by name and creates it if it is absent, since only_if_exists is 0. Yields
// XCB_ATOM_NONE when no reply comes back; the reply is malloc'd by xcb and freed here.
xcb_atom_t internAtom(xcb_connection_t* connection, const char* name) {
  const auto cookie = xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name);
  xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, nullptr);
  const xcb_atom_t atom = reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
  std::free(reply);
  return atom;
}

// On X11: the window joins every desktop (_NET_WM_DESKTOP all, _NET_WM_STATE_STICKY).
// Set before the window is mapped; Qt keeps the state atoms it finds when it maps.
void joinAllDesktops(QWidget* window) {
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  if (!x11 || !x11->connection()) return;
  xcb_connection_t* connection = x11->connection();
  const auto id = static_cast<xcb_window_t>(window->winId());
  const xcb_atom_t state = internAtom(connection, "_NET_WM_STATE");
  const xcb_atom_t sticky = internAtom(connection, "_NET_WM_STATE_STICKY");
  const xcb_atom_t desktop = internAtom(connection, "_NET_WM_DESKTOP");
  // If any of the three atoms can't be had, the window's properties are left untouched.
  if (state == XCB_ATOM_NONE || sticky == XCB_ATOM_NONE || desktop == XCB_ATOM_NONE) return;
  // Reads up to 64 32-bit items of the current _NET_WM_STATE, so the replace below keeps the
  // states already set.
  const auto cookie = xcb_get_property(connection, 0, id, state, XCB_ATOM_ATOM, 0, 64);
  xcb_get_property_reply_t* reply = xcb_get_property_reply(connection, cookie, nullptr);
  std::vector<xcb_atom_t> atoms;
  // Only a 32-bit ATOM-typed value is read; a missing property or a null reply leaves the list
  // empty, so sticky is then written alone.
  if (reply && reply->format == 32 && reply->type == XCB_ATOM_ATOM) {
    const auto* values = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply));
    // The value length is in bytes, so a length of 8 gives two atoms.
    atoms.assign(values, values + xcb_get_property_value_length(reply) / 4);
  }
  std::free(reply);
  // Sticky is added only when absent, so repeated calls never duplicate it.
  if (std::find(atoms.begin(), atoms.end(), sticky) == atoms.end()) atoms.push_back(sticky);
  xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, state, XCB_ATOM_ATOM, 32,
                      static_cast<std::uint32_t>(atoms.size()), atoms.data());
  const std::uint32_t allDesktops = 0xFFFFFFFF;
  xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, desktop, XCB_ATOM_CARDINAL, 32, 1, &allDesktops);
  // None of these requests waits for a reply, so the flush sends them now.
  xcb_flush(connection);
}
#endif

}  // namespace

StatusDot::StatusDot(QWidget* parent) : QWidget(parent) { setFixedSize(7, 7); }

void StatusDot::setPaused(bool paused) {
  // An unchanged state is ignored and causes no repaint.
  if (paused_ == paused) return;
  paused_ = paused;
  update();
}

void StatusDot::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  // The colour comes from the palette, so it follows a light/dark change.
  painter.setBrush(theme::system(paused_ ? theme::SystemColor::orange : theme::SystemColor::green, palette()));
  painter.drawEllipse(QRectF(rect()));
}

// Starts showing rate 0, which matches rate_'s initial value.
RateLabel::RateLabel(QWidget* parent)
    : ToneLabel(rateText(0), theme::TextStyle::caption, theme::Semantic::secondary, parent) {
  setFont(monospacedFont(theme::TextStyle::caption));
  setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  // Room above and below for the slide, so the number never leaves the label.
  setContentsMargins(0, travel(), 0, travel());
  roll_.setStartValue(0.0);
  roll_.setEndValue(1.0);
  roll_.setDuration(200);
  roll_.setEasingCurve(QEasingCurve::OutCubic);
  // Each animation step only repaints; paintEvent reads the current value itself.
  connect(&roll_, &QVariantAnimation::valueChanged, this, [this] { update(); });
}

void RateLabel::setRate(int messagesPerSecond) {
  if (messagesPerSecond == rate_) return;
  // Compared with the old rate before it is overwritten: going from 3 to 5 sets rising_, going
  // from 5 to 3 clears it.
  rising_ = messagesPerSecond > rate_;
  rate_ = messagesPerSecond;
  setText(rateText(messagesPerSecond));
  roll_.stop();  // every change starts its roll afresh
  roll_.start();
}

void RateLabel::paintEvent(QPaintEvent*) {
  // One number at a time, whole and in its full colour: the new one slides the last few
  // pixels into place (from below when the rate rose), never faded over the old one,
  // which at a steady stream of changes would leave two numbers blurred into each other.
  QPainter painter(this);
  painter.setFont(font());
  painter.setPen(palette().color(QPalette::WindowText));
  // While idle (after a roll, or before any), progress is 1, so the offset is 0 and the text sits
  // at rest.
  const double progress = isRolling() ? roll_.currentValue().toDouble() : 1.0;
  // With a font height of 16, travel is 4; at progress 0.5 the offset is lround(2.0) = 2, so a
  // rising number is drawn 2 px below its place and moves up to 0.
  const int offset = static_cast<int>(std::lround(travel() * (1.0 - progress)));
  painter.drawText(contentsRect().translated(0, rising_ ? offset : -offset), alignment(), text());
}

// A floor of 1 keeps a visible slide even at tiny fonts; a font height of 20 gives 5.
int RateLabel::travel() const { return std::max(1, fontMetrics().height() / 4); }

void RateLabel::changeEvent(QEvent* event) {
  ToneLabel::changeEvent(event);
  // The margins are recomputed for the new font, so the free room always equals the new travel.
  if (event->type() == QEvent::FontChange) setContentsMargins(0, travel(), 0, travel());
}

void configureMiniMonitorWindow(QWidget* window) {
  constexpr Qt::WindowFlags wanted = Qt::Window | Qt::WindowStaysOnTopHint;
  // Changing the flags of a shown window hides it, so only a change is applied.
  if ((window->windowFlags() & wanted) != wanted) window->setWindowFlags(window->windowFlags() | wanted);
#if defined(KORVANE_HAVE_XCB) && QT_CONFIG(xcb)
  // Checks the running platform as well, so the xcb calls run only in an X11 session even when
  // built with xcb.
  if (QGuiApplication::platformName() == QLatin1String("xcb")) joinAllDesktops(window);
#endif
}

// middleC_ is read once here and then kept current by the preferences hook below.
MiniMonitor::MiniMonitor(AppModel& model, QWidget* parent)
    : QWidget(parent),
      model_(model),
      middleC_(model.preferences().middleC()),
      dot_(new StatusDot(this)),
      status_(new ToneLabel(QString(), theme::TextStyle::caption, theme::Semantic::secondary, this)),
      rate_(new RateLabel(this)),
      card_(new LatestMessageCard(this)),
      inputs_(new InputList(model, {QString(), 5, 8, theme::TextStyle::callout}, this)),
      nothingYet_(new ToneLabel(nothingYetText(), theme::TextStyle::caption, theme::Semantic::secondary, this)) {
  setObjectName(QStringLiteral("mini-monitor"));
  setWindowTitle(tr("Mini Monitor"));
  // Only the width is fixed; fitHeightToContent sets the height.
  setFixedWidth(miniMonitorWidth);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(14, 14, 14, 14);
  layout->setSpacing(12);

  auto* statusLine = new QHBoxLayout;
  statusLine->setSpacing(6);
  statusLine->addWidget(dot_, 0, Qt::AlignVCenter);
  statusLine->addWidget(status_, 0, Qt::AlignVCenter);
  statusLine->addStretch(1);
  statusLine->addWidget(rate_, 0, Qt::AlignVCenter);
  layout->addLayout(statusLine);
  layout->addWidget(card_);
  layout->addWidget(inputs_);
  layout->addWidget(new Divider(this));

  auto* recent = new QVBoxLayout;
  recent->setSpacing(4);
  recent->addWidget(new SectionCaption(tr("Recent"), this));
  recent->addWidget(nothingYet_);
  // Every recent row is made here; refreshRecentRows only fills, shows or hides them, and row i
  // displays entries[i].
  for (std::size_t i = 0; i < recentLimit; ++i) {
    auto* row = new QWidget(this);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    auto* kind = new ToneLabel(QString(), theme::TextStyle::caption2, theme::Semantic::primary, row);
    kind->setFont(theme::font(theme::TextStyle::caption2, QFont::DemiBold));
    kind->setFixedWidth(kindColumnWidth);
    auto* detail = new ElidedLabel(row);
    detail->setFont(monospacedFont(theme::TextStyle::caption));
    auto* value = new ToneLabel(QString(), theme::TextStyle::caption, theme::Semantic::secondary, row);
    value->setFont(monospacedFont(theme::TextStyle::caption));
    line->addWidget(kind, 0, Qt::AlignVCenter);
    line->addWidget(detail, 1, Qt::AlignVCenter);
    line->addWidget(value, 0, Qt::AlignVCenter);
    row->hide();
    recent->addWidget(row);
    recentRows_.push_back({row, kind, detail, value});
  }
  layout->addLayout(recent);

  // The hints are set before the first showing; showEvent repeats them before each mapping.
  configureMiniMonitorWindow(this);

  // These three only schedule a refresh and leave recentDirty_ alone, so the recent rows are not
  // walked for them.
  for (auto signal : {&AppModel::monitorPausedChanged, &AppModel::messagesPerSecondChanged,
                      &AppModel::lastEntryChanged})
    connect(&model_, signal, this, &MiniMonitor::scheduleRefresh);
  // A log change marks the recent list dirty, so the next refresh walks the newly appended
  // entries.
  connect(&model_, &AppModel::logChanged, this, [this] {
    recentDirty_ = true;
    scheduleRefresh();
  });
  // Only the middle-C key matters here: the detail text depends on it, so the rows are rebuilt and
  // refreshed at once rather than queued.
  connect(&model_.preferences(), &Preferences::changed, this, [this](const QString& key) {
    if (key != Preferences::middleCKey) return;
    middleC_ = model_.preferences().middleC();
    recentDirty_ = true;
    refresh();
  });
  // recentDirty_ starts true, so this first refresh fills the rows before the height is fitted to
  // them.
  refresh();
  fitHeightToContent(this);
}

bool MiniMonitor::event(QEvent* event) {
  // The height follows the content (rows come and go); the width stays.
  if (event->type() == QEvent::LayoutRequest) fitHeightToContent(this);
  return QWidget::event(event);
}

void MiniMonitor::scheduleRefresh() {
  // Several signals in one pass start only one timer. refresh clears the flag first, so signals
  // that come after it schedule again.
  if (refreshPending_) return;
  refreshPending_ = true;
  // A zero-delay single shot runs once control returns to the event loop.
  QTimer::singleShot(0, this, &MiniMonitor::refresh);
}

void MiniMonitor::refresh() {
  refreshPending_ = false;
  const bool paused = model_.monitorPaused();
  dot_->setPaused(paused);
  status_->setText(statusText(paused));
  rate_->setRate(model_.messagesPerSecond());
  card_->setMiddleC(middleC_);
  card_->setEntry(model_.lastEntry());
  if (recentDirty_) {
    recentDirty_ = false;
    // RecentEntries walks only the entries added since its last call.
    recent_.refresh(model_.log());
    refreshRecentRows();
  }
}

void MiniMonitor::refreshRecentRows() {
  const auto& entries = recent_.entries();
  nothingYet_->setVisible(entries.empty());
  for (std::size_t i = 0; i < recentRows_.size(); ++i) {
    const RecentRow& row = recentRows_[i];
    // Rows past the end of the list are hidden: with 2 entries, rows 0 and 1 show and rows 2 to 5
    // hide.
    if (i >= entries.size()) {
      row.row->hide();
      continue;
    }
    const LogEntry& entry = entries[i];
    row.kind->setText(kindText(entry.kind));
    // The colour is taken from the current palette, which is why a palette change marks the rows
    // dirty.
    row.kind->setColour(kindColor(entry.kind, palette()));
    const QString detail = QString::fromStdString(detailText(entry, middleC_));
    // The full text is reset only when it differs.
    if (row.detail->fullText() != detail) row.detail->setFullText(detail);
    row.value->setValueText(recentValueText(entry));
    row.row->show();
  }
}

std::vector<MiniMonitor::RecentRow> MiniMonitor::visibleRecentRows() const {
  std::vector<RecentRow> shown;
  // Uses isHidden rather than isVisible, so the result holds even while the window itself is
  // hidden.
  for (const RecentRow& row : recentRows_)
    if (!row.row->isHidden()) shown.push_back(row);
  return shown;
}

void MiniMonitor::mousePressEvent(QMouseEvent* event) {
  // Buttons other than the left one, and a monitor embedded in another widget, go to the base
  // handler.
  if (event->button() != Qt::LeftButton || !isWindow()) return QWidget::mousePressEvent(event);
  // The window system moves the window where it can (X11, Wayland); elsewhere by hand.
  if (QWindow* handle = windowHandle(); handle && handle->startSystemMove()) return;
  // The pointer's offset from the frame corner is held during the drag: a pointer at (500,300)
  // over a frame at (450,280) gives (50,20), and each move places the frame at pointer − (50,20).
  dragOffset_ = event->globalPosition().toPoint() - frameGeometry().topLeft();
}

void MiniMonitor::mouseMoveEvent(QMouseEvent* event) {
  if (dragOffset_ && (event->buttons() & Qt::LeftButton)) move(event->globalPosition().toPoint() - *dragOffset_);
  else QWidget::mouseMoveEvent(event);
}

void MiniMonitor::mouseReleaseEvent(QMouseEvent* event) {
  // Any release ends a manual drag.
  dragOffset_.reset();
  QWidget::mouseReleaseEvent(event);
}

void MiniMonitor::showEvent(QShowEvent* event) {
  // Again at every showing: X11 reads the desktop hints when the window is mapped,
  // which happens right after this event.
  configureMiniMonitorWindow(this);
  QWidget::showEvent(event);
}

void MiniMonitor::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // The kind colours depend on the palette, so the rows are rebuilt at once.
  if (event->type() == QEvent::PaletteChange) {
    recentDirty_ = true;
    refresh();
  }
}

}  // namespace korvane::menubar
