// The shared components and styles.
#include "components/ActivityLight.h"
#include "components/Colors.h"
#include "components/DataDocument.h"
#include "components/Delivery.h"
#include "components/DeliveryIcon.h"
#include "components/EmptyState.h"
#include "components/Icons.h"
#include "components/LogSearchField.h"
#include "components/PortLabel.h"
#include "components/PressAndHold.h"
#include "platform/midi/MIDIServices.h"
#include "components/SectionCaption.h"
#include "components/Style.h"
#include "components/Styles.h"
#include "components/Theme.h"
#include "components/TypeBadge.h"
#include "components/ValueMeter.h"
#include "tests/support/ApplicationFont.h"
#include "tests/support/EventLoop.h"
#include "tests/support/SmallFileSystem.h"

#include <QApplication>
#include <QEnterEvent>
#include <QTemporaryDir>
#include <QTest>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace korvane {
namespace {

using Delivery = RouteHit::Delivery;
using theme::SystemColor;

// The placeholder sits in a layout as the screens put it; its description wraps to the
// width it gets and keeps every line, in a narrow pane and a wide one.
TEST(EmptyState, ALongDescriptionWrapsWithoutLosingLines) {
  const QString description = QStringLiteral(
      "Play something on an enabled input. Other apps can send to \u201CA Rather Long Virtual Destination Name\u201D too.");
  // Each width builds a fresh host, shown at 1200 pixels first, so the placeholder is added to a
  // page already on screen and only then narrowed to 260, 420 or 900.
  for (const int width : {260, 420, 900}) {
    QStackedWidget host;
    host.addWidget(new QLabel(QStringLiteral("another page")));
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    host.addWidget(page);
    host.setCurrentWidget(page);
    host.resize(1200, 600);
    host.show();
    QCoreApplication::processEvents();
    // Added to a page that is already shown, then the pane narrows.
    auto* state = new EmptyState(QStringLiteral("Waiting for MIDI\u2026"), QStringLiteral("waveform.path"), description);
    state->setAction(QStringLiteral("Resume"));
    layout->addWidget(state);
    host.resize(width, 600);
    QCoreApplication::processEvents();
    QLabel* text = nullptr;
    // The description label is found by its text; if no label holds the whole description, the
    // ASSERT stops the test.
    for (auto* label : state->findChildren<QLabel*>()) {
      if (label->text() == description) text = label;
    }
    ASSERT_NE(text, nullptr);
    // A right edge inside the placeholder means no line runs past the pane, and a height of at
    // least heightForWidth at the label's own width means no wrapped line is clipped; the width is
    // streamed so a failure names its case.
    EXPECT_LE(text->geometry().right(), state->width()) << width;
    EXPECT_GE(text->height(), text->heightForWidth(text->width())) << width;
  }
}

TEST(Delivery, LabelsSymbolsAndColoursOfEveryState) {
  const QPalette palette = theme::lightPalette();
  struct Case {
    Delivery delivery;
    const char* label;
    const char* symbol;
    QColor colour;
  };
  // Each state with its expected label, symbol name and colour; four share the secondary colour,
  // so only the bus results and the failure carry a colour of their own.
  const Case cases[] = {
      {Delivery::accepted(), "Sent", "checkmark", theme::semantic(theme::Semantic::secondary, palette)},
      {Delivery::awaitingBus(), "Checking the bus…", "ellipsis", theme::semantic(theme::Semantic::secondary, palette)},
      {Delivery::seenOnBus(), "Seen on bus", "checkmark.circle.fill", theme::system(SystemColor::green, palette)},
      {Delivery::notSeenOnBus(), "Not seen on bus", "exclamationmark.triangle.fill", theme::system(SystemColor::orange, palette)},
      {Delivery::offline(), "Not sent: offline", "powerplug.portrait", theme::semantic(theme::Semantic::secondary, palette)},
      {Delivery::failed(-10831), "Failed (error -10831)", "xmark.octagon.fill", theme::system(SystemColor::red, palette)},
      {Delivery::heldBySysEx(), "Waiting for a SysEx…", "hourglass", theme::semantic(theme::Semantic::secondary, palette)},
  };
  // Here every explanation need only be non-empty; exact wording is checked below for failures and
  // by prefix for acceptance.
  for (const Case& c : cases) {
    EXPECT_EQ(deliveryLabel(c.delivery), QString::fromUtf8(c.label));
    EXPECT_EQ(deliverySymbol(c.delivery), QString::fromLatin1(c.symbol));
    EXPECT_EQ(deliveryColor(c.delivery, palette), c.colour) << c.label;
    EXPECT_FALSE(deliveryExplanation(c.delivery).isEmpty());
  }
  // With a status whose meaning is known, the meaning follows the number inside the parentheses;
  // the next check gives the same sentence with the number alone.
  EXPECT_EQ(deliveryExplanation(Delivery::failed(-10831)),
            "The MIDI system refused the message (MIDI error -10831: Korvane's MIDI ports aren't open). The output "
            "may have just disconnected.");
  // A status without a known meaning keeps its number alone.
  EXPECT_EQ(deliveryExplanation(Delivery::failed(-50)),
            "The MIDI system refused the message (MIDI error -50). The output may have just disconnected.");
  EXPECT_TRUE(deliveryExplanation(Delivery::accepted()).startsWith("The MIDI system accepted the message"));
  // The rest of a SysEx that Korvane cut short: not the system's refusal.
  EXPECT_TRUE(deliveryExplanation(Delivery::failed(midi::status::sysexCut)).startsWith("Korvane cut this SysEx"));
}

TEST(Delivery, IconCarriesTheLabelAsItsAccessibleName) {
  // Built as accepted and then changed, so the name and symbol must follow setDelivery, not only
  // the constructor.
  DeliveryIcon icon(Delivery::accepted());
  icon.setDelivery(Delivery::failed(-10831));
  EXPECT_EQ(icon.accessibleName(), "Failed (error -10831)");
  EXPECT_EQ(icon.symbolName(), "xmark.octagon.fill");
}

TEST(Colours, KindAndGroupColoursDifferOnlyForNoteOff) {
  const QPalette palette = theme::lightPalette();
  // Note off, pitch bend, SysEx and every system kind are left out of this loop; every other kind
  // must take exactly its group's colour, and note off, pitch bend and clock are then checked on
  // their own.
  for (MessageKind kind : allMessageKinds) {
    if (kind == MessageKind::noteOff || kind == MessageKind::pitchBend || kind == MessageKind::sysex ||
        groupOf(kind) == MessageGroup::system)
      continue;
    EXPECT_EQ(kindColor(kind, palette), groupColor(groupOf(kind), palette)) << static_cast<int>(kind);
  }
  EXPECT_EQ(kindColor(MessageKind::noteOff, palette), theme::semantic(theme::Semantic::secondary, palette));
  EXPECT_EQ(groupColor(MessageGroup::notes, palette), theme::system(SystemColor::blue, palette));
  EXPECT_EQ(kindColor(MessageKind::pitchBend, palette), bendColor());
  // bendColor takes no palette, so pitch bend keeps one fixed colour in light and dark alike.
  EXPECT_EQ(bendColor(), QColor::fromRgbF(0.85f, 0.30f, 0.78f));
  EXPECT_EQ(kindColor(MessageKind::clock, palette), theme::system(SystemColor::gray, palette));
  EXPECT_TRUE(accentColor().isValid());
}

TEST(TypeBadge, NoteOffHasSecondaryTextOnABlueTint) {
  TypeBadge badge(MessageKind::noteOff);
  // The tint is the notes group's blue at 0.15 opacity even though note off's kind colour is
  // secondary; after setKind to clock the tint becomes gray at the same opacity.
  EXPECT_EQ(badge.tintColor(), theme::withOpacity(theme::system(SystemColor::blue, badge.palette()), 0.15));
  badge.setKind(MessageKind::clock);
  EXPECT_EQ(badge.tintColor(), theme::withOpacity(theme::system(SystemColor::gray, badge.palette()), 0.15));
  EXPECT_FALSE(badge.text().isEmpty());
}

// Every kind's badge text keeps its kind colour's hue, in a shade that reads on the
// badge's tint over any surface, in both palettes.
TEST(TypeBadge, TextKeepsItsHueAndReadsOnTheTint) {
  for (const QPalette& palette : {theme::lightPalette(), theme::darkPalette()}) {
    for (MessageKind kind : allMessageKinds) {
      const TypeBadge::Colours colours = TypeBadge::colours(kind, palette);
      // The ground is the translucent tint laid over the palette's text ground, so contrast is
      // measured against what shows behind the text.
      const QColor ground = theme::over(colours.tint, theme::textGround(palette));
      EXPECT_GE(theme::contrast(colours.text, ground), theme::textContrast) << int(kind);
      const QColor hue = theme::over(kindColor(kind, palette), ground);
      // Hue is compared only where the composited kind colour has HSL saturation above 40 on Qt's
      // 0 to 255 scale; near grey the hue is unstable, and Qt reports -1 for an achromatic colour.
      if (hue.hslSaturation() > 40) {
        EXPECT_NEAR(colours.text.hslHue(), hue.hslHue(), 3) << int(kind);
      }
    }
  }
}

// A shade is darker on a light ground and lighter on a dark one; where that way can't
// reach the ratio it turns the other way; a colour that reads stays as it is.
TEST(Colours, ReadableShades) {
  const QColor green(52, 199, 89);
  const QColor light(237, 237, 237), dark(69, 69, 69), accent = accentColor();
  // Green on the light grey must come out darker and the accent on the dark grey lighter, each
  // reaching textContrast.
  const QColor onLight = theme::readableOn(green, light);
  EXPECT_GE(theme::contrast(onLight, light), theme::textContrast);
  EXPECT_LT(onLight.lightness(), green.lightness());
  const QColor onDark = theme::readableOn(accent, dark);
  EXPECT_GE(theme::contrast(onDark, dark), theme::textContrast);
  EXPECT_GT(onDark.lightness(), accent.lightness());
  // Black reads on the accent only at 4.1:1: a name on a fully lit key turns white.
  EXPECT_EQ(theme::readableOn(QColor(0, 0, 0, 140), accent), QColor(Qt::white));
  EXPECT_EQ(theme::readableOn(Qt::black, QColor(Qt::white)), QColor(Qt::black));
}

TEST(ValueMeter, ClampsTheBarButNotTheAccessibleValue) {
  // barWidth scales 0 to 127 onto the given width and clamps: 64 of 254 gives 64 × 254 / 127 =
  // 128, while 500 and -5 pin to 254 and 0.
  EXPECT_EQ(ValueMeter::barWidth(0, 254), 0);
  EXPECT_EQ(ValueMeter::barWidth(64, 254), 128);
  EXPECT_EQ(ValueMeter::barWidth(127, 254), 254);
  EXPECT_EQ(ValueMeter::barWidth(500, 254), 254);
  EXPECT_EQ(ValueMeter::barWidth(-5, 254), 0);
  ValueMeter meter;
  // The accessible text keeps the raw value, so -5 reads as "-5 of 127" though the bar shows
  // nothing.
  meter.setValue(-5);
  EXPECT_EQ(meter.accessibleValueText(), "-5 of 127");
  meter.setValue(64);
  EXPECT_EQ(meter.accessibleValueText(), "64 of 127");
  EXPECT_EQ(meter.height(), 6);
}

TEST(SectionCaption, ShowsItsTextInCapitals) {
  SectionCaption caption("Recent");
  EXPECT_EQ(caption.text(), "RECENT");
}

TEST(PortLabel, TruncatesALongNameOnOneLine) {
  // Two hundred characters can't fit 120 pixels, so the shown text ends in U+2026 while fullText
  // keeps every character; dimming turns the name's window text to the secondary colour.
  PortLabel label(QString(200, QLatin1Char('x')), "USB", false);
  label.resize(120, 40);
  label.show();
  QApplication::processEvents();
  EXPECT_TRUE(label.nameLabel()->text().endsWith(QChar(0x2026)));
  EXPECT_EQ(label.nameLabel()->fullText(), QString(200, QLatin1Char('x')));
  label.setDimmed(true);
  EXPECT_EQ(label.nameLabel()->palette().color(QPalette::WindowText),
            theme::semantic(theme::Semantic::secondary, label.palette()));
}

TEST(DataDocument, RoundTripKeepsTheBytes) {
  QTemporaryDir dir;
  // The payloads are empty, a small CSV and two raw bytes starting with NUL; the explicit length 2
  // keeps the NUL from ending the literal.
  for (const QByteArray& bytes : {QByteArray(), QByteArray("a,b\n1,2\n"), QByteArray("\x00\xff", 2)}) {
    const QString path = dir.filePath("file");
    ASSERT_TRUE(DataDocument{bytes}.write(path));
    EXPECT_EQ(DataDocument::read(path).data, bytes);
  }
  // A missing file reads as empty data, the same as an empty file, so read alone can't tell the
  // two apart.
  EXPECT_EQ(DataDocument::read(dir.filePath("missing")).data, QByteArray());
  EXPECT_EQ(DataDocument::contentTypes(), (QStringList{"text/csv", "application/json"}));
}

TEST(DataDocument, AWriteOntoAFullDiskFailsWithTheReasonAndKeepsTheEarlierFile) {
  korvane::testing::SmallFileSystem disk;
  KORVANE_SKIP_WITHOUT(disk);
  const QString path = disk.filePath("presets.json");
  ASSERT_TRUE(DataDocument{"earlier"}.write(path));
  disk.fill();
  QString error;
  // With the disk filled, write must return false with the system's reason text, and the earlier
  // contents must still read back whole.
  EXPECT_FALSE(DataDocument{"{\"format\": \"korvane-presets\"}"}.write(path, &error));
  EXPECT_EQ(error, "No space left on device");
  EXPECT_EQ(DataDocument::read(path).data, "earlier");
}

TEST(LogSearchField, ClearButtonFollowsTheTextAndEscapeClearsAndUnfocuses) {
  QWidget window;
  auto* field = new LogSearchField(&window);
  window.show();
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  // The clear button stays hidden while the text is empty and shows once a character is typed;
  // clicking it empties the text and hides it again.
  EXPECT_TRUE(field->clearButton()->isHidden());
  field->setFocused(true);
  QTest::keyClicks(field->lineEdit(), "n");
  EXPECT_FALSE(field->clearButton()->isHidden());
  field->clearButton()->click();
  EXPECT_TRUE(field->text().isEmpty());
  EXPECT_TRUE(field->clearButton()->isHidden());
  QTest::keyClicks(field->lineEdit(), "note");
  QTest::keyClick(field->lineEdit(), Qt::Key_Escape);
  EXPECT_TRUE(field->text().isEmpty());
  EXPECT_FALSE(field->lineEdit()->hasFocus());
  // Escape with an empty text still removes the focus.
  field->setFocused(true);
  QTest::keyClick(field->lineEdit(), Qt::Key_Escape);
  EXPECT_FALSE(field->lineEdit()->hasFocus());
  EXPECT_EQ(field->toolTip(), "Filter the log (Ctrl+F). Press Esc to clear.");
  EXPECT_EQ(field->lineEdit()->placeholderText(), "Filter by port, note, type");
}

TEST(PressAndHold, APressThatMovesCallsEachCallbackOnce) {
  QWidget pad;
  pad.resize(100, 60);
  int presses = 0, releases = 0;
  auto* hold = new PressAndHold(&pad, [&] { ++presses; }, [&] { ++releases; });
  pad.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&pad));
  QTest::mousePress(&pad, Qt::LeftButton, {}, QPoint(10, 10));
  EXPECT_TRUE(hold->isDown());
  // The moves at x = 20, 50, …, 170 carry the left button as held, not as a change, and run past
  // the 100-pixel pad; the release at 190 is outside too, yet each callback fires once.
  for (int x = 20; x < 200; x += 30) {
    QMouseEvent move(QEvent::MouseMove, QPointF(x, 10), pad.mapToGlobal(QPointF(x, 10)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&pad, &move);
  }
  QTest::mouseRelease(&pad, Qt::LeftButton, {}, QPoint(190, 10));
  EXPECT_EQ(presses, 1);
  EXPECT_EQ(releases, 1);
  EXPECT_FALSE(hold->isDown());
}

