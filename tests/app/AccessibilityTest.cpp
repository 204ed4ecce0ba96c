// What a screen reader is told, as Qt's accessibility bridge reports it: the log is named,
// a choice of one of several reads as radio buttons, and only what shows reports itself
// showing or focused.
#include "tests/app/AppFixture.h"

#include "app/ModePicker.h"
#include "menubar/SettingsForm.h"
#include "monitor/LogTableView.h"
#include "send/SendSidebar.h"
#include "send/SendView.h"
#include "send/SendWidgets.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QListView>
#include <QListWidget>

namespace korvane::testing {
namespace {

struct AccessibilityTest : LaunchedAppFixture {
  static QAccessibleInterface* accessible(QWidget* widget) { return QAccessible::queryAccessibleInterface(widget); }

  // Each widget of `window`, and each row of its pages' lists, that the bridge says is
  // showing while the widget is hidden, or focused while the widget hasn't the focus.
  static QStringList misreported(QWidget& window, const QString& where) {
    QStringList wrong;
    for (QWidget* widget : window.findChildren<QWidget*>()) {
      QAccessibleInterface* reported = accessible(widget);
      if (!reported) continue;
      const QString name = QStringLiteral("%1: %2 %3")
                               .arg(where, QString::fromLatin1(widget->metaObject()->className()),
                                    widget->accessibleName().isEmpty() ? widget->objectName() : widget->accessibleName());
      std::vector<std::pair<QAccessibleInterface*, QString>> elements{{reported, name}};
      // A list's rows are no widgets of their own (a combo box's list is its popup's).
      if (qobject_cast<QListView*>(widget) && widget->window() == &window)
        for (int i = 0; i < reported->childCount(); ++i)
          if (QAccessibleInterface* row = reported->child(i); row && !row->object())
            elements.emplace_back(row, name + QStringLiteral(", ") + row->text(QAccessible::Name));
      for (const auto& [element, what] : elements) {
        const QAccessible::State state = element->state();
        if (!widget->isVisible() && !state.invisible) wrong << what + QStringLiteral(" reports itself showing");
        if (state.focused && QApplication::focusWidget() != widget) wrong << what + QStringLiteral(" reports the focus");
      }
    }
    return wrong;
  }
};

TEST_F(AccessibilityTest, TheMonitorLogIsNamed) {
  showPage<QWidget>(AppMode::monitor);
  auto* log = window().findChild<monitor::LogTableView*>();
  ASSERT_NE(log, nullptr);
  EXPECT_FALSE(accessible(log)->text(QAccessible::Name).isEmpty());
  EXPECT_EQ(accessible(log)->role(), QAccessible::Table);
  // Hidden behind the empty log's placeholder until a message arrives.
  EXPECT_EQ(bool(accessible(log)->state().invisible), !log->isVisible());
}

// The mode segments, the C3/C4 choice and the keyboard's Play/Latch: each button a radio
// button, checkable, checked exactly when it is the choice, one of them checked; a click
// moves the check.
TEST_F(AccessibilityTest, ASingleChoiceReadsAsRadioButtons) {
  app->openSettingsWindow();
  menubar::SettingsForm* settings = app->settingsWindowIfOpen();
  ASSERT_NE(settings, nullptr);
  SegmentedControl* modes = window().modePicker()->control();
  struct Choice {
    const char* what;
    std::vector<QAbstractButton*> buttons;
  };
  send::SegmentedPicker* playOrLatch = window().findChild<send::SendView*>()->latchPicker();
  ASSERT_NE(playOrLatch, nullptr);
  const Choice choices[] = {
      {"mode", {modes->segment(AppMode::monitor), modes->segment(AppMode::send), modes->segment(AppMode::routing)}},
      {"note names", {settings->middleCButton(MiddleC::c3), settings->middleCButton(MiddleC::c4)}},
      {"keyboard play or latch", {playOrLatch->segment(0), playOrLatch->segment(1)}},
  };
  for (const Choice& choice : choices) {
    for (QAbstractButton* clicked : {choice.buttons.back(), choice.buttons.front()}) {
      clicked->click();
      QCoreApplication::processEvents();
      int checked = 0;
      for (QAbstractButton* button : choice.buttons) {
        QAccessibleInterface* reported = accessible(button);
        SCOPED_TRACE(std::string(choice.what) + ", " + button->text().toStdString());
        EXPECT_EQ(reported->role(), QAccessible::RadioButton);
        EXPECT_EQ(reported->text(QAccessible::Name), button->text());
        EXPECT_TRUE(reported->state().checkable);
        EXPECT_EQ(bool(reported->state().checked), button == clicked);
        checked += reported->state().checked ? 1 : 0;
      }
      EXPECT_EQ(checked, 1) << choice.what;
    }
  }
}

// Send's destination list has the focus, then Routing takes the window by its shortcut:
// the list, now hidden, reports itself neither showing nor focused, and nothing in any
// mode reports a focus it hasn't or a showing it doesn't.
TEST_F(AccessibilityTest, OnlyWhatShowsReportsItselfShowingOrFocused) {
  showPage<QWidget>(AppMode::send);
  QListWidget* destinations = window().findChild<send::SendSidebar*>()->list();
  window().activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window()));
  destinations->setFocus(Qt::TabFocusReason);
  ASSERT_TRUE(destinations->hasFocus());
  EXPECT_TRUE(accessible(destinations)->state().focused);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_3, Qt::ControlModifier);
  QCoreApplication::processEvents();
  ASSERT_EQ(model().mode(), AppMode::routing);
  EXPECT_FALSE(destinations->isVisible());
  EXPECT_TRUE(accessible(destinations)->state().invisible);
  EXPECT_FALSE(accessible(destinations)->state().focused);
  QStringList wrong;
  for (AppMode mode : allAppModes) {
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &window(),
                    static_cast<Qt::Key>(Qt::Key_1 + static_cast<int>(mode)), Qt::ControlModifier);
    QCoreApplication::processEvents();
    wrong << misreported(window(), QString::fromUtf8(rawValue(mode).data(), qsizetype(rawValue(mode).size())));
  }
  EXPECT_TRUE(wrong.isEmpty()) << wrong.join('\n').toStdString();
}

}  // namespace
}  // namespace korvane::testing
