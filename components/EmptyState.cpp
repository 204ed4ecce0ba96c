#include "components/EmptyState.h"

#include "components/Icons.h"
#include "components/Theme.h"

#include <QEvent>
#include <QVBoxLayout>

namespace korvane {

EmptyState::EmptyState(const QString& title, const QString& symbol, const QString& description, QWidget* parent)
    : QWidget(parent), symbol_(symbol), image_(new QLabel(this)), title_(new QLabel(title, this)),
      description_(new QLabel(description, this)) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(24, 24, 24, 24);
  layout->setSpacing(8);
  layout->addStretch(1);
  layout->addWidget(image_, 0, Qt::AlignHCenter);
  layout->addSpacing(4);
  layout->addWidget(title_);
  layout->addWidget(description_);
  title_->setAlignment(Qt::AlignHCenter);
  layout->addStretch(1);
  title_->setFont(theme::font(theme::TextStyle::title2, QFont::Bold));
  title_->setTextFormat(Qt::PlainText);
  description_->setFont(theme::font(theme::TextStyle::body));
  description_->setTextFormat(Qt::PlainText);
  description_->setAlignment(Qt::AlignHCenter);
  description_->setWordWrap(true);
  refresh();
}

QPushButton* EmptyState::setAction(const QString& title) {
  if (!action_) {
    action_ = new QPushButton(this);
    auto* layout = static_cast<QVBoxLayout*>(this->layout());
    layout->insertWidget(layout->count() - 1, action_, 0, Qt::AlignHCenter);
  }
  action_->setText(title);
  return action_;
}

void EmptyState::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::PaletteChange) refresh();
}

void EmptyState::refresh() {
  const QColor secondary = theme::semantic(theme::Semantic::secondary, palette());
  image_->setPixmap(symbolPixmap(symbol_, secondary, 40, devicePixelRatioF()));
  QPalette own = description_->palette();
  if (own.color(QPalette::WindowText) != secondary) {
    own.setColor(QPalette::WindowText, secondary);
    description_->setPalette(own);
  }
}

}  // namespace korvane
