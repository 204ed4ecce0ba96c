#include "model/AppModel.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QtGlobal>

#include <algorithm>
#include <utility>

#include "engine/TextForms.h"
#include "model/AtomicWrite.h"
#include "model/PortNames.h"
#include "model/StateStore.h"

namespace korvane {

namespace {

// The engine's description, as one sentence per step that can fail; a step this list
// doesn't know keeps the engine's own words.
QString engineErrorText(const MIDIEngineError& error) {
  static constexpr std::pair<std::string_view, const char*> sentences[] = {
      {"create the MIDI client",
       QT_TRANSLATE_NOOP("korvane::AppModel", "Couldn't create the MIDI client (MIDI error %1).")},
      {"create the input port",
       QT_TRANSLATE_NOOP("korvane::AppModel", "Couldn't create the input port (MIDI error %1).")},
      {"create the output port",
       QT_TRANSLATE_NOOP("korvane::AppModel", "Couldn't create the output port (MIDI error %1).")},
      {"create the virtual source",
       QT_TRANSLATE_NOOP("korvane::AppModel", "Couldn't create the virtual source (MIDI error %1).")},
      {"create the virtual destination",
       QT_TRANSLATE_NOOP("korvane::AppModel", "Couldn't create the virtual destination (MIDI error %1).")},
  };
  const auto known = std::find_if(std::begin(sentences), std::end(sentences),
                                  [&](const auto& sentence) { return sentence.first == error.operation; });
  if (known == std::end(sentences)) return QString::fromStdString(error.errorDescription());
  QString text = QCoreApplication::translate("korvane::AppModel", known->second).arg(error.status);
  if (!error.reason.empty()) text += QLatin1Char('\n') + QString::fromStdString(error.reason);
  return text;
}

}  // namespace

QString AppModel::defaultStateFolder() {
  return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Korvane");
}

AppModel::AppModel(midi::MIDIServices& services, Preferences& preferences, QString stateFolder, QObject* parent)
    : AppModel(services, preferences, std::move(stateFolder), Options{}, parent) {}

AppModel::AppModel(midi::MIDIServices& services, Preferences& preferences, QString stateFolder, Options options,
                   QObject* parent)
    : QObject(parent), services_(services), preferences_(preferences), stateFolder_(std::move(stateFolder)) {
  initialise(options);
}

AppModel::~AppModel() {
  if (tickTimer_) tickTimer_->stop();
  // The engine goes first: its destructor stops every MIDI callback, so no
  // setup-change handler runs on a model being torn down.
  engine_.reset();
}

QString AppModel::stateFilePath() const { return StateStore::fileURL(stateFolder_); }

void AppModel::initialise(const Options& options) {
  // Defaults of the properties that the state file doesn't hold.
  mode_ = AppMode::monitor;
  showSidebar_ = true;
  showInspector_ = true;
  throughput_ = Buckets(throughputBucketCount, 0);
  sendChannel_ = 1;
  keyboardBaseNote_ = 48;
  velocity_ = 100;
  noteLength_ = NoteLength::hold;
  ccNumber_ = 74;
  ccValue_ = 64;
  engine_ = std::make_unique<MIDIEngine>(services_);

  // Model time counts from here.
  startTime_ = services_.hostTime();

  connect(&preferences_, &Preferences::problemChanged, this, &AppModel::refreshSaveProblem);
  refreshSaveProblem();

  // One process per state folder: a second instance neither starts an engine nor writes the file.
  instanceLock_ = options.instanceLock;
  if (!instanceLock_ || QDir(instanceLock_->folder()) != QDir(stateFolder_)) {
    instanceLock_ = std::make_shared<InstanceLock>(stateFolder_);
    instanceLock_->tryLock();
  }
  anotherInstanceRunning_ = instanceLock_->outcome() == InstanceLock::Outcome::heldByAnother;
  if (instanceLock_->outcome() == InstanceLock::Outcome::held) StateStore::removeLeftoverTemporaryFiles(stateFolder_);
  if (instanceLock_->outcome() == InstanceLock::Outcome::unavailable ||
      instanceLock_->outcome() == InstanceLock::Outcome::heldElsewhere) {
    setStateProblem(instanceLock_->problem().toStdString());
    logSaveFailure(instanceLock_->problem(), QStringLiteral("Korvane: settings can't be saved in ") + stateFolder_ +
                                                 QStringLiteral(": ") + instanceLock_->problem());
  }

  // The state file, or the default state.
  const PersistedState loaded = loadState().value_or(defaultPersistedState());
  const int capacity = preferences_.logCapacity();

  // There is always a preset, and a current one: the stored one while it exists.
  PresetList presets = loaded.presets;
  if (presets.empty()) presets.push_back(RoutePreset{QUuid::createUuid(), "Default", {}});
  QUuid current = presets.front().id;
  if (loaded.currentPresetID) {
    for (const auto& preset : presets)
      if (preset.id == *loaded.currentPresetID) {
        current = preset.id;
        break;
      }
  }

  // An empty log, the loaded values, and the first route selected.
  log_ = MonitorLog(capacity);
  pads_ = loaded.pads;
  presets_ = std::move(presets);
  currentPresetID_ = current;
  routes_ = loaded.workingRoutes;
  routingBypassed_ = loaded.routingBypassed;
  monitorDisabledInputs_ = UniqueIDSet(loaded.monitorDisabledInputs.begin(), loaded.monitorDisabledInputs.end());
  if (!routes_.empty()) selectedRouteID_ = routes_.front().id;

  // The state as loaded, not as adjusted: an adjusted state is written at the first save check.
  lastSavedState_ = loaded;

  // The engine, with the virtual endpoints' stored IDs (a second instance starts none).
  virtualSourceID_ = loaded.virtualSourceID;
  virtualDestinationID_ = loaded.virtualDestinationID;
  if (!anotherInstanceRunning_) startEngine();

  // Any change of a persisted value makes the next save check compare snapshots.
  const auto bump = [this] { ++stateGeneration_; };
  for (auto signal : {&AppModel::presetsChanged, &AppModel::currentPresetIDChanged, &AppModel::routesChanged,
                      &AppModel::routingBypassedChanged, &AppModel::padsChanged, &AppModel::monitorDisabledInputsChanged})
    connect(this, signal, this, bump);

  // Ports listed, then the tick, and a last save when the application quits.
  refreshPorts();
  if (options.startTicking) startTicking();
  if (options.observeTermination && QCoreApplication::instance() != nullptr) {
    terminationObserver_ =
        connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, &AppModel::saveOnTerminate);
  }
}

