// The Send screen's widgets on the offscreen platform: the computer keyboard through
// real window key events, the piano keyboard and pads with press-and-hold and a lost
// pointer, the pad editor's notes fields, the control-change sender, the sent log,
// the sidebar and the subtitle.
#include <QAccessible>
#include <QCheckBox>
#include <QKeyEvent>
#include <QComboBox>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QSlider>
#include <QToolButton>

#include "components/EmptyState.h"
#include "components/PressAndHold.h"
#include "components/Styles.h"
#include "send/ControlChangeCard.h"
#include "send/KeyboardCapture.h"
#include "send/KeyboardPlayer.h"
#include "send/PadEditor.h"
#include "send/PadsCard.h"
#include "send/PianoKeyboard.h"
#include "send/SendRules.h"
#include "send/SendSidebar.h"
#include "send/SentLogInspector.h"
#include "send/SentLogModel.h"
#include "send/SendWidgets.h"
#include "tests/send/SendFixture.h"

namespace korvane::send::testing {
namespace {

using ComputerKeyboard = SendFixture;

// The fixture's key map, read off the expected notes: with the base note at 48, A plays 48, K
// plays 60 (an octave up) and the semicolon plays 64. X raises the base by an octave, so the base
// goes from 48 to 60 with A still held.
TEST_F(ComputerKeyboard, KeyMapAndOctaveShifts) {
  press(Qt::Key_A);
  press(Qt::Key_Semicolon);
  press(Qt::Key_K);
  EXPECT_EQ(sent(), (std::vector<std::uint32_t>{on(48), on(64), on(60)}));
  release(Qt::Key_K);
  release(Qt::Key_Semicolon);
  services.clearSent();
  // A held before the octave goes up ends the note it started.
  press(Qt::Key_X);
  EXPECT_EQ(model->keyboardBaseNote(), 60);
  // Releasing A after the octave change sends off(48), not off(60): the player remembers the note
  // each key started and does not recompute it from the new base.
  release(Qt::Key_A);
  press(Qt::Key_A, Qt::ShiftModifier);  // Shift plays the same key
  EXPECT_EQ(sent(), (std::vector<std::uint32_t>{off(48), on(60)}));
  release(Qt::Key_A);
  // At base 0, Z (octave down) leaves the base at 0, so the base never goes below the bottom
  // octave. With every key released, no held note and no per-key entry is left behind.
  model->setKeyboardBaseNote(0);
  press(Qt::Key_Z);
  release(Qt::Key_Z);
  EXPECT_EQ(model->keyboardBaseNote(), 0);
  EXPECT_TRUE(model->heldNotes().empty());
  EXPECT_TRUE(view->player().notesByKey().isEmpty());
}

TEST_F(ComputerKeyboard, HoldingAKeyHoldsItsNoteThroughAutoRepeat) {
  press(Qt::Key_A);
  // The last argument marks each event as auto-repeat. The player ignores these, so one on(48) is
  // sent and one note is held, and only the real release ends it.
  for (int i = 0; i < 5; ++i) {  // X11 repeats a held key as release-and-press pairs
    key(*host, QEvent::KeyRelease, Qt::Key_A, {}, true);
    key(*host, QEvent::KeyPress, Qt::Key_A, {}, true);
  }
  EXPECT_EQ(sent(), (std::vector<std::uint32_t>{on(48)}));
  EXPECT_EQ(model->heldNotes().size(), 1u);
  release(Qt::Key_A);
  EXPECT_EQ(sent(), (std::vector<std::uint32_t>{on(48), off(48)}));
}

// The combo box has the focus, yet the mapped A never reaches it: its press and release are used
// for the note and consumed. Q is not consumed and passes through to the list, as the counter
// records.
TEST_F(ComputerKeyboard, SwallowsTheKeysItUsesBeforeTheFocusedListSeesThem) {
  auto* list = host->findChild<QComboBox*>();
  ASSERT_NE(list, nullptr);
  list->setFocus();
  struct Counter : QObject {
    QList<int> seen;
    // Returning false lets each event go on to the combo box, so the counter only observes and
    // does not change what the list receives.
    bool eventFilter(QObject*, QEvent* event) override {
      if (event->type() == QEvent::KeyPress) seen << static_cast<QKeyEvent*>(event)->key();
      return false;
    }
  } counter;
  list->installEventFilter(&counter);
  press(Qt::Key_A);
  press(Qt::Key_Q);
  release(Qt::Key_Q);
  release(Qt::Key_A);
  EXPECT_EQ(counter.seen, QList<int>{Qt::Key_Q});
  EXPECT_EQ(sent(), (std::vector<std::uint32_t>{on(48), off(48)}));
}

TEST_F(ComputerKeyboard, MenusTextFieldsAndDialogsKeepTheirKeys) {
  // Ctrl, Alt or Meta: the key belongs to the menus; a release with Ctrl held keeps the note.
  press(Qt::Key_A, Qt::ControlModifier);
  press(Qt::Key_S, Qt::AltModifier);
  EXPECT_TRUE(sent().empty());
  press(Qt::Key_A);
  release(Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(model->heldNotes().size(), 1u);
  EXPECT_TRUE(view->player().notesByKey().contains(QLatin1Char('a')));
  release(Qt::Key_A);
  EXPECT_TRUE(model->heldNotes().empty());
  services.clearSent();

  // Typing into a text field of the window plays nothing.
  auto* field = new QLineEdit(host.get());
  host->layout()->addWidget(field);
  field->show();
  field->setFocus();
  press(Qt::Key_A);
  release(Qt::Key_A);
  EXPECT_EQ(field->text(), "a");
  EXPECT_TRUE(sent().empty());
  field->clearFocus();
  view->setFocus();

  // A modal dialog open over the window: nothing.
  auto* box = new QMessageBox(QMessageBox::Information, QStringLiteral("T"), QStringLiteral("M"), QMessageBox::Ok,
                              host.get());
  // A window-modal box blocks the whole window. The processEvents call lets it open before the
  // keys are sent, and no notes are played while it is up.
  box->setWindowModality(Qt::WindowModal);
  box->open();
  QCoreApplication::processEvents();
  press(Qt::Key_D);
  release(Qt::Key_D);
  EXPECT_TRUE(sent().empty());
  box->done(0);
  delete box;
}

TEST_F(ComputerKeyboard, ServesItsOwnWindowWhicheverWindowHadFocusWhenItStarted) {
  QWidget other;
  other.resize(200, 100);
  // The Send view appears while another window has the keyboard.
  view->hide();
  show(other);
  view->show();
  EXPECT_TRUE(view->capture()->isInstalled());
  key(other, QEvent::KeyPress, Qt::Key_A);
  key(other, QEvent::KeyRelease, Qt::Key_A);
  EXPECT_TRUE(sent().empty());
  show(*host);
  press(Qt::Key_A);
  release(Qt::Key_A);
  EXPECT_EQ(sent(), (std::vector<std::uint32_t>{on(48), off(48)}));
  // Off screen, the capture is gone.
  view->hide();
  EXPECT_FALSE(view->capture()->isInstalled());
  press(Qt::Key_A);
  EXPECT_EQ(sent().size(), 2u);
}

TEST_F(ComputerKeyboard, LatchAndTimedLengthsLeaveKeyUpsAlone) {
  // With latch on, one press and release keeps the note held, and a second press ends it. With a
  // 100 ms note length, the key-up leaves the note held as well, and only the timer ends it, which
  // spinUntil waits for.
  model->setLatch(true);
  press(Qt::Key_A);
  release(Qt::Key_A);
  EXPECT_EQ(model->heldNotes().size(), 1u);
  press(Qt::Key_A);
  release(Qt::Key_A);
  EXPECT_TRUE(model->heldNotes().empty());
  model->setLatch(false);
  model->setNoteLength(NoteLength::ms100);
  press(Qt::Key_D);
  release(Qt::Key_D);
  EXPECT_EQ(model->heldNotes().size(), 1u);
  EXPECT_TRUE(spinUntil([&] { return model->heldNotes().empty(); }));
}

TEST_F(ComputerKeyboard, ReleasingAKeyEndsTheSameNoteFromAPadToo) {
  // playNotes({48}) and the A key both play 48 on channel 1, so only one note is held. The second
  // playNotes({48}) is on channel 2, so two notes are held. Releasing A then clears both held 48s,
  // on either channel.
  model->playNotes({48});  // from a pad, say
  press(Qt::Key_A);         // plays 48 again: the pad's note is replaced
  model->setSendChannel(2);
  model->playNotes({48});  // on another channel: a second held 48
  ASSERT_EQ(model->heldNotes().size(), 2u);
  release(Qt::Key_A);
  EXPECT_TRUE(model->heldNotes().empty());
}

using PianoKeys = SendFixture;

TEST_F(PianoKeys, DragPressesAndReleasesKeyByKeyAndALostPointerEndsIt) {
  PianoKeyboard* keyboard = view->keyboard();
  const auto& white = keyboard->keys().white;
  // With the base at 48 there are 15 white keys. The points sit 50 pixels below each key's center.
  ASSERT_EQ(white.size(), 15u);
  const QPoint c = white[0].rect.center().toPoint() + QPoint(0, 50);
  const QPoint d = white[1].rect.center().toPoint() + QPoint(0, 50);
  // The drag from C to D sends off(48) and then on(50). A move to x = -20 with the button still
  // down ends D and leaves no active key. Coming back over C plays 48 again without a new press.
  QTest::mousePress(keyboard, Qt::LeftButton, {}, c);
  QTest::mouseMove(keyboard, d);
  QMouseEvent offKeys(QEvent::MouseMove, QPointF(-20, 50), keyboard->mapToGlobal(QPointF(-20, 50)), Qt::NoButton,
                      Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(keyboard, &offKeys);
  EXPECT_EQ(keyboard->activeNote(), std::nullopt);
  QTest::mouseMove(keyboard, c);
  EXPECT_EQ(sent(), (std::vector<std::uint32_t>{on(48), off(48), on(50), off(50), on(48)}));
  EXPECT_EQ(keyboard->targetLight(48).source, LightSource::sent);
  // The window loses the pointer before the button comes up: the note ends anyway.
  keyboard->hide();
  EXPECT_EQ(sent().back(), off(48));
  EXPECT_EQ(keyboard->activeNote(), std::nullopt);
  keyboard->show();
  QTest::mousePress(keyboard, Qt::LeftButton, {}, d);
  QWidget other;
  show(other);
  EXPECT_EQ(sent().back(), off(50));
  EXPECT_TRUE(model->heldNotes().empty());
}

TEST_F(PianoKeys, LightsFollowHeldAndIncomingNotes) {
  PianoKeyboard* keyboard = view->keyboard();
  // Incoming 48 at velocity 10 and a sent 48 at velocity 127 land on the same key. The sent one
  // wins and lights at full level 1.0, while 52 shows as incoming. allNotesOff darkens both keys.
  model->setIncomingNotes({{52, 64}, {48, 10}});
  model->setVelocity(127);
  model->playNotes({48});
  EXPECT_EQ(keyboard->targetLight(48), (KeyLight{LightSource::sent, 1.0}));
  EXPECT_EQ(keyboard->targetLight(52).source, LightSource::incoming);
  model->allNotesOff();
  EXPECT_EQ(keyboard->targetLight(48).level, 0);
  EXPECT_EQ(keyboard->targetLight(52).level, 0);
  // At base 60 the range starts at C4, and the accessible name ends two octaves up, at C6.
  model->setKeyboardBaseNote(60);
  EXPECT_EQ(keyboard->keys().white.front().note, 60);
  EXPECT_EQ(keyboard->accessibleName(), "Keyboard, C4 to C6");
}

using Pads = SendFixture;

TEST_F(Pads, APadPlaysItsChordWhileHeldAndLightsWithIt) {
  PadButton* pad = view->padsCard()->buttons().at(0);
  const std::vector<int> notes = pad->pad().notes;
  ASSERT_FALSE(notes.empty());
  QTest::mousePress(pad, Qt::LeftButton, {}, pad->rect().center());
  // Moving within a held pad does not press it again, so the on count stays at the chord's size.
  // The release sends one off for each note, doubling the count.
  QTest::mouseMove(pad, pad->rect().center() + QPoint(30, 5));  // moving doesn't press again
  EXPECT_EQ(sent().size(), notes.size());
  EXPECT_TRUE(pad->isActive());
  QTest::mouseRelease(pad, Qt::LeftButton, {}, pad->rect().center());
  EXPECT_EQ(sent().size(), 2 * notes.size());
  EXPECT_FALSE(pad->isActive());
  // Hidden while held (the mode changed): the chord ends.
  QTest::mousePress(pad, Qt::LeftButton, {}, pad->rect().center());
  EXPECT_EQ(model->heldNotes().size(), notes.size());
  // Hiding the view while a pad is held ends the chord and also resets its press-and-hold state.
  view->hide();
  EXPECT_TRUE(model->heldNotes().empty());
  EXPECT_FALSE(pad->pressAndHold()->isDown());
}

TEST_F(Pads, EmptyPadNeverLightsAndColumnsFollowTheWidth) {
  auto pads = model->pads();
  // A pad with no notes sends nothing when pressed and does not light. The column count of the
  // pads card comes from padColumnCount of its width.
  pads[0].notes.clear();
  model->setPads(pads);
  PadButton* pad = view->padsCard()->buttons().at(0);
  QTest::mousePress(pad, Qt::LeftButton, {}, pad->rect().center());
  EXPECT_TRUE(sent().empty());
  EXPECT_FALSE(pad->isActive());
  QTest::mouseRelease(pad, Qt::LeftButton, {}, pad->rect().center());
  EXPECT_EQ(view->padsCard()->columns(), padColumnCount(view->padsCard()->width()));
}

// Reached with Tab, a pad plays with Space as with the pointer: held while the key is down
// (auto-repeat doesn't play it again), let go when the key or the focus goes.
TEST_F(Pads, SpacePlaysAFocusedPadWhileItIsHeld) {
  PadButton* pad = view->padsCard()->buttons().at(0);
  const std::size_t notes = pad->pad().notes.size();
  pad->setFocus(Qt::TabFocusReason);
  QTest::keyPress(pad, Qt::Key_Space);
  // The last argument marks this press as auto-repeat. It adds no notes, so the sent count still
  // equals the chord size.
  QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "), true);
  QCoreApplication::sendEvent(pad, &repeat);
  EXPECT_EQ(model->heldNotes().size(), notes);
  EXPECT_EQ(sent().size(), notes);
  QTest::keyRelease(pad, Qt::Key_Space);
  EXPECT_TRUE(model->heldNotes().empty());
  QTest::keyPress(pad, Qt::Key_Space);
  EXPECT_EQ(model->heldNotes().size(), notes);
  // Losing the focus while Space is down lets the chord go, just as a key release would.
  pad->clearFocus();
  EXPECT_TRUE(model->heldNotes().empty());
}

TEST_F(Pads, TheAccessibilityPressPlaysAndLetsGo) {
  PadButton* pad = view->padsCard()->buttons().at(0);
  QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(pad);
  ASSERT_NE(accessible, nullptr);
  QAccessibleActionInterface* actions = accessible->actionInterface();
  ASSERT_NE(actions, nullptr);
  EXPECT_EQ(accessible->role(), QAccessible::Button);
  // Without latch, the accessibility press is a full press and release: each note is sent on and
  // then off, and nothing stays held. With latch on, the same action leaves the chord held.
  actions->doAction(QAccessibleActionInterface::pressAction());
  EXPECT_EQ(sent().size(), 2 * pad->pad().notes.size());
  EXPECT_TRUE(model->heldNotes().empty());
  model->setLatch(true);  // with latch on, a press toggles
  actions->doAction(QAccessibleActionInterface::pressAction());
  EXPECT_EQ(model->heldNotes().size(), pad->pad().notes.size());
}

using Editor = SendFixture;

TEST_F(Editor, NotesFieldsTakeAWholeValidTextAndResetReloadsThem) {
  auto pads = model->pads();
  // Opening the editor rewrites these stored notes to what their names can show: 200 becomes 127,
  // and the list is cut to its first eight notes.
  pads[1].notes = {200, 1, 2, 3, 4, 5, 6, 7, 8, 9};  // as a state file might hold them
  model->setPads(pads);
  view->editPads();
  PadEditor* editor = view->padEditor();
  ASSERT_NE(editor, nullptr);
  // Shown, a row's notes are written back as their names stand for them.
  EXPECT_EQ(model->pads()[1].notes, (std::vector<int>{127, 1, 2, 3, 4, 5, 6, 7}));
  NotesField* notes = editor->rows()[0].notes;
  const QUuid id = editor->rows()[0].padID;
  const auto before = model->pads()[0].notes;
  // "G" without an octave is not valid, so the pad keeps its notes until the full "C4 E4 G4" gives
  // 60, 64 and 67. An empty field also leaves the stored notes unchanged.
  notes->setText(QStringLiteral("C4 E4 G"));
  EXPECT_EQ(model->pads()[0].notes, before);
  notes->setText(QStringLiteral("C4 E4 G4"));
  EXPECT_EQ(model->pads()[0].notes, (std::vector<int>{60, 64, 67}));
  notes->setText(QString());
  EXPECT_EQ(model->pads()[0].notes, (std::vector<int>{60, 64, 67}));
  QTest::keyClicks(editor->rows()[0].name, QStringLiteral("!"));
  EXPECT_EQ(model->pads()[0].name.back(), '!');
  // While the editor is open the computer keyboard plays nothing.
  press(Qt::Key_A);
  EXPECT_TRUE(sent().empty());

  // Reset brings back the default pads but keeps each row's pad ID. It reloads the notes field and
  // the name field from the defaults, using C4 as middle C for the notes text.
  editor->resetButton()->click();
  EXPECT_EQ(model->pads(), defaultPads());
  EXPECT_EQ(editor->rows()[0].padID, id);
  EXPECT_EQ(notes->text(), notesText(defaultPads()[0].notes, MiddleC::c4));
  EXPECT_EQ(editor->rows()[0].name->text(), QString::fromStdString(defaultPads()[0].name));
  // A keystroke after the reset writes what the field now shows.
  notes->end(false);
  notes->insert(QStringLiteral(" "));
  EXPECT_EQ(model->pads()[0].notes, defaultPads()[0].notes);
  editor->doneButton()->click();
  EXPECT_TRUE(spinUntil([&] { return view->padEditor() == nullptr; }));
}

using ControlChange = SendFixture;

TEST_F(ControlChange, LiveDragSendsOncePerRoundedValue) {
  ControlChangeCard* card = view->controlChangeCard();
  EXPECT_EQ(card->controllerMenu()->text(), "Brightness");
  EXPECT_EQ(card->sendButton()->text(), "Send CC 74");
  card->setValue(66);  // live off: nothing
  EXPECT_TRUE(sent().empty());
  model->setCcValue(64);
  card->liveSwitch()->click();
  EXPECT_TRUE(model->ccLive());
  EXPECT_TRUE(sent().empty());  // turning it on sends nothing by itself
  // The slider moves in quarter steps from 64 to 70, while the stored value is already 64. The
  // rounded value passes through 65, 66, 67, 68, 69 and 70, giving six sends. In voice()'s layout,
  // the last one is B0 4A 46: controller 74, value 70.
  for (int step = 64 * 4; step <= 70 * 4; ++step) card->valueSlider()->setValue(step * ControlChangeCard::sliderSteps / 4);
  EXPECT_EQ(sent().size(), 6u);
  EXPECT_EQ(sent().back(), 0x20B04A46u);
  // Jumping straight to 100 sends one message, not one for each value in between.
  card->setValue(100);  // a jump sends only where it lands
  EXPECT_EQ(sent().size(), 7u);
  EXPECT_EQ(model->sentLog().front().detail, "CC 74 \u00B7 100");

  QAction* volume = nullptr;
  for (QAction* action : card->controllerMenu()->menu()->actions()) {
    if (action->text() == QStringLiteral("7 \u00B7 Volume")) volume = action;
  }
  ASSERT_NE(volume, nullptr);
  QSignalSpy changes(model.get(), &AppModel::ccNumberChanged);
  // Triggering the same controller twice changes it only once.
  volume->trigger();
  volume->trigger();
  EXPECT_EQ(changes.count(), 1);
  EXPECT_EQ(card->sendButton()->text(), "Send CC 7");
  model->setCcNumber(2);
  // From controller 2, the stepper goes up to 3, which has no name in the menu and shows as
  // "Undefined". Sending then gives B0 03 64: controller 3 with the value 100 left from before.
  card->controllerStepper()->upButton()->click();
  EXPECT_EQ(model->ccNumber(), 3);
  EXPECT_EQ(card->controllerMenu()->text(), "Undefined");
  card->sendButton()->click();
  EXPECT_EQ(sent().back(), 0x20B00364u);
  // Without a destination, the send button is disabled and the subtitle says so.
  model->setSendDestinationID(std::nullopt);
  EXPECT_FALSE(card->sendButton()->isEnabled());
  EXPECT_EQ(view->subtitle(), "No destination");
}

using Frame = SendFixture;

TEST_F(Frame, SubtitleControlsAndWidthRules) {
  QSignalSpy subtitles(view, &SendView::subtitleChanged);
  EXPECT_EQ(view->subtitle(), QStringLiteral("Ch 1 \u00B7 Vel 100"));
  // The channel goes from 1 to 2. Both velocities round to 64, so the second call writes nothing.
  // That leaves two subtitle changes: one for the channel and one for the velocity.
  view->channelStepper()->upButton()->click();
  view->setVelocity(64.49);
  view->setVelocity(64.4);  // the same rounded value: nothing written
  EXPECT_EQ(view->subtitle(), QStringLiteral("Ch 2 \u00B7 Vel 64"));
  EXPECT_EQ(subtitles.count(), 2);
  // One octave down from base 48 is 36, shown as C2. Setting the middle C preference to C3
  // relabels the same note C1.
  view->octaveDownButton()->click();
  EXPECT_EQ(view->octaveLabel()->text(), "C2");
  preferences.setValue(Preferences::middleCKey, QStringLiteral("C3"));
  EXPECT_EQ(view->octaveLabel()->text(), "C1");
  view->noteLengthPicker()->setCurrentIndex(3);
  emit view->noteLengthPicker()->activated(3);
  EXPECT_EQ(model->noteLength(), NoteLength::ms500);
  view->latchPicker()->segment(1)->click();
  EXPECT_TRUE(model->latch());

  // The cards stack at a scroll area width of 743 and sit side by side from 744. The control
  // column count comes from the viewport width less 48.
  host->resize(743 + 40, 900);  // the scroll area is the host's width less its margins
  ASSERT_TRUE(spinUntil([&] { return view->scrollArea()->width() > 0; }));
  view->scrollArea()->resize(743, 800);
  EXPECT_TRUE(view->stackCards());
  view->scrollArea()->resize(744, 800);
  EXPECT_FALSE(view->stackCards());
  EXPECT_EQ(view->controlColumns(), controlColumnCount(view->scrollArea()->viewport()->width() - 48));

  model->playNotes({60});
  view->allNotesOffButton()->click();
  EXPECT_EQ(model->sentLog().front().detail, "All Notes Off \u00B7 16 ch");
  EXPECT_EQ(view->allNotesOffButton()->toolTip(),
            "Release held notes and send All Notes Off on every channel (Ctrl+.)");
}

TEST_F(Frame, SidebarPicksTheDestination) {
  services.addAppDestination("Sampler", 3001);
  model->refreshPorts();
  SendSidebar sidebar(*model);
  // The fixture's synth starts as the selected row. Each row named Sampler is selected in turn, so
  // the last such row stays selected and the destination becomes 3001.
  ASSERT_GE(sidebar.list()->count(), 2);
  EXPECT_FALSE(sidebar.showsEmptyState());
  const int row = sidebar.list()->currentRow();
  EXPECT_EQ(model->outputs()[static_cast<std::size_t>(row)].uniqueID, services.uniqueIDOf(synth));
  for (int i = 0; i < sidebar.list()->count(); ++i) {
    if (model->outputs()[static_cast<std::size_t>(i)].name == "Sampler") sidebar.list()->setCurrentRow(i);
  }
  EXPECT_EQ(model->sendDestinationID(), 3001);
  // With no outputs, the sidebar shows its empty state, and the view's subtitle reports that there
  // is no destination.
  model->setOutputs({});
  EXPECT_TRUE(sidebar.showsEmptyState());
  EXPECT_EQ(sidebar.emptyState()->title(), "No MIDI Outputs");
  EXPECT_EQ(sidebar.emptyState()->description(),
            "Connect a MIDI device, or start an application that offers MIDI ports.");
  EXPECT_EQ(view->subtitle(), "No destination");
}

using SentLog = SendFixture;

TEST_F(SentLog, RowsShowKindTimeDetailAndBytesAndFollowIncrementally) {
  SentLogInspector inspector(*model);
  EXPECT_TRUE(inspector.showsEmptyState());
  EXPECT_FALSE(inspector.clearButton()->isEnabled());
  EXPECT_EQ(inspector.emptyState()->title(), "Nothing sent yet");
  model->sendCC();
  EXPECT_FALSE(inspector.showsEmptyState());
  const SentEntry* entry = inspector.rows()->entry(0);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(sentKindText(*entry), "Control");
  // The default controller 74 at value 64 shows as B0 4A 40. A time of 75.5 seconds shows as
  // 01:15.500: 1 minute and 15.5 seconds.
  EXPECT_EQ(sentBytesText(*entry), "B0 4A 40");
  EXPECT_TRUE(sentTimeText(*entry).contains(QLatin1Char(':')));
  SentEntry late;
  late.time = 75.5;
  EXPECT_EQ(sentTimeText(late), "01:15.500");

  QSignalSpy inserts(inspector.rows(), &QAbstractItemModel::rowsInserted);
  // After 231 sends, the rows stop at 200. Each send still inserts one row, and the model is never
  // reset, so 230 inserts are signalled. Row by row, the rows follow the model's sent log in the
  // same order.
  for (int i = 0; i < 230; ++i) model->sendCC();
  EXPECT_EQ(inspector.rows()->rowCount(), 200);
  EXPECT_EQ(inspector.rows()->resets(), 0);
  EXPECT_EQ(inserts.count(), 230);
  for (int row = 0; row < 200; ++row) {
    EXPECT_EQ(inspector.rows()->entry(row)->id, model->sentLog()[static_cast<std::size_t>(row)].id);
  }
  inspector.clearButton()->click();
  EXPECT_TRUE(model->sentLog().empty());
  EXPECT_EQ(inspector.rows()->rowCount(), 0);
  EXPECT_TRUE(inspector.showsEmptyState());
}

}  // namespace
}  // namespace korvane::send::testing
