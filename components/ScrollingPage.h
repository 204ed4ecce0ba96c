#pragma once
// A small window whose rows scroll when its screen is too short for them (Settings, the
// tray window): the page fills the window through a frameless scroll area that Tab never
// stops on and that never scrolls sideways, the window's own ground showing through.

class QScrollArea;
class QWidget;

namespace korvane {

void fillWithScrollingPage(QWidget* window, QScrollArea* scroll, QWidget* page);

}  // namespace korvane