std::optional<PersistedState> AppModel::loadState() {
  const QString path = stateFilePath();
  QFile file(path);
  if (!file.exists()) return std::nullopt;
  QString error;
  if (file.open(QIODevice::ReadOnly)) {
    const QByteArray data = file.readAll();
    file.close();
    try {
      return StateStore::decodeState(data);
    } catch (const StateStore::Error& failure) {
      error = failure.text();
    }
  } else {
    error = file.errorString();
  }
  // Nothing a user saved is silently destroyed: the unreadable file is set aside (only
  // by the instance that owns the folder) before the first save replaces it; under a
  // lock file naming another computer, as soon as the folder is this one's.
  if (anotherInstanceRunning_) return std::nullopt;
  if (instanceLock_->outcome() == InstanceLock::Outcome::heldElsewhere) unreadableState_ = error;
  else setAsideUnreadableState(error);
  return std::nullopt;
}

void AppModel::setAsideUnreadableState(const QString& error) {
  unreadableState_.reset();
  const QString path = stateFilePath();
  if (!QFileInfo(path).exists() && !QFileInfo(path).isSymLink()) return;  // gone meanwhile: nothing to keep
  const QString aside =
      path + QStringLiteral(".unreadable-") + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-hhmmss"));
  const bool moved = QFile::rename(path, aside);
  qWarning("%s", qUtf8Printable(QStringLiteral("Korvane: couldn't read the state file (") + error +
                                (moved ? QStringLiteral("); it was kept as ") + aside
                                       : QStringLiteral("); it couldn't be set aside and will be replaced"))));
}

// ---- engine start-up ----

void AppModel::startEngine() {
  EngineStartConfig config;
  config.sourceName = preferences_.virtualSourceName();
  config.destinationName = preferences_.virtualDestinationName();
  config.storedSourceID = virtualSourceID_;
  config.storedDestinationID = virtualDestinationID_;
  config.onSetupChange = [this] { handleSetupChange(); };
  const auto outcome = engine_->start(config);
  if (const auto* ids = std::get_if<EngineStartIDs>(&outcome)) {
    virtualSourceID_ = ids->sourceID;
    virtualDestinationID_ = ids->destinationID;
    ++stateGeneration_;
  } else {
    setEngineError(engineErrorText(std::get<MIDIEngineError>(outcome)).toStdString());
  }
}