TEST(ActivityLight, LightsFastAndFadesSlowly) {
  ActivityLight light(Qt::green);
  EXPECT_EQ(light.accessibleName(), "Idle");
  light.setActive(true);
  EXPECT_EQ(light.accessibleName(), "Active");
  // Lighting takes 120 and fading 400 with an OutCubic curve, so the same animation is retimed on
  // each change of state.
  EXPECT_EQ(light.animation().duration(), 120);
  light.setActive(false);
  EXPECT_EQ(light.animation().duration(), 400);
  EXPECT_EQ(light.animation().easingCurve().type(), QEasingCurve::OutCubic);
}

TEST(Icons, EverySymbolOfTheTableRenders) {
  for (const char* symbol :
       {"waveform.path.ecg", "pianokeys", "arrow.triangle.branch", "sidebar.trailing", "checkmark", "ellipsis",
        "checkmark.circle.fill", "exclamationmark.triangle.fill", "exclamationmark.triangle", "powerplug.portrait",
        "xmark.octagon.fill", "magnifyingglass", "xmark.circle.fill", "cable.connector", "cable.connector.slash",
        "network", "dot.radiowaves.left.and.right", "point.3.connected.trianglepath.dotted",
        "app.connected.to.app.below.fill", "sun.max", "moon", "square.and.arrow.up", "trash", "paperplane",
        "play.fill", "pause.fill", "hand.point.up.left", "square.stack.3d.up", "chevron.down"}) {
    // A size of 16 at a pixel ratio of 2.0 gives a 32-pixel-wide pixmap; an unknown symbol yields
    // a null pixmap.
    const QPixmap pixmap = symbolPixmap(QString::fromLatin1(symbol), Qt::red, 16, 2.0);
    ASSERT_FALSE(pixmap.isNull()) << symbol;
    EXPECT_EQ(pixmap.width(), 32) << symbol;
  }
  EXPECT_TRUE(symbolPixmap("no.such.symbol", Qt::red, 16).isNull());
}

