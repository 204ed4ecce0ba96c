/*
 * Paints each log table cell directly from the entry the table model returns for its row, choosing
 * per column a text, a kind badge or the routed-to list. Three fonts (body, a slightly shrunk mono
 * face and a medium caption face for badges) are taken at construction and again by refreshFonts.
 * rowHeight, minimumWidth and badgeWidth measure with those same fonts, so measured sizes and
 * painting agree. Delivery icons are rendered once per delivery kind, light or dark palette and
 * pixel ratio, and are kept in a mutable cache that clearCaches empties.
 */
#include "monitor/LogCellDelegate.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

#include "components/Colors.h"
#include "components/Delivery.h"
#include "components/Icons.h"
#include "components/Theme.h"
#include "components/TypeBadge.h"
#include "engine/MessageDecoder.h"
#include "monitor/LogCellRules.h"
#include "monitor/LogTableModel.h"

namespace korvane::monitor {

namespace {

constexpr int iconSize = 12;

QString qText(const SharedText& text) { return QString::fromStdString(text.str()); }

}  // namespace

LogCellDelegate::LogCellDelegate(const LogTableModel& rows, QObject* parent)
    : QStyledItemDelegate(parent), rows_(rows) {
  // The fonts must be set before the first rowHeight or paint call, since both read them.
  refreshFonts();
}

void LogCellDelegate::refreshFonts() {
  bodyFont_ = theme::font(theme::TextStyle::body);
  // Fixed-width faces look larger than the proportional body face at the same size.
  monoFont_ = theme::scaledFont(theme::monoFont(theme::TextStyle::body), 0.95);
  badgeFont_ = theme::font(theme::TextStyle::caption, QFont::Medium);
}

int LogCellDelegate::rowHeight() const {
  // The taller of the two text faces plus 8 pixels of vertical padding. For example, heights of 16
  // and 15 give 24.
  return std::max(QFontMetrics(bodyFont_).height(), QFontMetrics(monoFont_).height()) + 8;
}

// Starts from the title's width, widens it to the column's widest fixed-form sample in the mono
// face (or the widest badge), then adds both insets. For example, content of 60 gives 60 + 12 + 1
// = 73, but a scaled minimum of 80 wins.
int LogCellDelegate::minimumWidth(int column, const QFontMetrics& title) const {
  const auto which = static_cast<LogColumn>(column);
  const QFontMetrics mono(monoFont_);
  int content = title.horizontalAdvance(columnTitle(which));
  switch (which) {
    case LogColumn::time: content = std::max(content, mono.horizontalAdvance(QStringLiteral("00:00.000"))); break;
    case LogColumn::channel: content = std::max(content, mono.horizontalAdvance(QStringLiteral("16"))); break;
    case LogColumn::value: content = std::max(content, mono.horizontalAdvance(QStringLiteral("127"))); break;
    case LogColumn::type:
      // Every kind is measured, so no badge needs eliding at the type column's narrowest.
      for (MessageKind kind : allMessageKinds) content = std::max(content, badgeWidth(kind));
      break;
    default: break;
  }
  // One pixel of slack: advances are rounded, and elision must not cut a text that fits.
  return std::max(columnWidth(which, bodyFont_).minimum, content + 2 * cellTextInset + 1);
}

int LogCellDelegate::badgeWidth(MessageKind kind) const {
  // The text's advance plus 17 pixels, which covers the 8-pixel side insets that paintBadge draws
  // the text within.
  return QFontMetrics(badgeFont_).horizontalAdvance(kindText(kind)) + 17;
}

QSize LogCellDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
  Q_UNUSED(option);
  // Takes the unscaled ideal width of the column and ignores the option; the height is the shared
  // rowHeight.
  const auto width = columnWidth(static_cast<LogColumn>(index.column())).ideal;
  return {width, rowHeight()};
}

void LogCellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const LogEntry* entry = rows_.entryAt(index.row());
  // A row the model can't resolve paints nothing, not even its selection fill.
  if (!entry) return;
  const QPalette& palette = option.palette;
  const bool selected = option.state & QStyle::State_Selected;
  if (selected) {
    const bool active = option.state & QStyle::State_Active;
    // The highlight follows window activity: when the window is inactive, the selection uses the
    // Inactive group's colour.
    painter->fillRect(option.rect, palette.color(active ? QPalette::Active : QPalette::Inactive, QPalette::Highlight));
  }
  // On a selected row all three text tones collapse to the selected-text colour, so they stay
  // readable on the highlight.
  const QColor primary = selected ? theme::selectedText(palette) : palette.color(QPalette::Text);
  const QColor secondary = selected ? theme::selectedText(palette) : theme::semantic(theme::Semantic::secondary, palette);
  const QColor tertiary = selected ? theme::selectedText(palette) : theme::semantic(theme::Semantic::tertiary, palette);
  const QRect box = option.rect.adjusted(cellTextInset, 0, -cellTextInset, 0);

  switch (static_cast<LogColumn>(index.column())) {
    case LogColumn::time:
      paintText(painter, box, timeCellText(*entry), monoFont_, secondary);
      break;
    case LogColumn::source:
      paintText(painter, box, qText(entry->sourceName), bodyFont_, primary);
      break;
    case LogColumn::channel:
      paintText(painter, box, channelCellText(*entry), monoFont_, primary);
      break;
    case LogColumn::type:
      paintBadge(painter, box, entry->kind, palette, selected);
      break;
    case LogColumn::data:
      // The detail text depends on the model's middleC setting, so note names follow that choice.
      paintText(painter, box, QString::fromStdString(detailText(*entry, rows_.middleC())), monoFont_, primary);
      break;
    case LogColumn::value:
      paintText(painter, box, valueCellText(*entry), monoFont_, primary);
      break;
    case LogColumn::routedTo:
      // An entry with no route hits shows an em dash in the tertiary tone.
      if (entry->routedTo.empty()) {
        paintText(painter, box, emDash(), bodyFont_, tertiary);
      } else {
        QPalette cellPalette = palette;
        // Only this copy of the palette changes, so the names that paintRoutedTo draws with Text
        // take the selected-text colour.
        if (selected) cellPalette.setColor(QPalette::Text, primary);
        paintRoutedTo(painter, box, *entry, cellPalette, painter->device()->devicePixelRatioF());
      }
      break;
    case LogColumn::raw:
      // The raw text is first cut to whole bytes against the box width in the mono face, and only
      // then handed to paintText.
      paintText(painter, box, fittedRawText(rawCellText(*entry), QFontMetrics(monoFont_), box.width()), monoFont_,
                secondary);
      break;
  }
}

