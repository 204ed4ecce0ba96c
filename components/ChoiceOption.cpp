/*
 * Gives a checkable button an accessibility interface that reports it as a radio button. The
 * interface is named by the button's text, always checkable, checked while the button is checked,
 * and offers only the press action, which clicks the button. exposeAsChoiceOption hands the button
 * to useOwnAccessibleInterface with this interface type.
 */
#include "components/ChoiceOption.h"

#include <QAbstractButton>
#include <QAccessibleWidget>

#include "components/OwnAccessibleInterface.h"

namespace korvane {

namespace {

class ChoiceOptionAccessible : public QAccessibleWidget {
 public:
  static constexpr char mark[] = "korvaneChoiceOption";
  explicit ChoiceOptionAccessible(QAbstractButton* button) : QAccessibleWidget(button, QAccessible::RadioButton) {}

  QString text(QAccessible::Text kind) const override {
    // Named by its title where it has no name of its own, as a radio button is.
    if (kind == QAccessible::Name && widget()->accessibleName().isEmpty()) return button()->text();
    return QAccessibleWidget::text(kind);
  }
  QAccessible::State state() const override {
    QAccessible::State state = QAccessibleWidget::state();
    // Checkable is reported even if the button itself isn't set checkable.
    state.checkable = true;
    state.checked = button()->isChecked();
    return state;
  }
  QStringList actionNames() const override { return {pressAction()}; }
  void doAction(const QString& name) override {
    // Other action names do nothing. click() goes through the button's normal click path.
    if (name == pressAction()) button()->click();
  }

 private:
  QAbstractButton* button() const { return static_cast<QAbstractButton*>(widget()); }
};

}  // namespace

void exposeAsChoiceOption(QAbstractButton* button) { useOwnAccessibleInterface<ChoiceOptionAccessible>(button); }

}  // namespace korvane
