#pragma once
// A studio on the simulated MIDI service for the Routing tests, benchmark and
// screenshots: a keyboard and a drum pad in, a synth and a sampler out, two
// loopback buses (each an input and an output of one bus), the routing screen's
// shared facts, and helpers that find a cell's row and column by port name.

#include <QTemporaryDir>

#include <memory>
#include <stdexcept>
#include <string>

#include "model/AppModel.h"
#include "model/Preferences.h"
#include "platform/midi/SimulatedMIDIServices.h"
#include "routing/RoutingFacts.h"

namespace korvane::routing::testing {

struct RoutingStudio {
  QTemporaryDir folder;
  midi::SimulatedMIDIServices services;
  midi::ObjectRef keys = services.addDeviceSource("Keys", "com.example.usbmidi", 1001);
  midi::ObjectRef drums = services.addDeviceSource("Drum Pad", "com.example.usbmidi", 1002);
  midi::ObjectRef synth = services.addDeviceDestination("Synth", "com.example.usbmidi", 2001);
  midi::ObjectRef sampler = services.addDeviceDestination("Sampler", "com.example.usbmidi", 2002);
  midi::SimulatedMIDIServices::LoopbackBus busA = services.addLoopbackBus("Bus A");
  midi::SimulatedMIDIServices::LoopbackBus busB = services.addLoopbackBus("Bus B");
  Preferences preferences{folder.filePath(QStringLiteral("prefs.ini"))};
  std::unique_ptr<AppModel> model;
  std::unique_ptr<RoutingFactsCache> facts;

  RoutingStudio() {
    services.pinHostTime(10'000'000'000);
    model = std::make_unique<AppModel>(services, preferences, folder.filePath(QStringLiteral("state")),
                                       AppModel::Options{false, false, {}});
    facts = std::make_unique<RoutingFactsCache>(*model);
  }

  std::size_t rowOf(const std::string& name) const { return indexOf(facts->facts().inputs, name); }
  std::size_t columnOf(const std::string& name) const { return indexOf(facts->facts().outputs, name); }
  MatrixPort input(const std::string& name) const { return facts->facts().inputs.at(rowOf(name)); }
  MatrixPort output(const std::string& name) const { return facts->facts().outputs.at(columnOf(name)); }

  // A route as the matrix makes it, between two listed ports.
  Route connect(const std::string& in, const std::string& out) {
    model->toggleRoute(input(in), output(out));
    return route(in, out);
  }
  Route route(const std::string& in, const std::string& out) const {
    for (const Route& route : model->routes())
      if (route.input.name == in && route.output.name == out) return route;
    throw std::runtime_error("no route " + in + " -> " + out);
  }

 private:
  static std::size_t indexOf(const std::vector<MatrixPort>& ports, const std::string& name) {
    for (std::size_t i = 0; i < ports.size(); ++i) {
      const std::string& shown = ports[i].info ? ports[i].info->name : ports[i].ref.name;
      if (shown == name) return i;
    }
    throw std::runtime_error("no port " + name);
  }
};

}  // namespace korvane::routing::testing