TEST(Icons, TintReplacesCurrentColor) {
  const QImage image = symbolPixmap("circle", QColor(255, 0, 0), 32).toImage();
  bool sawRed = false;
  // The outer loop's !sawRed condition ends the scan, since break leaves only the inner loop; a
  // pixel counts when red and alpha exceed 200 and green is under 50.
  for (int y = 0; y < image.height() && !sawRed; ++y)
    for (int x = 0; x < image.width(); ++x)
      if (QColor(image.pixel(x, y)).red() > 200 && qAlpha(image.pixel(x, y)) > 200 && QColor(image.pixel(x, y)).green() < 50) {
        sawRed = true;
        break;
      }
  EXPECT_TRUE(sawRed);
}

TEST(GlassButtonStyle, FillAndOpacityOfEachState) {
  // The first flag alone gives 0.14 whatever the second, the second alone 0.07, neither gives
  // none; contentOpacity drops to 0.35 when false.
  EXPECT_EQ(GlassButton::fillOpacity(false, false), 0.0);
  EXPECT_EQ(GlassButton::fillOpacity(false, true), 0.07);
  EXPECT_EQ(GlassButton::fillOpacity(true, false), 0.14);
  EXPECT_EQ(GlassButton::fillOpacity(true, true), 0.14);
  EXPECT_EQ(GlassButton::contentOpacity(true), 1.0);
  EXPECT_EQ(GlassButton::contentOpacity(false), 0.35);
}

