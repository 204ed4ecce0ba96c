// Grabs the Monitor screen (sidebar, log view with its toolbar group, inspector)
// with real traffic from the simulated service, in light and dark, into PNGs:
//   monitor_screenshots <folder>
// Run under Xvfb or on the offscreen platform.

#include <QApplication>
#include <QDir>
#include <QSettings>
#include <QSplitter>
#include <QStyleFactory>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include "components/Theme.h"
#include "monitor/LogTableModel.h"
#include "monitor/LogTableView.h"
#include "monitor/MonitorInspector.h"
#include "monitor/MonitorSidebar.h"
#include "monitor/MonitorView.h"
#include "TrafficDriver.h"

using namespace korvane;
using namespace korvane::monitor;

namespace {

struct Screen {
  QTemporaryDir folder;
  midi::SimulatedMIDIServices services;
  midi::ObjectRef keys = services.addDeviceSource("Keystation 49", "usb", 1001);
  midi::ObjectRef through = services.addDeviceSource("Midi Through Port-0", "iac", 1003);
  Preferences preferences{std::make_unique<QSettings>(folder.filePath("prefs.ini"), QSettings::IniFormat)};
  std::unique_ptr<AppModel> model;
  std::unique_ptr<testing::TrafficDriver> traffic;
  QWidget window;
  MonitorView* view = nullptr;

  Screen() {
    services.addDeviceDestination("Synth", "usb", 2001);
    services.addDeviceDestination("Midi Through Port-0", "iac", 2003);
    services.addDeviceDestination("BT Keys", "bluetooth", 2004);
    model = std::make_unique<AppModel>(services, preferences, folder.filePath("state"), AppModel::Options{false, false});
    traffic = std::make_unique<testing::TrafficDriver>(*model, services);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* splitter = new QSplitter(&window);
    splitter->addWidget(new MonitorSidebar(*model));
    auto* detail = new QWidget;
    auto* detailLayout = new QVBoxLayout(detail);
    detailLayout->setContentsMargins(0, 0, 0, 0);
    view = new MonitorView(*model, {[this] { model->setLog(MonitorLog(model->log().capacity())); }, {}});
    auto* toolbar = view->toolbarControls();
    toolbar->show();
    detailLayout->addWidget(toolbar, 0, Qt::AlignRight);
    detailLayout->addWidget(view, 1);
    splitter->addWidget(detail);
    splitter->addWidget(new MonitorInspector(*model));
    splitter->setSizes({240, 900, 320});
    layout->addWidget(splitter);
    window.resize(1500, 900);
  }

  void busy() {
    int hit = 0;
    const std::vector<RouteHit::Delivery> deliveries = {
        RouteHit::Delivery::accepted(),    RouteHit::Delivery::awaitingBus(), RouteHit::Delivery::seenOnBus(),
        RouteHit::Delivery::notSeenOnBus(), RouteHit::Delivery::offline(),    RouteHit::Delivery::failed(-10831)};
    auto hits = [&](const LogEntry& entry) {
      std::vector<RouteHit> routed;
      if (groupOf(entry.kind) != MessageGroup::notes) return routed;
      const auto delivery = deliveries[static_cast<std::size_t>(hit++) % deliveries.size()];
      const bool bus = delivery.kind == RouteHit::Delivery::Case::awaitingBus ||
                       delivery.kind == RouteHit::Delivery::Case::seenOnBus ||
                       delivery.kind == RouteHit::Delivery::Case::notSeenOnBus;
      routed.push_back({bus ? "Midi Through Port-0" : "Synth", "All channels \u2192 Ch 2", delivery});
      if (hit % 3 == 0) routed.push_back({"BT Keys", "Transpose +12", RouteHit::Delivery::offline()});
      return routed;
    };
    using D = testing::TrafficDriver;
    for (int round = 0; round < 12; ++round) {
      std::vector<std::vector<std::uint32_t>> messages;
      for (int i = 0; i < 30; ++i) {
        const int n = round * 30 + i;
        switch (n % 9) {
          case 0: messages.push_back({D::voice(0x90 + n % 4, 60 + n % 12, 90 + n % 30)}); break;
          case 1: messages.push_back({D::voice(0x80 + n % 4, 60 + n % 12, 0)}); break;
          case 2: messages.push_back({D::voice(0xB0, n % 2 ? 7 : 74, n % 128)}); break;
          case 3: messages.push_back({D::voice(0xE0 + 9, 0, 64 + n % 40)}); break;
          case 4: messages.push_back({D::voice(0xC0, n % 20, 0)}); break;
          case 5: messages.push_back({D::voice(0xD0, 40 + n % 40, 0)}); break;
          case 6: messages.push_back({0x30047E7Fu, 0x06010000u}); break;  // Universal non-realtime identity request
          default: messages.push_back({D::system(0xF8)}); break;
        }
      }
      traffic->deliver(round % 3 == 2 ? through : keys, messages);
      traffic->tick(hits);
    }
    model->setActiveChannels({1, 2, 10});
    model->setThroughput({0, 0, 3, 8, 20, 40, 35, 12, 4, 0, 0, 10, 25, 30, 28, 26, 40, 38, 22, 15, 10, 8, 30, 36, 40, 20, 12, 9});
    model->setMessagesPerSecond(360);
    model->setActiveInputs({1001});
  }

