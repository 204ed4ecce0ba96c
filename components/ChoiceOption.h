#pragma once
// One option of a choice of one of several that is drawn as a segment (a checkable button
// in an exclusive group), not as a radio button: assistive technology is still told it is
// a radio button, checked while it is the choice, so a reader says "one of several".

class QAbstractButton;

namespace korvane {

// Call before anything asks `button` for its accessibility interface: when it is made,
// before its title or checkability is set (each tells a running screen reader).
void exposeAsChoiceOption(QAbstractButton* button);

}  // namespace korvane
