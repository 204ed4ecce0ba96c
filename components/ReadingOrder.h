#pragma once
// Tab follows a window's reading order. Qt chains the controls in the order they were
// made, and a control made later (a pad, a matrix cell after the ports changed) joins the
// end of the window's chain; so a window chains them again before each Tab, in the order
// its layouts place them: each layout's items in turn, rows top to bottom and each row
// from the leading edge, a card whole before the one beside it.

#include <QWidget>

#include <vector>

class QAbstractItemView;

namespace korvane {

// The controls under `root` that Tab reaches, in reading order. Other windows (dialogs,
// menus) keep their own order; a control's own parts (a combo box's popup) are its own.
std::vector<QWidget*> readingOrder(QWidget* root);
// Chains `controls` for Tab in that order (Tab passes over the hidden ones).
void chainTabOrder(const std::vector<QWidget*>& controls);
// Scrolls every scroll area around `focused` so that it shows.
void bringIntoView(QWidget* focused);
// Tab and Shift+Tab leave `view` (a table or list) for the next and previous control, as
// they leave any other; its arrow keys move within it. Qt's tables keep Tab for moving
// between their cells, which holds the focus in them for good: every view passes it on.
void passTabOn(QAbstractItemView& view);

}  // namespace korvane
