#pragma once
// One decoded monitor-log entry, the routed copies attached to it, and the
// small value types that keep a 50,000-entry log cheap to hold and copy.

#include <algorithm>
#include <array>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/MessageModel.h"

namespace korvane {

// The raw MIDI 1.0 bytes of a message. Up to three bytes live inline, so an
// ordinary message costs no allocation; longer ones (SysEx) are shared.
class MIDIBytes {
 public:
  MIDIBytes() = default;
  MIDIBytes(std::initializer_list<std::uint8_t> bytes) : MIDIBytes(std::span<const std::uint8_t>(bytes.begin(), bytes.size())) {}
  explicit MIDIBytes(std::span<const std::uint8_t> bytes) {
    if (bytes.size() <= inline_.size()) {
      for (std::size_t i = 0; i < bytes.size(); ++i) inline_[i] = bytes[i];
      inlineSize_ = static_cast<std::uint8_t>(bytes.size());
    } else {
      heap_ = std::make_shared<const std::vector<std::uint8_t>>(bytes.begin(), bytes.end());
    }
  }
  explicit MIDIBytes(std::vector<std::uint8_t>&& bytes) {
    if (bytes.size() <= inline_.size()) {
      *this = MIDIBytes(std::span<const std::uint8_t>(bytes));
    } else {
      heap_ = std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes));
    }
  }

  // A message of at most three bytes (count ≤ 3), kept inline without a copy loop.
  static MIDIBytes short3(std::uint8_t b0, std::uint8_t b1, std::uint8_t b2, std::size_t count) {
    MIDIBytes bytes;
    bytes.inline_ = {b0, b1, b2};
    bytes.inlineSize_ = static_cast<std::uint8_t>(std::min<std::size_t>(count, 3));
    return bytes;
  }

  std::span<const std::uint8_t> span() const {
    return heap_ ? std::span<const std::uint8_t>(*heap_) : std::span<const std::uint8_t>(inline_.data(), inlineSize_);
  }
  std::size_t size() const { return heap_ ? heap_->size() : inlineSize_; }
  bool empty() const { return size() == 0; }
  std::uint8_t operator[](std::size_t index) const { return span()[index]; }
  const std::uint8_t* begin() const { return span().data(); }
  const std::uint8_t* end() const { return span().data() + size(); }
  std::vector<std::uint8_t> toVector() const { return {begin(), end()}; }

  friend bool operator==(const MIDIBytes& a, const MIDIBytes& b) {
    const auto x = a.span();
    const auto y = b.span();
    return x.size() == y.size() && std::equal(x.begin(), x.end(), y.begin());
  }

 private:
  std::array<std::uint8_t, 3> inline_{};
  std::uint8_t inlineSize_ = 0;
  std::shared_ptr<const std::vector<std::uint8_t>> heap_;
};

// Immutable text shared by many entries: the ingest attaches the same route
// summary and output name to thousands of entries a tick.
class SharedText {
 public:
  SharedText() = default;
  SharedText(std::string text) : text_(std::make_shared<const std::string>(std::move(text))) {}
  SharedText(const char* text) : SharedText(std::string(text)) {}

  const std::string& str() const { return text_ ? *text_ : empty(); }
  operator std::string_view() const { return str(); }
  friend bool operator==(const SharedText& a, const SharedText& b) {
    return a.text_ == b.text_ || a.str() == b.str();
  }

 private:
  static const std::string& empty() {
    static const std::string none;
    return none;
  }
  std::shared_ptr<const std::string> text_;
};

struct RouteHit {
  struct Delivery {
    enum class Case : std::uint8_t { failed, accepted, awaitingBus, seenOnBus, notSeenOnBus, offline };
    Case kind = Case::accepted;
    std::int32_t status = 0;  // the refusing status, for `failed` only

    static Delivery failed(std::int32_t status) { return {Case::failed, status}; }
    static Delivery accepted() { return {Case::accepted, 0}; }
    static Delivery awaitingBus() { return {Case::awaitingBus, 0}; }
    static Delivery seenOnBus() { return {Case::seenOnBus, 0}; }
    static Delivery notSeenOnBus() { return {Case::notSeenOnBus, 0}; }
    static Delivery offline() { return {Case::offline, 0}; }
    friend bool operator==(const Delivery& a, const Delivery& b) {
      return a.kind == b.kind && (a.kind != Case::failed || a.status == b.status);
    }
  };

  SharedText output;
  SharedText detail;
  Delivery delivery;

  friend bool operator==(const RouteHit&, const RouteHit&) = default;
};

struct LogEntry {
  std::int64_t id = 0;
  double time = 0;
  std::int32_t sourceID = 0;
  SharedText sourceName;
  MessageKind kind = MessageKind::other;
  std::optional<int> channel;  // 1 to 16, channel-voice messages only
  int data1 = 0;
  int data2 = 0;
  MIDIBytes bytes;
  std::vector<RouteHit> routedTo;

  friend bool operator==(const LogEntry&, const LogEntry&) = default;
};

}  // namespace korvane
