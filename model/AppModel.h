#pragma once
// The one object that holds the application's state: the
// engine, the monitor log, the port lists, routes, presets and pads, the
// Send screen's settings and every live indicator. Main thread only.
//
// Files: AppModel.cpp (core and lifecycle), AppModelRouting.cpp (routing
// edits), AppModelPresets.cpp (presets), AppModelIngest.cpp (monitor ingest),
// AppModelLog.cpp (log operations), AppModelSend.cpp (sending),
// AppModelTick.cpp (the tick).
//
// Observed properties: a getter, a setter that stores an equal value
// silently and otherwise emits <name>Changed(), and the Q_PROPERTY. The four
// "always notify" properties (log, lastEntryBySource, lastEntry, sentLog)
// emit on every assignment.

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QUuid>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "engine/Endpoints.h"
#include "engine/LogEntry.h"
#include "engine/MIDIEngine.h"
#include "engine/MessageModel.h"
#include "model/BusTracking.h"
#include "model/HeldDeliveries.h"
#include "model/InstanceLock.h"
#include "model/MonitorLog.h"
#include "model/Preferences.h"
#include "model/Records.h"
#include "platform/midi/MIDIServices.h"

namespace korvane {

class MessageDecoder;  // engine/MessageDecoder.h

using EndpointList = std::vector<EndpointInfo>;
using UniqueIDSet = std::set<std::int32_t>;
using RouteIDSet = std::set<QUuid>;
using LatestEntries = std::map<std::int32_t, LogEntry>;
using NoteVelocities = std::map<int, int>;
using ChannelSet = std::set<int>;
using Buckets = std::vector<int>;
using OptionalText = std::optional<std::string>;
using OptionalGroup = std::optional<MessageGroup>;
using OptionalEntryID = std::optional<std::int64_t>;
using OptionalTempo = std::optional<double>;
using OptionalLogEntry = std::optional<LogEntry>;
using OptionalUniqueID = std::optional<std::int32_t>;
using OptionalUuid = std::optional<QUuid>;
using PadList = std::vector<Pad>;
using HeldNoteList = std::vector<HeldNote>;
using SentLog = std::vector<SentEntry>;
using RouteList = std::vector<Route>;
using PresetList = std::vector<RoutePreset>;
using ActivityMap = std::unordered_map<midi::ObjectRef, midi::HostTime>;

// An observed property whose setter compares.
#define KORVANE_OBSERVED(Type, name, setter)                                   \
  Q_PROPERTY(Type name READ name WRITE setter NOTIFY name##Changed)            \
 public:                                                                       \
  const Type& name() const { return name##_; }                                 \
  void setter(const Type& value) {                                             \
    if (name##_ == value) return;                                              \
    name##_ = value;                                                           \
    emit name##Changed();                                                      \
  }                                                                            \
  Q_SIGNAL void name##Changed();                                               \
                                                                               \
 private:                                                                      \
  Type name##_{};

// An observed property that notifies on every assignment.
#define KORVANE_OBSERVED_ALWAYS(Type, name, setter)                            \
  Q_PROPERTY(Type name READ name WRITE setter NOTIFY name##Changed)            \
 public:                                                                       \
  const Type& name() const { return name##_; }                                 \
  void setter(const Type& value) {                                             \
    name##_ = value;                                                           \
    emit name##Changed();                                                      \
  }                                                                            \
  Q_SIGNAL void name##Changed();                                               \
                                                                               \
 private:                                                                      \
  Type name##_{};

class AppModel : public QObject {
  Q_OBJECT

  // ---- Observed properties ----
  KORVANE_OBSERVED(AppMode, mode, setMode)
  KORVANE_OBSERVED(bool, showSidebar, setShowSidebar)
  KORVANE_OBSERVED(bool, showInspector, setShowInspector)
  KORVANE_OBSERVED(OptionalText, engineError, setEngineError)
  KORVANE_OBSERVED(EndpointList, inputs, setInputs)
  KORVANE_OBSERVED(EndpointList, outputs, setOutputs)
  KORVANE_OBSERVED(UniqueIDSet, activeInputs, setActiveInputs)
  KORVANE_OBSERVED_ALWAYS(LatestEntries, lastEntryBySource, setLastEntryBySource)
  KORVANE_OBSERVED(UniqueIDSet, activeOutputs, setActiveOutputs)
  KORVANE_OBSERVED(RouteIDSet, activeRoutes, setActiveRoutes)
  KORVANE_OBSERVED(NoteVelocities, incomingNotes, setIncomingNotes)
  KORVANE_OBSERVED(bool, monitorPaused, setMonitorPaused)
  KORVANE_OBSERVED_ALWAYS(MonitorLog, log, setLog)
  KORVANE_OBSERVED(OptionalGroup, monitorFilter, setMonitorFilter)
  KORVANE_OBSERVED(std::string, monitorSearch, setMonitorSearch)
  KORVANE_OBSERVED(bool, hideClock, setHideClock)
  KORVANE_OBSERVED(OptionalEntryID, selectedEntryID, setSelectedEntryID)
  KORVANE_OBSERVED(UniqueIDSet, monitorDisabledInputs, setMonitorDisabledInputs)
  KORVANE_OBSERVED(ChannelSet, activeChannels, setActiveChannels)
  KORVANE_OBSERVED(Buckets, throughput, setThroughput)
  KORVANE_OBSERVED(int, messagesPerSecond, setMessagesPerSecond)
  KORVANE_OBSERVED(OptionalTempo, clockBPM, setClockBPM)
  KORVANE_OBSERVED(std::int64_t, totalMessages, setTotalMessages)
  KORVANE_OBSERVED(std::int64_t, droppedMessages, setDroppedMessages)
  // The MIDI system lost input it couldn't count: droppedMessages is a minimum.
  KORVANE_OBSERVED(bool, droppedIsMinimum, setDroppedIsMinimum)
  KORVANE_OBSERVED_ALWAYS(OptionalLogEntry, lastEntry, setLastEntry)
  KORVANE_OBSERVED(OptionalUniqueID, sendDestinationID, setSendDestinationID)
  KORVANE_OBSERVED(int, sendChannel, setSendChannel)
  KORVANE_OBSERVED(int, keyboardBaseNote, setKeyboardBaseNote)
  KORVANE_OBSERVED(int, velocity, setVelocity)
  KORVANE_OBSERVED(NoteLength, noteLength, setNoteLength)
  KORVANE_OBSERVED(bool, latch, setLatch)
  KORVANE_OBSERVED(PadList, pads, setPads)
  KORVANE_OBSERVED(int, ccNumber, setCcNumber)
  KORVANE_OBSERVED(int, ccValue, setCcValue)
  KORVANE_OBSERVED(bool, ccLive, setCcLive)
  KORVANE_OBSERVED(HeldNoteList, heldNotes, setHeldNotes)
  KORVANE_OBSERVED_ALWAYS(SentLog, sentLog, setSentLog)
  KORVANE_OBSERVED(RouteList, routes, setRoutes)
  KORVANE_OBSERVED(bool, routingBypassed, setRoutingBypassed)
  KORVANE_OBSERVED(OptionalUuid, selectedRouteID, setSelectedRouteID)
  KORVANE_OBSERVED(PresetList, presets, setPresets)
  KORVANE_OBSERVED(QUuid, currentPresetID, setCurrentPresetID)
  KORVANE_OBSERVED(OptionalUuid, pendingPresetSwitch, setPendingPresetSwitch)
  // Why the state file, or else the settings file, can't be saved (the system's words,
  // e.g. "Permission denied"), or none while saving works. Saves go on being tried:
  // the state file once a second, the settings file at every change.
  KORVANE_OBSERVED(OptionalText, saveProblem, setSaveProblem)

 public:
  // How the model runs outside the application (tests, benchmarks).
  struct Options {
    bool startTicking = true;       // arm the 33 ms tick timer (tests call tick() themselves)
    bool observeTermination = true;  // save on QCoreApplication::aboutToQuit
    // The state folder's lock when the process has taken it already (the
    // application does, to decide whether it is the running instance); else the model takes it.
    std::shared_ptr<InstanceLock> instanceLock;
  };

  // The state folder: QStandardPaths::GenericDataLocation + "/Korvane".
  static QString defaultStateFolder();

  // Initialisation: reads the state file, starts the engine
  // (unless another instance holds the state folder's lock), lists the ports,
  // starts the tick and observes termination.
  AppModel(midi::MIDIServices& services, Preferences& preferences, QString stateFolder, Options options,
           QObject* parent = nullptr);
  AppModel(midi::MIDIServices& services, Preferences& preferences, QString stateFolder = defaultStateFolder(),
           QObject* parent = nullptr);
  ~AppModel() override;

  // ---- core and lifecycle ----
  // True when a live process holds the state folder's lock: this model then
  // never starts its engine and never writes the state file. A lock that can't be
  // taken for any other reason starts the engine as usual and sets saveProblem (a
  // lock file naming another computer also holds back the state file's saves).
  bool anotherInstanceRunning() const { return anotherInstanceRunning_; }
  QString stateFolder() const { return stateFolder_; }
  // The folder of the file saveProblem is about.
  QString saveProblemFolder() const;
  // What the user can do about saveProblem (a read-only file, a lock file naming another
  // computer, else the folder or its disk).
  QString saveProblemAdvice() const;
  QString stateFilePath() const;
  Preferences& preferences() const { return preferences_; }
  MIDIEngine& engine() const { return *engine_; }
  midi::MIDIServices& services() const { return services_; }

  void startEngine();
  void refreshPorts();
  void applyVirtualPortNames(const std::string& sourceName, const std::string& destinationName);
  // Any thread: schedules a main-thread task that raises portsNeedRefresh.
  void handleSetupChange();
  void saveOnTerminate();
  PersistedState makePersistedState() const;
  void saveState();
  bool middleCIsC4() const;

  // Model time: seconds since start for a host time (CLOCK_MONOTONIC ns).
  double modelTime(midi::HostTime hostTime) const;
  double now() const;  // model time of services().hostTime()
  midi::HostTime startTime() const { return startTime_; }

  bool portsNeedRefresh() const { return portsNeedRefresh_; }
  std::int64_t portsVersion() const { return portsVersion_; }
  std::int32_t virtualSourceID() const { return virtualSourceID_; }
  std::int32_t virtualDestinationID() const { return virtualDestinationID_; }
  const std::optional<PersistedState>& lastSavedState() const { return lastSavedState_; }
  const std::optional<RouteList>& appliedRoutes() const { return appliedRoutes_; }
  const std::unordered_map<midi::ObjectRef, EndpointInfo>& refToInput() const { return refToInput_; }

  // ---- ingest, route hits, echo tracking (AppModelIngest.cpp) ----
  void ingest(const std::vector<CapturedEvent>& events, const SendFailures& sendFailures);
  void pruneBusTracking(double now);
  std::vector<LiveRoute> liveRoutes() const;
  std::optional<LiveRoute> makeLiveRoute(const Route& route, const RouteIDSet& looping) const;
  std::vector<Route> offlineRoutes() const;
  std::vector<RouteHit> routeHits(const LogEntry& entry, std::uint32_t w0, std::uint64_t batch,
                                  std::int32_t inputID, const std::string& inputName, double eventTime, bool logged,
                                  const std::vector<LiveRoute>& live, const std::vector<Route>& offline,
                                  const SendFailures& sendFailures);
  std::optional<std::pair<std::int64_t, int>> matchEcho(midi::ObjectRef source, std::uint32_t w0, double now);
  void setDelivery(RouteHit::Delivery delivery, std::int64_t entryID, int hitIndex);
  void mergeLatestEntries(const LatestEntries& latest);
  static std::optional<LogEntry> newestEntry(const LatestEntries& latest);

  // ---- log operations, filter and CSV (AppModelLog.cpp) ----
  void clearLog();
  // Kept within Preferences::minLogCapacity … maxLogCapacity, and stored.
  void setLogCapacity(int capacity);
  std::vector<LogEntry> filteredEntries() const;
  bool passesFilter(const LogEntry& entry, const std::string& lowerQuery, bool middleCIsC4) const;
  QByteArray exportCSV() const;

  // ---- routing (AppModelRouting.cpp) ----
  std::vector<MatrixPort> matrixInputs() const;
  std::vector<MatrixPort> matrixOutputs() const;
  static std::vector<MatrixPort> matrixPorts(const EndpointList& endpoints, const std::vector<PortRef>& refs);
  std::optional<Route> routeBetween(const MatrixPort& input, const MatrixPort& output) const;
  BusGraph busGraph(const OptionalUuid& excluding) const;
  static std::optional<std::vector<midi::ObjectRef>> findLoopPath(midi::ObjectRef from, midi::ObjectRef to,
                                                                   const BusGraph& graph);
  std::optional<std::vector<std::string>> loopPath(const EndpointInfo* input, const EndpointInfo* output,
                                                   const OptionalUuid& excluding) const;
  std::optional<std::string> loopWarning(const EndpointInfo* input, const EndpointInfo* output,
                                         const OptionalUuid& excluding) const;
  void addRoute(const MatrixPort& input, const MatrixPort& output);
  void toggleRoute(const MatrixPort& input, const MatrixPort& output);
  // Operations take IDs by value: a caller may pass an ID held in the state they replace.
  void setRouteEnabled(QUuid id, bool on);
  void deleteRoute(QUuid id);
  RouteStatus routeStatus(const Route& route) const;
  // The status of many routes at once, with one bus graph (same results as routeStatus).
  std::vector<RouteStatus> routeStatuses(const std::vector<Route>& routes) const;
  RouteTable compileRoutes() const;
  static CompiledRoute compileRoute(const Route& route, midi::ObjectRef outputRef, PortKind outputKind);
  void applyRoutesIfNeeded();
  static void sendPanic(const std::unordered_set<OutputTarget>& targets, MIDIEngine& engine);
  void toggleBypass();
  // Reads the channels, transpose and velocity scale only (RouteSummaries keys on them).
  static std::string routeSummary(const Route& route);
  const EndpointInfo* resolveInput(const PortRef& ref) const { return resolveEndpoint(ref, inputs_); }
  const EndpointInfo* resolveOutput(const PortRef& ref) const { return resolveEndpoint(ref, outputs_); }

  // ---- presets (AppModelPresets.cpp) ----
  const RoutePreset* currentPreset() const;
  bool hasUnsavedChanges() const;
  void saveCurrentPreset();
  void switchPreset(QUuid id);
  void saveAsNewPreset(const std::string& name);
  std::string uniquePresetName(const std::string& name) const;
  // The name a copy of a preset named `name` starts from: "name copy".
  static std::string copyName(const std::string& name);
  void revertToPreset();
  void renamePreset(QUuid id, const std::string& name);
  void duplicatePreset(QUuid id);
  void deletePreset(QUuid id);
  void movePresets(const std::set<int>& sourceOffsets, int destinationOffset);
  // The number of presets added, or none with the error text in *error (nothing changes).
  std::optional<int> importPresets(const QByteArray& contents, QString* error = nullptr);
  QByteArray exportPresets() const;
  // Writes exportPresets() to a file (atomically); false with the reason in *error.
  bool writePresets(const QString& path, QString* error = nullptr) const;

  // ---- sending and the sent log (AppModelSend.cpp) ----
  const EndpointInfo* sendDestination() const;
  static OutputTarget targetFor(const EndpointInfo& output);
  void playNotes(const std::vector<int>& notes);
  void noteOn(const HeldNote& note, const std::string& destinationName);
  void releaseHeldNote(const HeldNote& held);
  void timedRelease(int milliseconds, const HeldNote& held);
  void sendTestNote();
  void sendCC();
  void allNotesOff();
  void addSentEntry(MessageKind kind, std::string detail, std::vector<std::uint8_t> bytes, std::string destination);
  void markOutputActivity();
  void clearSentLog();
  std::set<int> heldNoteNumbers() const;
  std::map<int, int> heldVelocities() const;
  void shiftOctave(int n);

  // ---- tick (AppModelTick.cpp) ----
  void startTicking();
  void tick();
  void updateActivity(const ActivityMap& activity, double now);
  void updateActiveChannels(double now);
  void updateThroughput(double now);
  void updateClockBPM(double now);

  static constexpr int tickPeriodMs = 33;
  static constexpr double activityWindow = 0.15;
  static constexpr double channelWindow = 2.0;
  static constexpr double bucketLength = 0.25;
  static constexpr int throughputBucketCount = 28;
  static constexpr double saveCheckInterval = 1.0;

 signals:
  // Finer log signals, emitted besides logChanged().
  void entriesAppended(int count);
  void entriesEvicted(int count);
  void logCleared();
  void hitDeliveryChanged(qint64 entryID, int hitIndex);

 private:
  friend class AppModelTestAccess;

  void initialise(const Options& options);
  // Before a save: retakes a lock that was unavailable; false when another instance now holds it.
  bool mayWriteStateFolder();
  void setStateProblem(OptionalText problem);
  void refreshSaveProblem();
  // Saves are tried every second: a reason is logged once, and again only after it
  // changed or a save worked.
  void logSaveFailure(const QString& reason, const QString& message);
  std::optional<PersistedState> loadState();
  // Renames the state file that couldn't be read (why: `error`) so that no save replaces it.
  void setAsideUnreadableState(const QString& error);
  void setSelectedRouteToFirst();

  midi::MIDIServices& services_;
  Preferences& preferences_;
  QString stateFolder_;
  std::shared_ptr<InstanceLock> instanceLock_;
  bool anotherInstanceRunning_ = false;
  OptionalText stateProblem_;
  QString loggedSaveFailure_;  // the reason last logged, empty after a save that worked
  // Why the state file couldn't be read, while it waits for the folder's lock to be set aside.
  std::optional<QString> unreadableState_;

  // ---- Unobserved state ----
  std::unique_ptr<MIDIEngine> engine_;
  midi::HostTime startTime_ = 0;
  std::shared_ptr<MessageDecoder> decoder_;  // created by the ingest on first use
  std::int64_t nextEntryID_ = 0;
  std::int64_t nextSentID_ = 0;
  std::int64_t nextNoteToken_ = 0;
  QPointer<QTimer> tickTimer_;
  bool portsNeedRefresh_ = false;
  std::int64_t portsVersion_ = 0;
  std::optional<RouteList> appliedRoutes_;
  bool appliedBypass_ = false;
  std::int64_t appliedPortsVersion_ = -1;
  std::optional<PersistedState> lastSavedState_;
  // Raised by every change signal of a persisted property; a save check whose
  // generation equals the last one compared skips building the snapshot.
  std::uint64_t stateGeneration_ = 0;
  std::optional<std::uint64_t> comparedGeneration_;
  double lastSaveTime_ = 0;
  std::int32_t virtualSourceID_ = 0;
  std::int32_t virtualDestinationID_ = 0;
  std::unordered_map<midi::ObjectRef, EndpointInfo> refToInput_;
  std::unordered_map<std::int32_t, double> lastActivity_;
  std::unordered_map<std::int32_t, double> outputLastActivity_;
  std::map<QUuid, double> routeLastActivity_;
  std::vector<PendingEcho> pendingEchoes_;
  std::vector<BusMessage> recentBusMessages_;
  std::set<midi::ObjectRef> busSources_;
  std::vector<double> channelLastSeen_ = std::vector<double>(16, -100.0);
  int bucketCount_ = 0;
  double bucketStart_ = 0;
  // Clock timing per source: a routed copy coming back from a loopback port, or a
  // second device, is its own source, so clocks of two sources never blend into one
  // interval. The readout follows the source of the latest clock.
  struct ClockTiming {
    std::optional<double> lastTime;
    std::optional<double> interval;  // smoothed seconds between clocks
  };
  std::unordered_map<midi::ObjectRef, ClockTiming> clockBySource_;
  std::optional<midi::ObjectRef> latestClockSource_;
  QMetaObject::Connection terminationObserver_;

  // ==== Log views, echo bookkeeping and the ingest's working state ====
 public:
  // The filtered view as positions in log() (oldest-first
  // indexes), newest first; the same selection as filteredEntries().
  std::vector<std::size_t> filteredIndexes() const;
  // Writes exportCSV() to a file (atomically). False with the reason in
  // *error when it fails, so the screen can show it; never a silent failure.
  bool writeCSV(const QString& path, QString* error = nullptr) const;
  // The loopback-bus echo bookkeeping (pendingEchoes, recentBusMessages, busSources).
  const BusTracking& busTracking() const { return busTracking_; }

 private:
  struct PreparedRoutes;  // live and offline routes with their texts, once per ingest
  // Collects the log's signals so that one tick emits one set (logChanged,
  // entriesEvicted, entriesAppended, hitDeliveryChanged); nested scopes emit at the outermost end.
  struct LogSignals {
    int depth = 0;
    bool changed = false;
    std::size_t appended = 0;
    std::size_t evicted = 0;
    std::vector<std::pair<std::int64_t, int>> deliveries;
  };
  class LogChangeScope {
   public:
    explicit LogChangeScope(AppModel& model) : model_(model) { ++model_.logSignals_.depth; }
    ~LogChangeScope() {
      if (--model_.logSignals_.depth == 0) model_.flushLogSignals();
    }
    LogChangeScope(const LogChangeScope&) = delete;
    LogChangeScope& operator=(const LogChangeScope&) = delete;

   private:
    AppModel& model_;
  };
  void noteLogChange(const MonitorLog::Change& change);
  void flushLogSignals();
  void collectRouteHits(PreparedRoutes& plan, RouteHits& hits, const LogEntry& entry, std::uint32_t w0,
                        std::uint64_t batch, std::size_t inputSlot, double eventTime, std::size_t eventIndex,
                        bool logged, const SendFailures& sendFailures);
  // The steps of ingest(); the first two run for every event, inline (AppModelIngest.cpp).
  inline void trackTiming(const CapturedEvent& event, double time);
  inline std::size_t inputSlot(PreparedRoutes& plan, midi::ObjectRef source) const;
  void stampPassingRoutes(const PreparedRoutes& plan);
  static LatestEntries latestEntries(PreparedRoutes& plan, const std::vector<LogEntry>& batch);

  BusTracking busTracking_;
  HeldDeliveries heldDeliveries_;
  LogSignals logSignals_;
  std::vector<LogEntry> ingestBatch_;  // the ingest's batch, its room kept from tick to tick
};

}  // namespace korvane
