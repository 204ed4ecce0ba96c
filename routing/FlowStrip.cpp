/*
 * Shows the selected route as a header (caption plus a coloured status label) above a painted row
 * of stage boxes. FlowStrip::refresh reads the selected index, takes the matching status from the
 * facts cache, and hands FlowStages four stages in order: input, filter, transform and output.
 * FlowStages draws the boxes side by side, each with an arrow pointing into the next, or a
 * bordered hint when it has no stages. Refresh runs again when the facts change, when the
 * selection changes and when the palette changes. FlowStages computes its colours and fonts at
 * paint time.
 */
#include "routing/FlowStrip.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "components/Card.h"
#include "components/Colors.h"
#include "components/Icons.h"
#include "components/SectionCaption.h"
#include "components/Theme.h"
#include "model/AppModel.h"
#include "routing/RoutingFacts.h"

namespace korvane::routing {

namespace {
using theme::Semantic;
using theme::TextStyle;

// The lowest height sizeHint reports, even when the content needs less.
constexpr int leastHeight = 104;
constexpr int padding = 12;
constexpr int arrowWidth = 14;
constexpr int rowSpacing = 6;

// A stage's or status's text colour: the stage colour's shade that reads.
QColor colourOf(StageColour colour, const QPalette& palette) {
  // Any colour not named below, including secondary, falls through to the palette's secondary text
  // colour.
  switch (colour) {
    case StageColour::green: return textColor(theme::system(theme::SystemColor::green, palette), palette);
    case StageColour::orange: return textColor(theme::system(theme::SystemColor::orange, palette), palette);
    case StageColour::bend: return textColor(bendColor(), palette);
    case StageColour::accent: return textColor(accentColor(), palette);
    case StageColour::secondary: break;
  }
  return theme::semantic(Semantic::secondary, palette);
}

QFont titleFont() {
  QFont font = theme::font(TextStyle::caption2, QFont::Bold);
  font.setLetterSpacing(QFont::AbsoluteSpacing, 0.6);
  font.setCapitalization(QFont::AllUppercase);
  return font;
}

// The stage's edge: a line half a pixel inside the box that keeps the box's corner radius.
void strokeInside(QPainter& painter, const QRectF& box, const QColor& colour) {
  // Insetting by half a pixel keeps the one-pixel antialiased stroke inside the box instead of cut
  // in half at its edge.
  CardPainter(painter, box.adjusted(0.5, 0.5, -0.5, -0.5), 10).border(colour);
}
}  // namespace

// ---- FlowStages ----

FlowStages::FlowStages(QWidget* parent) : QWidget(parent) {
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void FlowStages::setStages(std::vector<Stage> stages) {
  // An equal list returns before the accessible name is rebuilt or a relayout and repaint are
  // asked for.
  if (stages == stages_) return;
  stages_ = std::move(stages);
  // Read out as one text: each stage as a sentence, the stages in order.
  QStringList words;
  for (const Stage& stage : stages_)
    words << tr("%1: %2. %3", "stage title: headline. lines")
                 .arg(stage.title, stage.headline, stage.lines.join(tr(". ", "between the lines of a stage")));
  setAccessibleName(stages_.empty() ? noRouteText() : words.join(QStringLiteral(" \u2192 ")));
  // The height hint depends on the longest list of lines, so the layout must ask again.
  updateGeometry();
  update();
}

QSize FlowStages::sizeHint() const {
  const QFontMetrics title(titleFont());
  const QFontMetrics headline(theme::font(TextStyle::callout, QFont::DemiBold));
  const QFontMetrics line(theme::font(TextStyle::caption));
  int lines = 1;
  // Starting at 1 reserves room for one line even when no stage has any.
  for (const Stage& stage : stages_) lines = std::max(lines, int(stage.lines.size()));
  // Mirrors paintEvent's vertical steps. With a 12-pixel padding, 6-pixel row spacing and two
  // lines it is 24 + title + 6 + headline + 2 × (6 + line).
  const int content = 2 * padding + title.height() + rowSpacing + headline.height() + lines * (rowSpacing + line.height());
  // Four 120-pixel boxes and three 26-pixel gaps (arrowWidth 14 + 12): 480 + 78 = 558 wide.
  return {4 * 120 + 3 * (arrowWidth + 12), std::max(leastHeight, content)};
}

// Half-width boxes: 240 + 78 = 318, at the same height as sizeHint.
QSize FlowStages::minimumSizeHint() const { return {4 * 60 + 3 * (arrowWidth + 12), sizeHint().height()}; }

void FlowStages::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // Colours and fonts are looked up on each paint, so a repaint is enough to pick these changes
  // up.
  if (event->type() == QEvent::PaletteChange || event->type() == QEvent::FontChange) update();
}

void FlowStages::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QPalette& pal = palette();
  const QColor separator = theme::semantic(Semantic::separator, pal);
  const QColor secondary = theme::semantic(Semantic::secondary, pal);
  if (stages_.empty()) {
    strokeInside(painter, QRectF(rect()), separator);
    painter.setFont(theme::font(TextStyle::callout));
    painter.setPen(secondary);
    painter.drawText(rect(), Qt::AlignCenter | Qt::TextWordWrap, noRouteText());
    return;
  }
  const int count = int(stages_.size());
  const double gap = arrowWidth + 2 * rowSpacing;
  // The gaps take their share first. At 558 pixels and four stages, (558 − 3 × 26) / 4 = 120 per
  // box.
  const double boxWidth = (width() - gap * (count - 1)) / count;
  const QFont stageTitle = titleFont();
  const QFont headline = theme::font(TextStyle::callout, QFont::DemiBold);
  const QFont line = theme::font(TextStyle::caption);
  const QFontMetrics titleMetrics(stageTitle), headlineMetrics(headline), lineMetrics(line);
  const QColor primary = theme::semantic(Semantic::primary, pal);
  const QColor tertiary = theme::semantic(Semantic::tertiary, pal);
  for (int i = 0; i < count; ++i) {
    const Stage& stage = stages_[std::size_t(i)];
    const QRectF box(i * (boxWidth + gap), 0, boxWidth, height());
    CardPainter(painter, box, 10).fill(theme::secondaryBackground(pal));
    strokeInside(painter, box, separator);
    // Clamped so a very narrow box elides to nothing rather than getting a negative width.
    const int textWidth = std::max(0, int(box.width()) - 2 * padding);
    double y = padding;
    const double x = box.left() + padding;
    painter.setFont(stageTitle);
    painter.setPen(colourOf(stage.colour, pal));
    painter.drawText(QRectF(x, y, textWidth, titleMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     titleMetrics.elidedText(stage.title, Qt::ElideRight, textWidth));
    y += titleMetrics.height() + rowSpacing;
    painter.setFont(headline);
    painter.setPen(primary);
    painter.drawText(QRectF(x, y, textWidth, headlineMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     headlineMetrics.elidedText(stage.headline, Qt::ElideRight, textWidth));
    y += headlineMetrics.height();
    painter.setFont(line);
    painter.setPen(secondary);
    // Each line is preceded by rowSpacing, matching sizeHint's lines × (rowSpacing + line height).
    for (const QString& text : stage.lines) {
      y += rowSpacing;
      painter.drawText(QRectF(x, y, textWidth, lineMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
                       lineMetrics.elidedText(text, Qt::ElideRight, textWidth));
      y += lineMetrics.height();
    }
    if (i + 1 < count) {
      // The arrow starts rowSpacing past the box's right edge, centring it in the gap of
      // arrowWidth + 2 × rowSpacing. Its vertical position is the widget's middle.
      const QPointF arrowAt(box.right() + rowSpacing, height() / 2.0 - arrowWidth / 2.0);
      painter.drawPixmap(arrowAt, symbolPixmap(QStringLiteral("arrow.right"), tertiary, arrowWidth, devicePixelRatioF()));
    }
  }
}

// ---- FlowStrip ----

FlowStrip::FlowStrip(AppModel& model, RoutingFactsCache& facts, QWidget* parent)
    : QWidget(parent), model_(model), facts_(facts), status_(new QLabel(this)), stages_(new FlowStages(this)) {
  setObjectName(QStringLiteral("flowStrip"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(10);
  auto* header = new QHBoxLayout;
  header->addWidget(new SectionCaption(tr("Selected route"), this));
  header->addStretch(1);
  status_->setObjectName(QStringLiteral("flowStatus"));
  status_->setFont(theme::font(TextStyle::caption));
  header->addWidget(status_);
  layout->addLayout(header);
  layout->addWidget(stages_);
  // Either signal can change which route is shown or its status, so both rebuild the strip.
  connect(&facts_, &RoutingFactsCache::changed, this, &FlowStrip::refresh);
  connect(&model_, &AppModel::selectedRouteIDChanged, this, &FlowStrip::refresh);
  refresh();
}

// Empty when statusLabel_ was reset, which is whenever no route's status could be shown.
QString FlowStrip::statusText() const { return statusLabel_ ? statusLabel_->text : QString(); }

void FlowStrip::refresh() {
  const RouteList& routes = model_.routes();
  const std::optional<std::size_t> index = selectedRouteIndex(model_);
  const RoutingFacts& facts = facts_.facts();
  // No selection, or an index the facts hold no status for, clears the label and shows the hint
  // panel.
  if (!index || *index >= facts.statuses.size()) {
    statusLabel_.reset();
    status_->clear();
    stages_->setStages({});
    return;
  }
  const Route& route = routes[*index];
  statusLabel_ = statusLabel(facts.statuses[*index]);
  status_->setText(statusLabel_->text);
  // The label's colour is fixed here from the palette of this moment, which is why a palette
  // change calls refresh.
  theme::setTextColour(status_, colourOf(statusLabel_->colour, palette()));
  stages_->setStages({inputStage(route, model_.resolveInput(route.input)), filterStage(route.types),
                      transformStage(route), outputStage(route, model_.resolveOutput(route.output))});
}

void FlowStrip::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // A palette change alone recomputes the status colour, which was set explicitly and does not
  // follow the palette.
  if (event->type() == QEvent::PaletteChange) refresh();
}

}  // namespace korvane::routing
