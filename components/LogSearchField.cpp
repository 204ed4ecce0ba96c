/*
 * Builds the filter capsule from a glass label, a frameless line edit and a clear button laid out
 * left to right, and paints the capsule and its focus ring itself. The edit's textChanged is
 * passed on as this widget's own signal and also shows or hides the clear button. The edit's focus
 * changes reach focusChanged through the event filter installed on it. Icons are redrawn in the
 * palette's secondary colour at construction and on each palette change, so they follow the theme.
 */
#include "components/LogSearchField.h"

#include "components/Colors.h"
#include "components/FocusRing.h"
#include "components/Icons.h"
#include "components/Theme.h"

#include <QEvent>

#include <algorithm>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>

namespace korvane {

LogSearchField::LogSearchField(QWidget* parent)
    : QWidget(parent), edit_(new QLineEdit(this)), clear_(new QToolButton(this)), glass_(new QLabel(this)) {
  setFont(theme::font(theme::TextStyle::callout));
  // The height fits the font with 4 px above and below and is never below 26; changeEvent repeats
  // this on each font change.
  setFixedHeight(std::max(26, fontMetrics().height() + 8));
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(10, 0, 10, 0);
  layout->setSpacing(6);
  layout->addWidget(glass_);
  layout->addWidget(edit_, 1);
  layout->addWidget(clear_);

  edit_->setFrame(false);
  edit_->setAccessibleName(tr("Filter"));
  edit_->setPlaceholderText(tr("Filter by port, note, type"));
  edit_->setAttribute(Qt::WA_MacShowFocusRect, false);
  QPalette editPalette = edit_->palette();
  // A transparent base lets the capsule drawn in paintEvent show through the edit.
  editPalette.setColor(QPalette::Base, Qt::transparent);
  edit_->setPalette(editPalette);
  // Sends the edit's Escape key and focus events to eventFilter.
  edit_->installEventFilter(this);

  clear_->setAutoRaise(true);
  clear_->setAccessibleName(tr("Clear filter"));
  // With no focus policy the button is never a Tab stop.
  clear_->setFocusPolicy(Qt::NoFocus);
  clear_->setCursor(Qt::ArrowCursor);
  clear_->setStyleSheet(QStringLiteral("QToolButton { border: none; padding: 0; background: transparent; }"));
  // Hidden until there is text; the textChanged connection below toggles it.
  clear_->setVisible(false);

  setToolTip(helpText(QKeySequence(Qt::CTRL | Qt::Key_F)));
  refreshIcons();

  connect(edit_, &QLineEdit::textChanged, this, [this](const QString& text) {
    clear_->setVisible(!text.isEmpty());
    emit textChanged(text);
  });
  // The clear button empties the text and leaves the focus as it is.
  connect(clear_, &QToolButton::clicked, this, [this] { edit_->clear(); });
}

QString LogSearchField::helpText(const QKeySequence& findShortcut) {
  return tr("Filter the log (%1). Press Esc to clear.").arg(findShortcut.toString(QKeySequence::NativeText));
}

QString LogSearchField::text() const { return edit_->text(); }
void LogSearchField::setText(const QString& text) {
  // Only a different text is set, so passing back the current text does nothing.
  if (text != edit_->text()) edit_->setText(text);
}

bool LogSearchField::isFocused() const { return edit_->hasFocus(); }
void LogSearchField::setFocused(bool focused) {
  if (focused) edit_->setFocus(Qt::ShortcutFocusReason);
  else if (edit_->hasFocus()) edit_->clearFocus();
}

bool LogSearchField::eventFilter(QObject* watched, QEvent* event) {
  if (watched == edit_) {
    // Escape empties the text, which emits textChanged with an empty string, and drops the focus;
    // returning true keeps the edit from also handling the key.
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
      edit_->clear();
      edit_->clearFocus();
      return true;
    }
    if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) {
      // The repaint makes the ring appear or vanish with the focus.
      update();
      emit focusChanged(event->type() == QEvent::FocusIn);
    }
  }
  return QWidget::eventFilter(watched, event);
}

void LogSearchField::changeEvent(QEvent* event) {
  if (event->type() == QEvent::FontChange) setFixedHeight(std::max(26, fontMetrics().height() + 8));
  if (event->type() == QEvent::PaletteChange) refreshIcons();
  QWidget::changeEvent(event);
}

void LogSearchField::refreshIcons() {
  const QColor secondary = theme::semantic(theme::Semantic::secondary, palette());
  glass_->setPixmap(symbolPixmap(QStringLiteral("magnifyingglass"), secondary, 12, devicePixelRatioF()));
  clear_->setIcon(symbolIcon(QStringLiteral("xmark.circle.fill"), secondary, 13));
  clear_->setIconSize(QSize(13, 13));
  update();
}

void LogSearchField::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // The half-pixel inset centres the 1 px border on pixel lines; a radius of half the height makes
  // the ends fully round.
  const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  const double radius = box.height() / 2;
  painter.setBrush(theme::secondaryBackground(palette()));
  painter.setPen(QPen(theme::withOpacity(theme::semantic(theme::Semantic::secondary, palette()), 0.25), 1));
  painter.drawRoundedRect(box, radius, radius);
  // The ring uses the whole rect, outside the border's inset.
  if (isFocused()) paintFocusRing(painter, QRectF(rect()), radius, groundOf(this));
}

}  // namespace korvane