TEST(GlassButtonStyle, DisabledButtonNeverTurnsItsHoverFillOn) {
  GlassButton button("trash", "Clear");
  button.show();
  // An enter event starts the hover; disabling keeps it until a leave, and a fresh enter on the
  // disabled button no longer sets it.
  QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
  QApplication::sendEvent(&button, &enter);
  EXPECT_TRUE(button.isHovering());
  // Disabled while the pointer rests on it: the fill stays until the pointer leaves.
  button.setEnabled(false);
  EXPECT_TRUE(button.isHovering());
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(&button, &leave);
  EXPECT_FALSE(button.isHovering());
  QApplication::sendEvent(&button, &enter);
  EXPECT_FALSE(button.isHovering());
}

TEST(GlassButtonStyle, ShortLabelIsAtLeast32By28AndTitleShowsOnlyWhenAsked) {
  GlassButton button("trash", "Clear the whole log");
  EXPECT_GE(button.sizeHint().width(), 32);
  EXPECT_GE(button.sizeHint().height(), 28);
  // 9 + 16 + 9 = 34 pixels clears the 32 minimum; with the title, a 6-pixel gap and the text's
  // advance sit between icon and right padding.
  EXPECT_EQ(button.sizeHint().width(), 9 + 16 + 9);  // the icon alone, padded 9 each side
  button.setShowsTitle(true);
  EXPECT_EQ(button.sizeHint().width(), 9 + 16 + 6 + button.fontMetrics().horizontalAdvance("Clear the whole log") + 9);
}

