// Writes PNGs of the main window in each mode, light and dark, into the folder given
// as the first argument (default: the current folder). A by-hand check, not a test.
//   app_screenshots <folder> [font=<points>] [size=<width>x<height>] [unavailable] [wait]
#include "app/KorvaneApp.h"
#include "app/MainWindow.h"
#include "components/ActivityLight.h"
#include "components/Card.h"
#include "components/DeliveryIcon.h"
#include "components/LogSearchField.h"
#include "components/PortLabel.h"
#include "components/SectionCaption.h"
#include "components/Style.h"
#include "components/Styles.h"
#include "components/TypeBadge.h"
#include "components/ValueMeter.h"
#include "model/Preferences.h"
#include "platform/midi/SimulatedMIDIServices.h"
#include "platform/midi/alsa/AlsaFailureReason.h"
#include "tests/support/ScreenshotTranslation.h"
#include "tests/support/ShellTestSetup.h"

#include <cerrno>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QVBoxLayout>
#include <QMenu>
#include <QMenuBar>
#include <QDir>
#include <QTemporaryDir>
#include <QTimer>

namespace {

// One of each shared component and style, in a card, for a look at them.
QWidget* componentGallery() {
  using namespace korvane;
  // The gallery is a top-level widget with no parent, so main deletes it after both grabs; every
  // widget added below ends up parented to it through the layouts.
  auto* gallery = new QWidget;
  auto* layout = new QVBoxLayout(gallery);
  layout->setContentsMargins(20, 20, 20, 20);
  layout->setSpacing(14);
  layout->addWidget(new SectionCaption(QStringLiteral("Recent")));
  auto* card = new Card;
  auto* badges = new QHBoxLayout;
  // One badge per listed message kind, side by side, so the colours and labels of all kinds can be
  // compared in one picture.
  for (MessageKind kind : {MessageKind::noteOn, MessageKind::noteOff, MessageKind::controlChange, MessageKind::pitchBend,
                           MessageKind::sysex, MessageKind::clock, MessageKind::programChange, MessageKind::channelPressure})
    badges->addWidget(new TypeBadge(kind));
  badges->addStretch(1);
  card->contentLayout()->addLayout(badges);
  auto* lights = new QHBoxLayout;
  // Two lights of the same colour, one switched on and one left idle, to show both states next to
  // each other.
  auto* lit = new ActivityLight(QColor(52, 199, 89));
  lit->setActive(true);
  lights->addWidget(lit);
  lights->addWidget(new ActivityLight(QColor(52, 199, 89)));
  // One icon per listed delivery state, including a failure that carries an error code, so each
  // icon variant appears once.
  for (auto delivery : {RouteHit::Delivery::accepted(), RouteHit::Delivery::awaitingBus(), RouteHit::Delivery::seenOnBus(),
                        RouteHit::Delivery::notSeenOnBus(), RouteHit::Delivery::offline(), RouteHit::Delivery::failed(-10831),
                        RouteHit::Delivery::heldBySysEx()})
    lights->addWidget(new DeliveryIcon(delivery));
  lights->addStretch(1);
  card->contentLayout()->addLayout(lights);
  auto* ports = new QHBoxLayout;
  // The over-long name shows how a PortLabel copes with text wider than its share of the row; the
  // second label takes its kind text from kindDisplayText, and the two differ in their third
  // argument.
  ports->addWidget(new PortLabel(QStringLiteral("Arturia KeyStep 37 MIDI 1 with a very long name indeed"), QStringLiteral("USB"), false));
  ports->addWidget(new PortLabel(QStringLiteral("Midi Through Port-0"),
                                 QString::fromStdString(std::string(kindDisplayText(PortKind::iac))), true));
  card->contentLayout()->addLayout(ports);
  // Meters at 0, 64 and 127, the lowest, middle and highest 7-bit MIDI values.
  for (int value : {0, 64, 127}) {
    auto* meter = new ValueMeter(QColor(255, 149, 0));
    meter->setValue(value);
    card->contentLayout()->addWidget(meter);
  }
  layout->addWidget(card);
  // An empty search field and one holding text, to compare the empty look with the filled one.
  auto* search = new LogSearchField;
  search->setFixedWidth(260);
  layout->addWidget(search);
  auto* filled = new LogSearchField;
  filled->setFixedWidth(260);
  filled->setText(QStringLiteral("note"));
  layout->addWidget(filled);
  // Four glass buttons: plain, held down with setDown, disabled, and one that shows its title; the
  // casts below only give the initializer list a single element type.
  auto* glass = new GlassGroup;
  auto* plain = new GlassButton(QStringLiteral("pause.fill"), QStringLiteral("Pause"));
  auto* pressed = new GlassButton(QStringLiteral("trash"), QStringLiteral("Clear"));
  pressed->setDown(true);
  auto* disabled = new GlassButton(QStringLiteral("square.and.arrow.up"), QStringLiteral("Export"));
  disabled->setEnabled(false);
  auto* titled = new GlassButton(QStringLiteral("square.and.arrow.down"), QStringLiteral("Save"));
  titled->setShowsTitle(true);
  for (QWidget* button : {static_cast<QWidget*>(plain), static_cast<QWidget*>(pressed), static_cast<QWidget*>(disabled),
                          static_cast<QWidget*>(titled)})
    glass->contentLayout()->addWidget(button);
  layout->addWidget(glass);
  auto* links = new QHBoxLayout;
  links->addWidget(new LinkButton(QStringLiteral("Edit")));
  auto* disabledLink = new LinkButton(QStringLiteral("Edit (disabled)"));
  disabledLink->setEnabled(false);
  links->addWidget(disabledLink);
  links->addStretch(1);
  layout->addLayout(links);
  layout->addStretch(1);
  // The size the gallery opens at, and so the size of the grabbed PNG.
  gallery->resize(720, 520);
  return gallery;
}

// One of each standard control the screens use, in every state, to check the style in
// both palettes.
QWidget* controlsGallery() {
  auto* gallery = new QWidget;
  auto* grid = new QGridLayout(gallery);
  grid->setContentsMargins(20, 20, 20, 20);
  grid->setHorizontalSpacing(24);
  grid->setVerticalSpacing(12);
  int row = 0;
  // Places one row of three widgets and disables the third itself, so callers never disable
  // anything; row counts the rows filled so far.
  auto add = [&](QWidget* on, QWidget* off, QWidget* disabled) {
    grid->addWidget(on, row, 0);
    grid->addWidget(off, row, 1);
    grid->addWidget(disabled, row, 2);
    disabled->setEnabled(false);
    ++row;
  };
  // Returns the same button, so it can be created, checked and passed to add in one expression.
  auto checked = [](QAbstractButton* button) {
    button->setChecked(true);
    return button;
  };
  // The disabled box is created checked, showing the disabled-and-checked state; the next row's
  // third box shows disabled and unchecked.
  add(checked(new QCheckBox(QStringLiteral("Hide clock"))), new QCheckBox(QStringLiteral("Off")),
      checked(new QCheckBox(QStringLiteral("Disabled"))));
  // A box in the partially checked state, for the tristate look.
  auto* partial = new QCheckBox(QStringLiteral("Partly"));
  partial->setTristate(true);
  partial->setCheckState(Qt::PartiallyChecked);
  add(partial, new QCheckBox(QStringLiteral("Off")), new QCheckBox(QStringLiteral("Disabled off")));
  add(checked(new QRadioButton(QStringLiteral("While held"))), new QRadioButton(QStringLiteral("100 ms")),
      checked(new QRadioButton(QStringLiteral("Disabled"))));
  // The default button sits next to a plain one, so the style's default look can be compared.
  auto* defaultButton = new QPushButton(QStringLiteral("Save and Switch"));
  defaultButton->setDefault(true);
  add(defaultButton, new QPushButton(QStringLiteral("Cancel")), new QPushButton(QStringLiteral("Disabled")));
  // Each factory builds a fresh widget per call, because a widget can fill only one grid cell; the
  // three copies differ only in the third being disabled by add.
  auto combo = [] {
    auto* box = new QComboBox;
    box->addItems({QStringLiteral("Channel 1"), QStringLiteral("All channels")});
    return box;
  };
  add(combo(), combo(), combo());
  auto spin = [] {
    auto* box = new QSpinBox;
    box->setRange(-48, 48);
    box->setValue(12);
    box->setSuffix(QStringLiteral(" st"));
    return box;
  };
  add(spin(), spin(), spin());
  auto edit = [](const QString& text) {
    auto* line = new QLineEdit(text);
    line->setPlaceholderText(QStringLiteral("Pad name"));
    return line;
  };
  // The middle field is empty, so it shows the "Pad name" placeholder.
  add(edit(QStringLiteral("C major")), edit(QString()), edit(QStringLiteral("Disabled")));
  auto slider = [] {
    auto* s = new QSlider(Qt::Horizontal);
    s->setRange(0, 127);
    s->setValue(90);
    return s;
  };
  add(slider(), slider(), slider());
  auto progress = [] {
    auto* p = new QProgressBar;
    // 60 within QProgressBar's default 0–100 range.
    p->setValue(60);
    return p;
  };
  add(progress(), progress(), progress());
  // The last row mixes three containers, so the list is the one that add disables, while the tabs
  // and the group box stay enabled.
  auto* tabs = new QTabWidget;
  tabs->addTab(new QWidget, QStringLiteral("Routes"));
  tabs->addTab(new QWidget, QStringLiteral("Presets"));
  tabs->setFixedHeight(60);
  auto* group = new QGroupBox(QStringLiteral("Velocity"));
  group->setLayout(new QVBoxLayout);
  group->layout()->addWidget(new QLabel(QStringLiteral("Scale 100 %")));
  auto* list = new QListWidget;
  list->addItems({QStringLiteral("Synth"), QStringLiteral("Midi Through Port-0"), QStringLiteral("Korvane Out")});
  // Row 1 is selected so the selection highlight shows in its disabled form.
  list->setCurrentRow(1);
  list->setFixedHeight(80);
  add(tabs, group, list);
  gallery->resize(760, 620);
  return gallery;
}

}  // namespace

