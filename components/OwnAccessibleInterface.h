#pragma once
// Gives chosen widgets an accessibility interface of Korvane's own in place of Qt's: the
// widget is marked, and a factory installed once per interface makes the interface for
// the marked ones. `Interface` names its mark (`static constexpr char mark[]`) and is made
// from a `Widget*`.

#include <QAccessible>
#include <QObject>
#include <QVariant>

namespace korvane {

// Call before anything asks `widget` for its interface: Qt keeps the first one made.
template <class Interface, class Widget>
void useOwnAccessibleInterface(Widget* widget) {
  static const bool factoryInstalled = [] {
    QAccessible::installFactory([](const QString&, QObject* object) -> QAccessibleInterface* {
      auto* marked = qobject_cast<Widget*>(object);
      return marked && marked->property(Interface::mark).toBool() ? new Interface(marked) : nullptr;
    });
    return true;
  }();
  Q_UNUSED(factoryInstalled);
  widget->setProperty(Interface::mark, true);
}

}  // namespace korvane