// ---- Port refresh ----

void AppModel::refreshPorts() {
  const MIDIEngine::Refs refs = engine_->refs();

  EndpointList inputs;
  for (auto& source : listSources(services_))
    if (source.ref != refs.virtualSource || refs.virtualSource == 0) inputs.push_back(std::move(source));
  const std::size_t systemInputs = inputs.size();
  if (auto own = endpointInfo(services_, refs.virtualDestination, PortKind::app)) inputs.push_back(std::move(*own));

  EndpointList outputs;
  for (auto& destination : listDestinations(services_))
    if (destination.ref != refs.virtualDestination || refs.virtualDestination == 0)
      outputs.push_back(std::move(destination));
  if (auto own = endpointInfo(services_, refs.virtualSource, PortKind::app)) outputs.push_back(std::move(*own));

  setInputs(inputs);
  setOutputs(outputs);

  refToInput_.clear();
  for (const auto& input : inputs_) refToInput_.emplace(input.ref, input);  // the first listing wins

  std::vector<midi::ObjectRef> sources;
  sources.reserve(systemInputs);
  for (std::size_t i = 0; i < systemInputs; ++i) sources.push_back(inputs_[i].ref);
  engine_->connectSources(sources);

  ++portsVersion_;

  OptionalUniqueID destination;
  const bool stays = sendDestinationID_ && std::any_of(outputs_.begin(), outputs_.end(), [&](const EndpointInfo& output) {
                       return output.uniqueID == *sendDestinationID_;
                     });
  if (stays) {
    destination = sendDestinationID_;
  } else {
    const auto notOwn = std::find_if(outputs_.begin(), outputs_.end(),
                                     [](const EndpointInfo& output) { return output.kind != PortKind::app; });
    if (notOwn != outputs_.end()) destination = notOwn->uniqueID;
    else if (!outputs_.empty()) destination = outputs_.front().uniqueID;
  }
  setSendDestinationID(destination);
}

void AppModel::applyVirtualPortNames(const std::string& sourceName, const std::string& destinationName) {
  // Cutting a long name may leave a blank at its new end.
  const auto usable = [](const std::string& name) { return std::string(trimBlanks(keptPortName(trimBlanks(name)))); };
  const std::string source = usable(sourceName);
  const std::string destination = usable(destinationName);
  if (source.empty() || destination.empty()) return;
  preferences_.setValue(Preferences::virtualSourceNameKey, QString::fromStdString(source));
  preferences_.setValue(Preferences::virtualDestinationNameKey, QString::fromStdString(destination));
  engine_->renameVirtualEndpoints(source, destination);
  portsNeedRefresh_ = true;
}

void AppModel::handleSetupChange() {
  // Any thread. The engine (and with it every MIDI callback) dies before the
  // model, and a queued call to a deleted object is dropped, so `this` is safe.
  QMetaObject::invokeMethod(
      this, [this] { portsNeedRefresh_ = true; }, Qt::QueuedConnection);
}

// ---- Saving ----

PersistedState AppModel::makePersistedState() const {
  PersistedState state;
  state.presets = presets_;
  state.currentPresetID = currentPresetID_;
  state.workingRoutes = routes_;
  state.routingBypassed = routingBypassed_;
  state.pads = pads_;
  state.monitorDisabledInputs.assign(monitorDisabledInputs_.begin(), monitorDisabledInputs_.end());  // ascending
  state.virtualSourceID = virtualSourceID_;
  state.virtualDestinationID = virtualDestinationID_;
  return state;
}

void AppModel::saveState() {
  if (anotherInstanceRunning_) return;
  if (lastSavedState_ && comparedGeneration_ == stateGeneration_) return;  // nothing changed since
  const std::uint64_t generation = stateGeneration_;
  PersistedState snapshot = makePersistedState();
  if (lastSavedState_ && *lastSavedState_ == snapshot) {
    comparedGeneration_ = generation;
    return;
  }
  if (!mayWriteStateFolder()) return;
  try {
    StateStore::save(snapshot, stateFolder_);
    lastSavedState_ = std::move(snapshot);
    comparedGeneration_ = generation;
    setStateProblem(std::nullopt);
    loggedSaveFailure_.clear();
  } catch (const StateStore::Error& error) {
    logSaveFailure(error.text(), QStringLiteral("Korvane: couldn't save state: ") + error.text());
    setStateProblem(error.text().toStdString());
  }
}

