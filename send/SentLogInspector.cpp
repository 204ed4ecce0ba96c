/*
 * Shows the app model's sent log as a two-line list, or an empty-state page while the log is
 * empty, under a Sent title and a Clear link that empties the log. The list reads its rows through
 * SentLogModel and paints each one with a delegate. That delegate caches each entry's laid-out
 * texts by entry id and width. Each sentLogChanged signal runs refresh, which only switches the
 * stacked page and enables Clear. A font change rebuilds the delegate's fonts and lays the list
 * out again.
 */
#include "send/SentLogInspector.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QStackedWidget>
#include <QStaticText>
#include <QHash>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include "components/Colors.h"
#include "components/EmptyState.h"
#include "components/ListAccessibility.h"
#include "components/Styles.h"
#include "components/Theme.h"
#include "model/AppModel.h"
#include "send/SendWidgets.h"
#include "send/SentLogModel.h"

namespace korvane::send {

namespace {

// Two lines per entry: kind and time, then detail and bytes. Each entry's texts are
// laid out once and kept, since a new entry moves (and so repaints) every row shown.
class SentRowDelegate : public QStyledItemDelegate {
 public:
  SentRowDelegate(SentLogModel& rows, QObject* parent) : QStyledItemDelegate(parent), rows_(rows) { refreshFonts(); }

  // Must run after any font change, since the cache holds texts prepared for the old fonts. The
  // row height is the kind line, a 4-pixel gap, the detail line and paint's 6-pixel top and bottom
  // insets: 15 + 4 + 17 + 12 = 48.
  void refreshFonts() {
    kindFont_ = theme::font(theme::TextStyle::caption, QFont::DemiBold);
    monoFont_ = monospacedFont(theme::TextStyle::caption);
    detailFont_ = theme::font(theme::TextStyle::callout);
    rowHeight_ = QFontMetrics(kindFont_).height() + 4 + QFontMetrics(detailFont_).height() + 12;
    texts_.clear();
  }

  // Every row reports the same height, which the list's uniform item sizes rely on.
  QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override { return {200, rowHeight_}; }

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const SentEntry* entry = rows_.entry(index.row());
    // A row with no entry behind it paints nothing.
    if (entry == nullptr) return;
    const QPalette& palette = option.palette;
    const QRect box = option.rect.adjusted(12, 6, -12, -6);
    const RowTexts& texts = textsFor(*entry, box.width());
    const int kindHeight = QFontMetrics(kindFont_).height();
    const int detailTop = box.top() + kindHeight + 4;
    painter->save();
    const QColor secondary = theme::semantic(theme::Semantic::secondary, palette);
    painter->setFont(kindFont_);
    painter->setPen(textColor(kindColor(entry->kind, palette), palette));
    painter->drawStaticText(box.left(), box.top(), texts.kind);
    painter->setFont(monoFont_);
    painter->setPen(secondary);
    // Time and bytes sit flush right: their measured advance is subtracted from the box's right
    // edge.
    painter->drawStaticText(box.right() - texts.timeWidth, box.top(), texts.time);
    const int detailHeight = QFontMetrics(detailFont_).height();
    const int monoHeight = QFontMetrics(monoFont_).height();
    // Centres the smaller monospaced bytes on the detail line. Heights of 17 and 14 lower it by 1
    // pixel.
    painter->drawStaticText(box.right() - texts.bytesWidth, detailTop + (detailHeight - monoHeight) / 2, texts.bytes);
    painter->setFont(detailFont_);
    painter->setPen(theme::semantic(theme::Semantic::primary, palette));
    painter->drawStaticText(box.left(), detailTop, texts.detail);
    painter->restore();
  }

 private:
  struct RowTexts {
    QStaticText kind, time, detail, bytes;
    int timeWidth = 0;
    int bytesWidth = 0;
    int width = 0;  // the row width the detail was elided for
  };