int main(int argc, char** argv) {
  // The QApplication must exist before any font, palette or widget work below.
  QApplication application(argc, argv);
  const korvane::testing::ScreenshotTranslation translation;
  korvane::testing::setUpShellLikeMain();
  // argv[1] is always the folder and options are read from index 2 on, so the folder must be given
  // whenever an option is.
  const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath();
  bool unavailable = false;
  bool focus = false;
  bool wait = false;
  QSize windowSize;  // as the window first opens when none is given
  // Arguments are matched exactly and case-sensitively, unknown ones are ignored, and a later
  // font= or size= replaces an earlier one.
  for (int i = 2; i < argc; ++i) {
    const QByteArray argument(argv[i]);
    if (argument == "unavailable") unavailable = true;
    // focus: the screen at each Tab through the Send page, and with Settings open.
    if (argument == "focus") focus = true;
    // wait: the main window stays open afterwards, at its first size, to be tried by hand
    // (xdotool, a window manager) until it is closed.
    if (argument == "wait") wait = true;
    // font=<points>: the application font a desktop would set.
    if (argument.startsWith("font=")) {
      QFont font = QApplication::font();
      // mid(5) skips "font=", so font=13.5 sets 13.5 points.
      font.setPointSizeF(argument.mid(5).toDouble());
      QApplication::setFont(font);
    }
    // size=<width>x<height>: the main window at that size.
    if (argument.startsWith("size=")) {
      // size=900x640 splits into "900" and "640"; anything that does not split into exactly two
      // parts leaves windowSize invalid, and the window keeps its opening size.
      const QList<QByteArray> sides = argument.mid(5).split('x');
      if (sides.size() == 2) windowSize = QSize(sides[0].toInt(), sides[1].toInt());
    }
  }
  // Preferences and state go into a temporary folder, so a run neither reads nor changes the
  // user's own files; the folder is removed when dir goes out of scope at the end of main.
  QTemporaryDir dir;
  // Simulated services with one source and one destination give the screens a keyboard and a synth
  // without hardware.
  korvane::midi::SimulatedMIDIServices sim;
  sim.addDeviceSource("Keyboard", "com.example.usbmidi", 1001);
  sim.addDeviceDestination("Synth", "com.example.usbmidi", 2001);
  if (unavailable) {
    // Client creation fails with serviceUnavailable, and the setup failure reason is built from
    // ENOENT, so the app launches into its unavailable state.
    sim.setCreateStatus(korvane::midi::SimulatedMIDIServices::CreateStep::client, korvane::midi::status::serviceUnavailable);
    sim.setSetupFailureReason(korvane::midi::alsa::sequencerOpenFailureReason(ENOENT));
  }
  korvane::Preferences preferences(dir.filePath("prefs.ini"));
  korvane::KorvaneApp::Options options;
  // The state folder, the portal and the tray are set so the run does not depend on the desktop or
  // on earlier runs.
  options.stateFolder = dir.filePath("state");
  options.connectToPortal = false;
  options.useTray = false;
  {
    // The app lives in an inner block, so it is destroyed before sim, preferences and dir, which
    // it was built from.
    korvane::KorvaneApp app(sim, preferences, options);
    app.launch();
    if (windowSize.isValid()) app.mainWindow().resize(windowSize);
    // The same loop as processEventsFor: for 600 ms, events are processed in slices of at most 20
    // ms, so theme, layout and animation changes land before each grab.
    auto settle = [] {
      QTimer timer;
      timer.setSingleShot(true);
      timer.start(600);
      while (timer.isActive()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    };
    // Writing appearanceKey is all it takes to switch the theme. Appearance is the outer loop, so
    // the dark pass runs last and the menus below are shot in dark; files are named like
    // <folder>/<mode raw value>-light.png.
    for (const char* appearance : {"light", "dark"}) {
      preferences.setValue(korvane::Preferences::appearanceKey, QString::fromLatin1(appearance));
      for (korvane::AppMode mode : korvane::allAppModes) {
        app.model().setMode(mode);
        settle();
        const QString name = QStringLiteral("%1/%2-%3.png")
                                 .arg(folder, QString::fromStdString(std::string(korvane::rawValue(mode))),
                                      QString::fromLatin1(appearance));
        // grab() renders the widget itself, so other windows covering it do not show in the PNG.
        app.mainWindow().grab().save(name);
      }
    }
    // The menus, in dark.
    for (QAction* menuAction : app.mainWindow().menuBar()->actions()) {
      QMenu* menu = menuAction->menu();
      menu->popup(app.mainWindow().mapToGlobal(QPoint(20, 20)));
      settle();
      menu->grab().save(folder + QStringLiteral("/menu-%1.png").arg(menuAction->text().remove(QLatin1Char('&'))));
      menu->hide();
    }
    // The gallery is shown as its own window in both appearances and deleted after the second
    // grab.
    QWidget* gallery = componentGallery();
    for (const char* appearance : {"light", "dark"}) {
      preferences.setValue(korvane::Preferences::appearanceKey, QString::fromLatin1(appearance));
      gallery->show();
      settle();
      gallery->grab().save(folder + QStringLiteral("/components-%1.png").arg(QString::fromLatin1(appearance)));
    }
    delete gallery;
    QWidget* controls = controlsGallery();
    for (const char* appearance : {"light", "dark"}) {
      preferences.setValue(korvane::Preferences::appearanceKey, QString::fromLatin1(appearance));
      controls->show();
      settle();
      controls->grab().save(folder + QStringLiteral("/controls-%1.png").arg(QString::fromLatin1(appearance)));
    }
    delete controls;
    // For each appearance, in Send mode, Tab is pressed 32 times and the whole screen is grabbed
    // after each press, so focus rings and other windows show; the key goes to the focused widget,
    // or to the main window when nothing has focus.
    if (focus) {
      for (const char* appearance : {"light", "dark"}) {
        preferences.setValue(korvane::Preferences::appearanceKey, QString::fromLatin1(appearance));
        app.model().setMode(korvane::AppMode::send);
        app.mainWindow().activateWindow();
        settle();
        for (int step = 0; step < 32; ++step) {
          QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
          QApplication::sendEvent(QApplication::focusWidget() ? QApplication::focusWidget() : &app.mainWindow(), &tab);
          settle();
          // The step is padded to two digits, so step 7 gives focus-light-07.png and the files
          // sort in order.
          QGuiApplication::primaryScreen()->grabWindow(0).save(
              folder + QStringLiteral("/focus-%1-%2.png").arg(QString::fromLatin1(appearance)).arg(step, 2, 10, QLatin1Char('0')));
        }
        // The settings window is opened, shot from the screen and closed again before the next
        // appearance.
        app.openSettingsWindow();
        settle();
        QGuiApplication::primaryScreen()->grabWindow(0).save(folder + QStringLiteral("/settings-%1.png").arg(QString::fromLatin1(appearance)));
        app.settingsWindowIfOpen()->close();
      }
    }
    if (unavailable) {
      app.mainWindow().show();
      settle();
      // A whole-screen grab rather than grab() on the widget.
      QGuiApplication::primaryScreen()->grabWindow(0).save(folder + QStringLiteral("/screen-unavailable.png"));
    }
    // The opening size is kept so the wait mode can put it back after the compact shot.
    const QSize opened = app.mainWindow().size();
    // With the inspector hidden and the window at 700×600, the compact layout is shot.
    app.model().setShowInspector(false);
    app.mainWindow().resize(700, 600);
    settle();
    app.mainWindow().grab().save(folder + QStringLiteral("/compact-no-inspector.png"));
    if (wait) {
      // Inspector, Monitor mode and size are put back so the window can be tried by hand as it
      // first opened.
      app.model().setShowInspector(true);
      app.model().setMode(korvane::AppMode::monitor);
      app.mainWindow().resize(opened);
      // Closing the last window then ends exec() and, with it, the run.
      QApplication::setQuitOnLastWindowClosed(true);
      QApplication::exec();
    }
  }
  return 0;
}