void AppModel::logSaveFailure(const QString& reason, const QString& message) {
  if (reason == loggedSaveFailure_) return;
  loggedSaveFailure_ = reason;
  qWarning("%s", qUtf8Printable(message));
}

bool AppModel::mayWriteStateFolder() {
  if (instanceLock_->outcome() == InstanceLock::Outcome::held) return true;
  switch (instanceLock_->tryLock()) {
    case InstanceLock::Outcome::held:
      StateStore::removeLeftoverTemporaryFiles(stateFolder_);
      // Taken out first: setting it aside forgets it.
      if (unreadableState_) setAsideUnreadableState(*std::exchange(unreadableState_, std::nullopt));
      return true;
    case InstanceLock::Outcome::unavailable:
      return true;  // no lock to be had, but the file itself may still be writable
    case InstanceLock::Outcome::heldElsewhere:
      // Perhaps a Korvane on another computer sharing this folder: written once the file is gone.
      setStateProblem(instanceLock_->problem().toStdString());
      return false;
    case InstanceLock::Outcome::heldByAnother:
      break;
  }
  // Another Korvane started while this one couldn't lock the folder; it owns the file now.
  setStateProblem(tr("another Korvane (process %1) is using it").arg(instanceLock_->ownerProcess()).toStdString());
  return false;
}

void AppModel::setStateProblem(OptionalText problem) {
  stateProblem_ = std::move(problem);
  refreshSaveProblem();
}

// The state file's problem comes first: it holds routes and presets.
void AppModel::refreshSaveProblem() {
  if (stateProblem_) setSaveProblem(stateProblem_);
  else if (const auto& problem = preferences_.problem()) setSaveProblem(problem->toStdString());
  else setSaveProblem(std::nullopt);
}

QString AppModel::saveProblemFolder() const {
  if (!stateProblem_ && preferences_.problem()) return QFileInfo(preferences_.fileName()).absolutePath();
  return stateFolder_;
}

QString AppModel::saveProblemAdvice() const {
  if (stateProblem_ && instanceLock_->outcome() == InstanceLock::Outcome::heldElsewhere)
    return tr("Korvane works as usual but saves nothing there while that file is there, as a Korvane on "
              "\u201C%1\u201D may be using the folder. If none runs there (the file may be left from before this "
              "computer's name changed), delete the file and Korvane saves as usual.")
        .arg(instanceLock_->ownerHost());
  const QString file = stateProblem_ ? stateFilePath() : preferences_.fileName();
  switch (fileObstacle(file)) {
    case FileObstacle::readOnly:
      return tr("Korvane works as usual and saves as soon as it can. Make \u201C%1\u201D writable again (its "
                "permissions, e.g. chmod u+w).")
          .arg(file);
    case FileObstacle::folder:
      return tr("Korvane works as usual and saves as soon as it can. \u201C%1\u201D is a folder: move or rename "
                "it, and Korvane writes its file in its place.")
          .arg(file);
    case FileObstacle::brokenLink:
      return tr("Korvane works as usual and saves as soon as it can. \u201C%1\u201D is a link to \u201C%2\u201D, "
                "whose folder doesn't exist: create that folder, or remove the link and Korvane writes its file "
                "in its place.")
          .arg(file, linkedFile(file));
    case FileObstacle::none:
      break;
  }
  return tr("Korvane works as usual and saves as soon as it can. Make the folder writable, or free some space "
            "on its disk.");
}

void AppModel::saveOnTerminate() { saveState(); }

bool AppModel::middleCIsC4() const { return preferences_.middleCIsC4(); }

// ---- Model time ----

double AppModel::modelTime(midi::HostTime hostTime) const {
  if (hostTime <= startTime_) return 0;
  return static_cast<double>(hostTime - startTime_) / 1'000'000'000.0;  // the host clock counts nanoseconds
}

double AppModel::now() const { return modelTime(services_.hostTime()); }

void AppModel::setSelectedRouteToFirst() {
  setSelectedRouteID(routes_.empty() ? OptionalUuid{} : OptionalUuid{routes_.front().id});
}

}  // namespace korvane