TEST(GlassButtonStyle, PressedDisabledAndEnabledRender) {
  // The states paint without trouble (enabled, hovered, pressed, disabled).
  GlassButton button("trash", "Clear");
  button.resize(button.sizeHint());
  // Pressed and disabled images must each differ from the enabled one; pressed and disabled aren't
  // compared with each other.
  const QImage enabled = button.grab().toImage();
  button.setDown(true);
  const QImage pressed = button.grab().toImage();
  EXPECT_NE(enabled, pressed);
  button.setDown(false);
  button.setEnabled(false);
  const QImage disabled = button.grab().toImage();
  EXPECT_NE(enabled, disabled);
}

TEST(LinkButtonStyle, OpacityOfEachState) {
  // A false first flag gives 0.4 whatever the second; with it true, the second flag lowers 1.0 to
  // 0.6.
  EXPECT_EQ(LinkButton::labelOpacity(false, false), 0.4);
  EXPECT_EQ(LinkButton::labelOpacity(false, true), 0.4);
  EXPECT_EQ(LinkButton::labelOpacity(true, true), 0.6);
  EXPECT_EQ(LinkButton::labelOpacity(true, false), 1.0);
}

TEST(Theme, WindowBackgroundIsGrey093And019) {
  // 237 / 255 ≈ 0.93 and 48 / 255 ≈ 0.19, the grey fractions in the test's name.
  EXPECT_EQ(theme::windowBackground(false), QColor(237, 237, 237));
  EXPECT_EQ(theme::windowBackground(true), QColor(48, 48, 48));
  EXPECT_FALSE(theme::isDark(theme::lightPalette()));
  EXPECT_TRUE(theme::isDark(theme::darkPalette()));
}

}  // namespace
}  // namespace korvane

