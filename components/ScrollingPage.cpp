/*
 * Puts page into scroll and scroll into a new margin-free layout on window, so Qt parents the
 * scroll area to the window and the page to the scroll area.
 */
#include "components/ScrollingPage.h"

#include <QFrame>
#include <QScrollArea>
#include <QVBoxLayout>

namespace korvane {

void fillWithScrollingPage(QWidget* window, QScrollArea* scroll, QWidget* page) {
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setFocusPolicy(Qt::NoFocus);
  // A resizable widget stays as wide as the viewport, so with the sideways bar off no part of the
  // page is hidden.
  scroll->setWidgetResizable(true);
  scroll->setWidget(page);
  page->setAutoFillBackground(false);
  scroll->viewport()->setAutoFillBackground(false);
  auto* outer = new QVBoxLayout(window);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(scroll);
}

}  // namespace korvane
