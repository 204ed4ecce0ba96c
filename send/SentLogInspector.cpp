#include "send/SentLogInspector.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include "components/Colors.h"
#include "components/EmptyState.h"
#include "components/Styles.h"
#include "components/Theme.h"
#include "model/AppModel.h"
#include "send/SendWidgets.h"
#include "send/SentLogModel.h"

namespace korvane::send {

namespace {

// Two lines per entry: kind and time, then detail and bytes.
class SentRowDelegate : public QStyledItemDelegate {
 public:
  SentRowDelegate(SentLogModel& rows, QObject* parent) : QStyledItemDelegate(parent), rows_(rows) {}

  QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override {
    const QFontMetrics caption(theme::font(theme::TextStyle::caption));
    const QFontMetrics callout(theme::font(theme::TextStyle::callout));
    return {200, caption.height() + 3 + callout.height() + 4 + 8};
  }

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const SentEntry* entry = rows_.entry(index.row());
    if (entry == nullptr) return;
    painter->save();
    const QPalette& palette = option.palette;
    const QRect box = option.rect.adjusted(12, 6, -12, -6);
    const QFont kindFont = theme::font(theme::TextStyle::caption, QFont::DemiBold);
    const QFont timeFont = monospacedFont(theme::TextStyle::caption);
    const QFont detailFont = theme::font(theme::TextStyle::callout);
    const QFontMetrics kindMetrics(kindFont);
    const QFontMetrics detailMetrics(detailFont);
    const QColor secondary = theme::semantic(theme::Semantic::secondary, palette);
    const QRect first(box.left(), box.top(), box.width(), kindMetrics.height());
    painter->setFont(kindFont);
    painter->setPen(kindColor(entry->kind, palette));
    painter->drawText(first, Qt::AlignLeft | Qt::AlignVCenter, sentKindText(*entry));
    painter->setFont(timeFont);
    painter->setPen(secondary);
    painter->drawText(first, Qt::AlignRight | Qt::AlignVCenter, sentTimeText(*entry));

    const QRect second(box.left(), first.bottom() + 4, box.width(), detailMetrics.height());
    painter->setFont(timeFont);
    const QString bytes = sentBytesText(*entry);
    const int bytesWidth = QFontMetrics(timeFont).horizontalAdvance(bytes);
    painter->drawText(second, Qt::AlignRight | Qt::AlignVCenter, bytes);
    painter->setFont(detailFont);
    painter->setPen(theme::semantic(theme::Semantic::primary, palette));
    const QString detail = detailMetrics.elidedText(QString::fromStdString(entry->detail), Qt::ElideRight,
                                                    std::max(0, second.width() - bytesWidth - 8));
    painter->drawText(second, Qt::AlignLeft | Qt::AlignVCenter, detail);
    painter->restore();
  }

 private:
  SentLogModel& rows_;
};

}  // namespace

SentLogInspector::SentLogInspector(AppModel& model, QWidget* parent)
    : QWidget(parent), model_(model), rows_(new SentLogModel(model, this)), list_(new QListView),
      clear_(new LinkButton(QStringLiteral("Clear"))),
      empty_(new EmptyState(QStringLiteral("Nothing sent yet"), QStringLiteral("paperplane"),
                            QStringLiteral("Play the keyboard or a pad."))),
      stack_(new QStackedWidget) {
  setObjectName(QStringLiteral("sentLogInspector"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 8, 0, 0);
  layout->setSpacing(4);
  auto* header = new QHBoxLayout;
  header->setContentsMargins(12, 4, 12, 0);
  auto* title = new QLabel(QStringLiteral("Sent"), this);
  title->setFont(theme::font(theme::TextStyle::headline));
  header->addWidget(title);
  header->addStretch(1);
  clear_->setParent(this);
  header->addWidget(clear_);
  layout->addLayout(header);

  list_->setModel(rows_);
  list_->setItemDelegate(new SentRowDelegate(*rows_, list_));
  list_->setUniformItemSizes(true);
  list_->setFrameShape(QFrame::NoFrame);
  list_->setSelectionMode(QAbstractItemView::NoSelection);
  list_->setFocusPolicy(Qt::NoFocus);
  list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  list_->viewport()->setAutoFillBackground(false);
  list_->setAutoFillBackground(false);
  stack_->addWidget(list_);
  stack_->addWidget(empty_);
  layout->addWidget(stack_, 1);

  connect(clear_, &QAbstractButton::clicked, this, [this] { model_.clearSentLog(); });
  connect(&model_, &AppModel::sentLogChanged, this, &SentLogInspector::refresh);
  refresh();
}

bool SentLogInspector::showsEmptyState() const { return stack_->currentWidget() == empty_; }

void SentLogInspector::refresh() {
  const bool empty = model_.sentLog().empty();
  clear_->setEnabled(!empty);
  stack_->setCurrentWidget(empty ? static_cast<QWidget*>(empty_) : list_);
}

}  // namespace korvane::send