  std::optional<std::int64_t> lastOf(MessageKind kind, std::optional<RouteHit::Delivery::Case> delivery = {}) const {
    const auto& log = model->log();
    for (std::size_t i = log.size(); i-- > 0;) {
      const auto& entry = log[i];
      if (entry.kind != kind) continue;
      if (delivery && (entry.routedTo.empty() || entry.routedTo.front().delivery.kind != *delivery)) continue;
      return entry.id;
    }
    return std::nullopt;
  }

  void shoot(const QString& path) {
    window.show();
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    window.grab().save(path);
  }
};

void applyAppearance(bool dark) {
  QApplication::setPalette(dark ? theme::darkPalette() : theme::lightPalette());
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
  const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("monitor-shots");
  QDir().mkpath(out);

  for (const bool dark : {false, true}) {
    applyAppearance(dark);
    const QString suffix = dark ? QStringLiteral("-dark.png") : QStringLiteral("-light.png");
    {
      Screen screen;
      screen.preferences.setValue(Preferences::virtualDestinationNameKey, QStringLiteral("Korvane In"));
      screen.shoot(out + QStringLiteral("/empty") + suffix);
      screen.busy();
      screen.model->setSelectedEntryID(screen.lastOf(MessageKind::sysex));
      screen.shoot(out + QStringLiteral("/busy-sysex") + suffix);
      using Case = RouteHit::Delivery::Case;
      for (const auto& [name, delivery] : std::vector<std::pair<QString, Case>>{
               {QStringLiteral("accepted"), Case::accepted}, {QStringLiteral("awaiting"), Case::awaitingBus},
               {QStringLiteral("seen"), Case::seenOnBus}, {QStringLiteral("notseen"), Case::notSeenOnBus},
               {QStringLiteral("offline"), Case::offline}, {QStringLiteral("failed"), Case::failed}}) {
        auto id = screen.lastOf(MessageKind::noteOn, delivery);
        if (!id) id = screen.lastOf(MessageKind::noteOff, delivery);
        screen.model->setSelectedEntryID(id);
        screen.shoot(out + QStringLiteral("/routed-") + name + suffix);
      }
      screen.model->setMonitorSearch("zzz");
      screen.shoot(out + QStringLiteral("/no-results") + suffix);
      screen.model->setMonitorSearch("");
      screen.model->setHideClock(true);
      screen.model->setMonitorFilter(MessageGroup::system);
      screen.shoot(out + QStringLiteral("/no-matches") + suffix);
      screen.model->setMonitorFilter(std::nullopt);
      screen.model->setHideClock(false);
      screen.model->setLog(MonitorLog(10000));
      screen.model->setMonitorPaused(true);
      screen.shoot(out + QStringLiteral("/paused") + suffix);
    }
  }
  return 0;
}
