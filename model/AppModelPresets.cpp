// Routing presets.
#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include <QCoreApplication>

#include "engine/TextForms.h"
#include "model/AppModel.h"
#include "model/AtomicWrite.h"
#include "model/StateStore.h"

namespace korvane {

namespace {

// The first of name, name + " 2", name + " 3", ... that is not in use. When
// names are only ever added to inUse, nextSuffix remembers per name where the
// search may start, so naming thousands of presets alike stays linear.
std::string uniqueName(const std::string& trimmed, const std::unordered_set<std::string>& inUse,
                       std::unordered_map<std::string, long long>* nextSuffix = nullptr) {
  // A free name is returned unchanged, with no suffix.
  if (inUse.count(trimmed) == 0) return trimmed;
  // Suffixes start at 2. For example, with inUse {"Foo", "Foo 2"} and no memo, "Foo 2" is taken,
  // so "Foo 3" is returned and nextSuffix["Foo"] becomes 4.
  long long suffix = 2;
  if (nextSuffix != nullptr) {
    const auto found = nextSuffix->find(trimmed);
    if (found != nextSuffix->end()) suffix = found->second;
  }
  for (;; ++suffix) {
    std::string candidate = trimmed + " " + std::to_string(suffix);
    if (inUse.count(candidate) == 0) {
      if (nextSuffix != nullptr) (*nextSuffix)[trimmed] = suffix + 1;
      return candidate;
    }
  }
}

// Blank or whitespace-only names become the translated "Untitled"; any other name loses its
// surrounding blanks.
std::string trimmedOrUntitled(const std::string& name) {
  std::string trimmed(trimBlanks(name));
  return trimmed.empty() ? QCoreApplication::translate("korvane::AppModel", "Untitled").toStdString() : trimmed;
}

}  // namespace

// Returns nullptr when currentPresetID_ matches no preset in the list.
const RoutePreset* AppModel::currentPreset() const {
  for (const auto& preset : presets_)
    if (preset.id == currentPresetID_) return &preset;
  return nullptr;
}

// With no current preset, any route at all counts as unsaved; otherwise the live routes are
// compared with the preset's stored routes.
bool AppModel::hasUnsavedChanges() const {
  const RoutePreset* preset = currentPreset();
  return preset == nullptr ? !routes_.empty() : routes_ != preset->routes;
}

// Does nothing without a current preset. The list is copied, the matching entry gets the live
// routes, and the whole list goes through setPresets in one call.
void AppModel::saveCurrentPreset() {
  const auto found = std::find_if(presets_.begin(), presets_.end(),
                                  [&](const RoutePreset& preset) { return preset.id == currentPresetID_; });
  if (found == presets_.end()) return;
  PresetList presets = presets_;
  presets[static_cast<std::size_t>(found - presets_.begin())].routes = routes_;
  setPresets(presets);
}

void AppModel::switchPreset(QUuid id) {
  const auto found =
      std::find_if(presets_.begin(), presets_.end(), [&](const RoutePreset& preset) { return preset.id == id; });
  if (found == presets_.end()) return;
  // Targets are taken from the routes still in force, so the panic reaches outputs the old preset
  // used, even ones the new preset drops.
  const auto oldTargets = compileRoutes().allTargets();
  const RouteList routes = found->routes;
  // Any pending switch is cleared before the routes change.
  setPendingPresetSwitch(std::nullopt);
  setRoutes(routes);
  setCurrentPresetID(id);
  setSelectedRouteToFirst();
  applyRoutesIfNeeded();  // the engine routes by the new preset before the panic
  sendPanic(oldTargets, *engine_);
}

// Checked against every existing name. No suffix memo is kept here, so each call scans from " 2"
// upward.
std::string AppModel::uniquePresetName(const std::string& name) const {
  const std::string trimmed = trimmedOrUntitled(name);
  std::unordered_set<std::string> inUse;
  inUse.reserve(presets_.size());
  for (const auto& preset : presets_) inUse.insert(preset.name);
  return uniqueName(trimmed, inUse);
}

// The new preset holds a copy of the live routes and becomes current, so hasUnsavedChanges is
// false right after.
void AppModel::saveAsNewPreset(const std::string& name) {
  RoutePreset preset{QUuid::createUuid(), uniquePresetName(name), routes_};
  const QUuid id = preset.id;
  PresetList presets = presets_;
  presets.push_back(std::move(preset));
  setPresets(presets);
  setCurrentPresetID(id);
}

// With no current preset, the routes are emptied.
void AppModel::revertToPreset() {
  const RoutePreset* preset = currentPreset();
  setRoutes(preset != nullptr ? preset->routes : RouteList{});
  setSelectedRouteToFirst();
}

// Blank names are ignored. Unlike saving, duplicating or importing, a rename is not made unique,
// so two presets can end up with the same name.
void AppModel::renamePreset(QUuid id, const std::string& name) {
  const std::string trimmed(trimBlanks(name));
  if (trimmed.empty()) return;
  const auto found =
      std::find_if(presets_.begin(), presets_.end(), [&](const RoutePreset& preset) { return preset.id == id; });
  if (found == presets_.end()) return;
  PresetList presets = presets_;
  presets[static_cast<std::size_t>(found - presets_.begin())].name = trimmed;
  setPresets(presets);
}

std::string AppModel::copyName(const std::string& name) {
  return tr("%1 copy").arg(QString::fromStdString(name)).toStdString();
}

// The copy goes right after the original and does not become current. Its name is made unique: a
// second copy of "Bass" gets "Bass copy 2" when "Bass copy" exists.
void AppModel::duplicatePreset(QUuid id) {
  const auto found =
      std::find_if(presets_.begin(), presets_.end(), [&](const RoutePreset& preset) { return preset.id == id; });
  if (found == presets_.end()) return;
  RoutePreset copy{QUuid::createUuid(), uniquePresetName(copyName(found->name)), found->routes};
  const auto index = found - presets_.begin();
  PresetList presets = presets_;
  presets.insert(presets.begin() + index + 1, std::move(copy));
  setPresets(presets);
}

void AppModel::deletePreset(QUuid id) {
  // The last remaining preset is never deleted.
  if (presets_.size() < 2) return;
  const auto found =
      std::find_if(presets_.begin(), presets_.end(), [&](const RoutePreset& preset) { return preset.id == id; });
  if (found == presets_.end()) return;
  const auto index = static_cast<std::size_t>(found - presets_.begin());
  PresetList presets = presets_;
  presets.erase(presets.begin() + static_cast<std::ptrdiff_t>(index));
  setPresets(presets);
  // If the current preset was deleted, switch to the one that moved into its slot, or to the new
  // last one. With three presets and index 2 deleted, min(2, 1) picks index 1.
  if (id == currentPresetID_) switchPreset(presets_[std::min(index, presets_.size() - 1)].id);
}

// destinationOffset counts positions in the list before removal. For A B C D with sources {0} and
// destination 3, kept is B C D with before = 2, giving B C A D. Moved presets keep their relative
// order, and offsets outside 0..count-1 match nothing.
void AppModel::movePresets(const std::set<int>& sourceOffsets, int destinationOffset) {
  const int count = static_cast<int>(presets_.size());
  PresetList moved;
  PresetList kept;
  int before = 0;  // kept elements standing before the destination
  for (int i = 0; i < count; ++i) {
    if (sourceOffsets.count(i) > 0) {
      moved.push_back(presets_[static_cast<std::size_t>(i)]);
    } else {
      if (i < destinationOffset) ++before;
      kept.push_back(presets_[static_cast<std::size_t>(i)]);
    }
  }
  if (moved.empty()) return;
  kept.insert(kept.begin() + before, moved.begin(), moved.end());
  setPresets(kept);
}

// A StateStore::Error gives nullopt with the message in error, and the list is untouched.
// Otherwise the imported presets are appended after the existing ones and their count is returned.
std::optional<int> AppModel::importPresets(const QByteArray& contents, QString* error) {
  std::vector<RoutePreset> imported;
  try {
    imported = StateStore::importPresets(contents);
  } catch (const StateStore::Error& failure) {
    if (error != nullptr) *error = failure.text();
    return std::nullopt;
  }
  std::unordered_set<std::string> inUse;
  inUse.reserve(presets_.size() + imported.size());
  for (const auto& preset : presets_) inUse.insert(preset.name);
  std::unordered_map<std::string, long long> nextSuffix;
  PresetList presets = presets_;
  presets.reserve(presets.size() + imported.size());
  for (auto& preset : imported) {
    // Names are made unique against existing names and earlier imports. The shared nextSuffix
    // keeps repeated identical names from rescanning.
    preset.name = uniqueName(trimmedOrUntitled(preset.name), inUse, &nextSuffix);
    inUse.insert(preset.name);
    presets.push_back(std::move(preset));
  }
  const int added = static_cast<int>(imported.size());
  setPresets(presets);
  return added;
}

QByteArray AppModel::exportPresets() const { return StateStore::exportPresets(presets_); }

// Returns writeAtomically's result, and any error text goes to the caller's error pointer.
bool AppModel::writePresets(const QString& path, QString* error) const {
  return writeAtomically(path, exportPresets(), error);
}

}  // namespace korvane
