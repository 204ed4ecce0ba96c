#pragma once
// Shift+F10 opens the context menu of the control that has the focus, as the Menu key
// does: Qt leaves that key to the platform, which on Linux gives it no meaning. The menu
// opens at the control's middle (at a list's current row), not where the pointer is.

namespace korvane {

// Installs the key for the whole application; calling it again does nothing.
void installKeyboardContextMenu();

}  // namespace korvane