namespace korvane {
namespace {

using testing::ApplicationFont;

double points(const QFont& font) { return font.pointSizeF(); }

TEST(TextStyles, AreRatiosOfTheApplicationFont) {
  // Each style is a fixed ratio over 13 of the application font: at 9 points caption is 9 × 11 /
  // 13 ≈ 7.62, at 14 points title3 is 14 × 15 / 13 ≈ 16.15; headline has body's size and differs
  // in DemiBold weight.
  for (const double size : {9.0, 14.0}) {
    QFont desktop = QApplication::font();
    desktop.setPointSizeF(size);
    const ApplicationFont font(desktop);
    EXPECT_DOUBLE_EQ(points(theme::font(theme::TextStyle::body)), size);
    EXPECT_DOUBLE_EQ(points(theme::font(theme::TextStyle::caption)), size * 11 / 13);
    EXPECT_DOUBLE_EQ(points(theme::font(theme::TextStyle::caption2)), size * 10 / 13);
    EXPECT_DOUBLE_EQ(points(theme::font(theme::TextStyle::callout)), size * 12 / 13);
    EXPECT_DOUBLE_EQ(points(theme::font(theme::TextStyle::title3)), size * 15 / 13);
    EXPECT_DOUBLE_EQ(points(theme::font(theme::TextStyle::headline)), size);
    EXPECT_EQ(theme::font(theme::TextStyle::headline).weight(), QFont::DemiBold);
    EXPECT_DOUBLE_EQ(points(theme::monoFont(theme::TextStyle::caption)), size * 11 / 13);
    EXPECT_EQ(theme::font(theme::TextStyle::caption).family(), desktop.family());
  }
}

// A view sets a style's font once; a later change of the desktop's font reaches it,
// whether it set the font on itself or on a child, and keeps each font's own face.
TEST(TextStyles, FontsAlreadyGivenFollowAChangeOfTheApplicationFont) {
  QFont desktop = QApplication::font();
  desktop.setPointSizeF(10);
  const ApplicationFont start(desktop);
  SectionCaption caption(QStringLiteral("Recent"));
  QWidget parent;
  auto* mono = new QLabel(QStringLiteral("90 3C 64"), &parent);
  mono->setFont(theme::monoFont(theme::TextStyle::callout));
  const QString monoFamily = mono->font().family();
  // At 10 points the caption starts at 10 × 11 / 13 ≈ 8.46; after the change to 14 it must reach
  // 14 × 11 / 13 ≈ 11.85 and stay DemiBold, and the mono label 14 × 12 / 13 ≈ 12.92 in its own
  // family.
  EXPECT_DOUBLE_EQ(points(caption.font()), 10.0 * 11 / 13);

  QFont larger = desktop;
  larger.setPointSizeF(14);
  QApplication::setFont(larger);
  EXPECT_NEAR(points(caption.font()), 14.0 * 11 / 13, 1e-9);
  EXPECT_EQ(caption.font().weight(), QFont::DemiBold);
  EXPECT_NEAR(points(mono->font()), 14.0 * 12 / 13, 1e-9);
  EXPECT_EQ(mono->font().family(), monoFamily);
}

TEST(TextStyles, SearchFieldGrowsWithALargeFontSoNothingClips) {
  QFont desktop = QApplication::font();
  desktop.setPointSizeF(9);
  const ApplicationFont start(desktop);
  LogSearchField field;
  // At 9 points the field is 26 pixels high; at 20 points it must be at least the font's line
  // height plus 8, so it grows instead of clipping.
  EXPECT_EQ(field.height(), 26);
  QFont larger = desktop;
  larger.setPointSizeF(20);
  QApplication::setFont(larger);
  EXPECT_GE(field.height(), field.fontMetrics().height() + 8);
}

}  // namespace
}  // namespace korvane