void LogCellDelegate::paintText(QPainter* painter, const QRect& box, const QString& text, const QFont& font,
                                const QColor& colour) const {
  painter->setFont(cellTextFont(text, font));
  painter->setPen(colour);
  const QFontMetrics metrics(font);
  // Elides only when the advance exceeds the box, so a text that fits is drawn untouched.
  const QString shown = metrics.horizontalAdvance(text) > box.width() ? metrics.elidedText(text, Qt::ElideRight, box.width())
                                                                      : text;
  painter->drawText(box, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
}

void LogCellDelegate::paintBadge(QPainter* painter, const QRect& box, MessageKind kind, const QPalette& palette,
                                 bool selected) const {
  const QString text = kindText(kind);
  const QFontMetrics metrics(badgeFont_);
  // One pixel of slack: the advance is rounded, and elision must not cut a text that fits.
  const int width = std::min(box.width(), badgeWidth(kind));
  const int height = metrics.height() + 4;
  // The capsule is 4 pixels taller than the text and centred on the box. Radii of half its height
  // make the ends fully round.
  const QRectF capsule(box.left(), box.center().y() - height / 2.0 + 0.5, width, height);
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing);
  painter->setPen(Qt::NoPen);
  // On the selection colour the tint and the group-coloured text would vanish: the badge keeps its own ground.
  if (selected) {
    painter->setBrush(palette.color(QPalette::Base));
    painter->drawRoundedRect(capsule, height / 2.0, height / 2.0);
  }
  // A selected row passes Base as the backdrop for the colours; an unselected row passes an
  // invalid colour.
  const TypeBadge::Colours colours = TypeBadge::colours(kind, palette, selected ? palette.color(QPalette::Base) : QColor());
  painter->setBrush(colours.tint);
  painter->drawRoundedRect(capsule, height / 2.0, height / 2.0);
  painter->setFont(badgeFont_);
  painter->setPen(colours.text);
  // The text sits 8 pixels in from each end and is elided to the width less 15.
  painter->drawText(capsule.adjusted(8, 0, -8, 0), Qt::AlignCenter | Qt::TextSingleLine,
                    metrics.elidedText(text, Qt::ElideRight, width - 15));
  painter->restore();
}

const QPixmap& LogCellDelegate::deliveryPixmap(const RouteHit::Delivery& delivery, const QPalette& palette,
                                               double dpr) const {
  // Bit 0 holds the dark flag, the bits from 1 hold the delivery kind, and the bits from 8 hold
  // the pixel ratio times 4, truncated. For example, kind 2, dark, at ratio 2 gives 4 | 1 | 2048 =
  // 2053.
  const quint64 key = (static_cast<quint64>(delivery.kind) << 1) | (theme::isDark(palette) ? 1u : 0u) |
                      (static_cast<quint64>(dpr * 4) << 8);
  auto found = icons_.find(key);
  if (found == icons_.end()) {
    found = icons_.insert(key, symbolPixmap(deliverySymbol(delivery), deliveryColor(delivery, palette), iconSize, dpr));
  }
  return *found;
}

void LogCellDelegate::paintRoutedTo(QPainter* painter, const QRect& box, const LogEntry& entry, const QPalette& palette,
                                    double devicePixelRatio) const {
  painter->save();
  // Clipping keeps icons and names inside this column.
  painter->setClipRect(box);
  painter->setFont(bodyFont_);
  const QFontMetrics metrics(bodyFont_);
  std::vector<QString> names;
  names.reserve(entry.routedTo.size());
  // The names are collected in hit order, so each item's hit index points back into
  // entry.routedTo.
  for (const auto& hit : entry.routedTo) names.push_back(qText(hit.output));
  const RoutedToMetrics layout{iconSize, 4, 10};
  for (const RoutedToItem& item : routedToLayout(names, metrics, box.width(), layout)) {
    const RouteHit& hit = entry.routedTo[static_cast<std::size_t>(item.hit)];
    const int x = box.left() + item.x;
    // The icon is centred vertically and moved down one pixel; its pixmap comes from the cache.
    painter->drawPixmap(QPoint(x, box.center().y() - iconSize / 2 + 1),
                        deliveryPixmap(hit.delivery, palette, devicePixelRatio));
    // Offline outputs are named in the secondary tone; all others use the palette's Text colour.
    const bool offline = hit.delivery.kind == RouteHit::Delivery::Case::offline;
    painter->setPen(offline ? theme::semantic(theme::Semantic::secondary, palette) : palette.color(QPalette::Text));
    const int nameX = x + iconSize + layout.iconGap;
    // The name's rectangle runs from its start to the box's right edge, which is the room
    // routedToLayout already fitted the name to.
    painter->drawText(QRect(nameX, box.top(), box.right() + 1 - nameX, box.height()),
                      Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, item.name);
  }
  painter->restore();
}

}  // namespace korvane::monitor
