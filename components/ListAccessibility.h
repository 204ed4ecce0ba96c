#pragma once
// A list's rows as assistive technology reads them: showing only while the list shows
// them, focused only while the list has the keyboard focus. Qt's own rows go by the list's
// current row and its geometry alone, so a list on a hidden page still said that its
// current row was showing and focused.

class QListView;

namespace korvane {

// Call when the list is made, before anything asks for its accessibility interface.
void reportRowsOnlyWhileShown(QListView* list);

}  // namespace korvane