namespace korvane {
namespace {

// The waveform's seven bars light up one after another, left to right, and again.
TEST(VariableColour, TheSweepLightsEachBarOfTheWaveformInTurn) {
  const QImage waveform = symbolPixmap(QStringLiteral("waveform.path"), Qt::black, 40).toImage();
  // inkColumns splits the waveform into seven column spans, and each must start after the previous
  // one ends, so the bars are separate and ordered left to right.
  const auto layers = variableColour::inkColumns(waveform);
  ASSERT_EQ(layers.size(), 7u);
  for (std::size_t i = 1; i < layers.size(); ++i) EXPECT_GT(layers[i].first, layers[i - 1].second);

  std::vector<int> brightest;
  // The phase runs 0 to 0.99 in steps of 0.01; ties for brightest go to the lower index, steps
  // where even the brightest sits at dimOpacity are skipped, and a layer is recorded only when it
  // takes over, so the list must read 0 to 6 once each.
  for (int step = 0; step < 100; ++step) {
    const double phase = step / 100.0;
    int best = 0;
    for (int layer = 0; layer < 7; ++layer) {
      const double opacity = variableColour::layerOpacity(phase, layer, 7);
      EXPECT_GE(opacity, variableColour::dimOpacity);
      EXPECT_LE(opacity, 1.0);
      if (opacity > variableColour::layerOpacity(phase, best, 7)) best = layer;
    }
    if (variableColour::layerOpacity(phase, best, 7) <= variableColour::dimOpacity + 1e-9) continue;
    if (brightest.empty() || brightest.back() != best) brightest.push_back(best);
  }
  EXPECT_EQ(brightest, (std::vector<int>{0, 1, 2, 3, 4, 5, 6}));
  // The cycle starts and ends with every bar dim, so the repeat has no jump.
  for (int layer = 0; layer < 7; ++layer) {
    EXPECT_NEAR(variableColour::layerOpacity(0.0, layer, 7), variableColour::layerOpacity(1.0, layer, 7), 1e-9);
  }
}

TEST(VariableColour, ThePlaceholderAnimatesOnlyWhileShown) {
  QWidget host;
  auto* layout = new QVBoxLayout(&host);
  auto* state = new EmptyState(QStringLiteral("Waiting for MIDI\u2026"), QStringLiteral("waveform.path"),
                               QStringLiteral("Play something."));
  layout->addWidget(state);
  // Asking for animation before the host shows doesn't start it; showing starts it, the pixmap
  // must change within spinUntil's wait, and hiding stops it.
  state->setSymbolAnimated(true);
  EXPECT_FALSE(state->isSymbolAnimating());
  host.show();
  EXPECT_TRUE(state->isSymbolAnimating());
  QLabel* image = state->findChildren<QLabel*>().front();
  const QImage first = image->pixmap().toImage();
  EXPECT_TRUE(testing::spinUntil([&] { return image->pixmap().toImage() != first; }));
  host.hide();
  EXPECT_FALSE(state->isSymbolAnimating());
}

}  // namespace
}  // namespace korvane