  const RowTexts& textsFor(const SentEntry& entry, int width) const {
    auto found = texts_.find(entry.id);
    // A cached entry is reused only at the width its detail was elided for; after a resize it is
    // prepared again.
    if (found != texts_.end() && found->width == width) return *found;
    // Entries only ever arrive newest first: forget the oldest once there are many.
    if (texts_.size() > 400) texts_.clear();
    RowTexts texts;
    texts.width = width;
    const auto prepared = [](const QString& text, const QFont& font) {
      QStaticText staticText(text);
      staticText.setTextFormat(Qt::PlainText);
      staticText.prepare(QTransform(), font);
      return staticText;
    };
    texts.kind = prepared(sentKindText(entry), kindFont_);
    const QString time = sentTimeText(entry);
    const QString bytes = sentBytesText(entry);
    const QFontMetrics mono(monoFont_);
    texts.timeWidth = mono.horizontalAdvance(time);
    texts.bytesWidth = mono.horizontalAdvance(bytes);
    texts.time = prepared(time, monoFont_);
    texts.bytes = prepared(bytes, monoFont_);
    // The detail is elided to leave room for the bytes and an 8-pixel gap, and the width never
    // goes below zero. A 300-pixel box with 60-pixel bytes leaves 232.
    const QString detail = QFontMetrics(detailFont_).elidedText(QString::fromStdString(entry.detail), Qt::ElideRight,
                                                                std::max(0, width - texts.bytesWidth - 8));
    texts.detail = prepared(detail, detailFont_);
    return *texts_.insert(entry.id, std::move(texts));
  }

  SentLogModel& rows_;
  QFont kindFont_, monoFont_, detailFont_;
  int rowHeight_ = 0;
  // Mutable because paint is const but fills this cache through textsFor.
  mutable QHash<std::int64_t, RowTexts> texts_;
};

}  // namespace

SentLogInspector::SentLogInspector(AppModel& model, QWidget* parent)
    : QWidget(parent), model_(model), rows_(new SentLogModel(model, this)), list_(new QListView),
      clear_(new LinkButton(tr("Clear"))),
      empty_(new EmptyState(tr("Nothing sent yet"), QStringLiteral("paperplane"),
                            tr("Play the keyboard or a pad."))),
      stack_(new QStackedWidget) {
  setObjectName(QStringLiteral("sentLogInspector"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 8, 0, 0);
  layout->setSpacing(4);
  auto* header = new QHBoxLayout;
  header->setContentsMargins(12, 4, 12, 0);
  auto* title = new QLabel(tr("Sent"), this);
  title->setFont(theme::font(theme::TextStyle::headline));
  header->addWidget(title);
  header->addStretch(1);
  clear_->setParent(this);
  header->addWidget(clear_);
  layout->addLayout(header);

  reportRowsOnlyWhileShown(list_);
  list_->setModel(rows_);
  auto* delegate = new SentRowDelegate(*rows_, list_);
  delegate_ = delegate;
  list_->setItemDelegate(delegate);
  // Lets the view take one row's size for all rows, matching the delegate's fixed height.
  list_->setUniformItemSizes(true);
  list_->setFrameShape(QFrame::NoFrame);
  list_->setSelectionMode(QAbstractItemView::NoSelection);
  list_->setFocusPolicy(Qt::NoFocus);
  list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Turning off auto-fill on both the view and its viewport lets the inspector's own background
  // show through.
  list_->viewport()->setAutoFillBackground(false);
  list_->setAutoFillBackground(false);
  stack_->addWidget(list_);
  stack_->addWidget(empty_);
  layout->addWidget(stack_, 1);

  connect(clear_, &QAbstractButton::clicked, this, [this] { model_.clearSentLog(); });
  connect(&model_, &AppModel::sentLogChanged, this, &SentLogInspector::refresh);
  refresh();
}

void SentLogInspector::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::FontChange || event->type() == QEvent::ApplicationFontChange) {
    // delegate_ holds the SentRowDelegate built in the constructor, so the cast holds.
    // doItemsLayout then applies the new row height.
    static_cast<SentRowDelegate*>(delegate_)->refreshFonts();
    list_->doItemsLayout();
  }
}

bool SentLogInspector::showsEmptyState() const { return stack_->currentWidget() == empty_; }

void SentLogInspector::refresh() {
  // Only emptiness is checked here; the rows themselves come from SentLogModel.
  const bool empty = model_.sentLog().empty();
  clear_->setEnabled(!empty);
  stack_->setCurrentWidget(empty ? static_cast<QWidget*>(empty_) : list_);
}

}  // namespace korvane::send