namespace korvane {
namespace {

// The ink's bounding box of a rendered pixmap, in pixels.
QRect inkBox(const QImage& image) {
  // The bounds start inverted, left at the width and right at -1, so an image with no pixel above
  // alpha 32 keeps right < left and returns an empty QRect; the threshold leaves faint edge pixels
  // out.
  int left = image.width(), top = image.height(), right = -1, bottom = -1;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (qAlpha(image.pixel(x, y)) > 32) {
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
  return right < left ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

// Symbols side by side look the same size: the pause glyph as large as the trash can and
// the export arrow; the narrow plug, which can't match the round globe's weight inside the
// square, at least stands as tall as it; each centred, none clipped.
TEST(Icons, SymbolsAreNormalisedInTheirSquares) {
  constexpr int side = 64;
  // Weight is the geometric mean of the sides, so a tall narrow glyph and a wide short one compare
  // by area; a 40 × 60 box gives sqrt(2400) ≈ 49, and each pair must agree within 8%.
  auto weight = [](const QRect& box) { return std::sqrt(double(box.width()) * box.height()); };
  auto box = [&](const char* symbol) {
    return inkBox(symbolPixmap(QString::fromLatin1(symbol), Qt::black, side).toImage());
  };
  for (const auto& [a, b] : std::vector<std::pair<const char*, const char*>>{
           {"pause.fill", "trash"}, {"pause.fill", "square.and.arrow.up"}, {"play.fill", "trash"},
           {"checkmark", "xmark.octagon.fill"}, {"dot.radiowaves.left.and.right", "network"}}) {
    EXPECT_NEAR(weight(box(a)) / weight(box(b)), 1.0, 0.08) << a << " / " << b;
  }
  EXPECT_GE(box("cable.connector").height(), box("network").height());
  for (const char* symbol : {"pause.fill", "trash", "network", "cable.connector", "chevron.left", "ellipsis",
                             "waveform.path", "sidebar.trailing", "magnifyingglass"}) {
    const QRect ink = box(symbol);
    ASSERT_FALSE(ink.isEmpty()) << symbol;
    // Ink from 1 to side − 2, that is 1 to 62, leaves at least one clear pixel on every edge, and
    // a centre within 2 pixels of 32 keeps each symbol centred.
    EXPECT_GE(ink.left(), 1) << symbol;
    EXPECT_GE(ink.top(), 1) << symbol;
    EXPECT_LE(ink.right(), side - 2) << symbol;
    EXPECT_LE(ink.bottom(), side - 2) << symbol;
    EXPECT_NEAR(ink.center().x(), side / 2.0, 2.0) << symbol;
    EXPECT_NEAR(ink.center().y(), side / 2.0, 2.0) << symbol;
  }
  // A unit square maps to a 10% inset on each side, 0.8 wide and high.
  EXPECT_EQ(normalisedInkRect(QRectF(0, 0, 1, 1)), QRectF(0.1, 0.1, 0.8, 0.8));
}

}  // namespace
}  // namespace korvane

namespace korvane {
namespace {

// In both palettes an unchecked box's outline and a checked box's fill stand clear of
// the window behind them, and a text field's outline does on the dark palette too.
TEST(Style, IndicatorsAndFieldsStandOutFromTheWindowInBothPalettes) {
  auto contrast = [](const QColor& over, const QColor& window) {
    // Lays over onto window by its alpha in grey levels and returns how far the result moved from
    // the window's grey: opaque black on a 237 grey gives 237, and at alpha 0.5 it gives 118.5.
    const double alpha = over.alphaF();
    const double mixed = alpha * qGray(over.rgb()) + (1 - alpha) * qGray(window.rgb());
    return std::abs(mixed - qGray(window.rgb()));
  };
  for (const QPalette& palette : {theme::lightPalette(), theme::darkPalette()}) {
    const QColor window = palette.color(QPalette::Window);
    const auto off = Style::indicatorColours(palette, false, false, false);
    const auto on = Style::indicatorColours(palette, true, false, false);
    EXPECT_GE(contrast(off.outline, window), 50) << theme::isDark(palette);
    EXPECT_GE(contrast(on.fill, window), 40) << theme::isDark(palette);
    EXPECT_GE(contrast(on.mark, on.fill), 80) << theme::isDark(palette);
    const QColor field = Style::fieldOutline(palette);
    // A field outline is checked only when the palette returns a valid one; the dark palette must,
    // while the light one may return none.
    if (field.isValid()) {
      EXPECT_GE(contrast(field, palette.color(QPalette::Base)), 40);
    }
  }
  EXPECT_TRUE(Style::fieldOutline(theme::darkPalette()).isValid());
}

}  // namespace
}  // namespace korvane
