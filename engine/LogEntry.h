#pragma once
// One decoded monitor-log entry, the routed copies attached to it, and the
// small value types that keep a 50,000-entry log cheap to hold and copy.

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <new>
#include <stdexcept>
#include <type_traits>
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
//
// LogEntry and RouteHit values live on the main thread only (the engine's
// receive thread never makes, copies or drops them), so the reference count is
// a plain, non-atomic counter held with the text: copying or dropping a
// SharedText is one increment or decrement, with no atomic operation.
class SharedText {
 public:
  SharedText() noexcept = default;
  SharedText(std::string text) : rep_(new Rep{1, std::move(text)}) {}
  SharedText(const char* text) : SharedText(std::string(text)) {}
  SharedText(const SharedText& other) noexcept : rep_(other.rep_) {
    if (rep_ != nullptr) ++rep_->refs;
  }
  SharedText(SharedText&& other) noexcept : rep_(other.rep_) { other.rep_ = nullptr; }
  SharedText& operator=(const SharedText& other) noexcept {
    if (other.rep_ != nullptr) ++other.rep_->refs;
    release();
    rep_ = other.rep_;
    return *this;
  }
  SharedText& operator=(SharedText&& other) noexcept {
    if (this != &other) {
      release();
      rep_ = other.rep_;
      other.rep_ = nullptr;
    }
    return *this;
  }
  ~SharedText() { release(); }

  const std::string& str() const { return rep_ != nullptr ? rep_->text : empty(); }
  operator std::string_view() const { return str(); }
  friend bool operator==(const SharedText& a, const SharedText& b) {
    return a.rep_ == b.rep_ || a.str() == b.str();
  }

 private:
  struct Rep {
    std::size_t refs;
    const std::string text;
  };
  void release() noexcept {
    if (rep_ != nullptr && --rep_->refs == 0) delete rep_;
  }
  static const std::string& empty() {
    static const std::string none;
    return none;
  }
  Rep* rep_ = nullptr;
};

// Whether a T may be moved by copying its bytes and then forgetting the source
// (no destructor run on it). True for trivially copyable types; specialised
// below for the log's own value types.
template <typename T>
struct TriviallyRelocatable : std::is_trivially_copyable<T> {};
template <>
struct TriviallyRelocatable<SharedText> : std::true_type {};  // one owning pointer

// A vector whose first N elements live inside it (no allocation for the
// common case), spilling to the heap beyond. The vector operations the log's
// callers use: size, indexing, iteration, push_back, reserve, equality.
template <typename T, std::size_t N>
class SmallVector {
 public:
  using value_type = T;
  using size_type = std::size_t;
  using iterator = T*;
  using const_iterator = const T*;
  using reference = T&;
  using const_reference = const T&;

  SmallVector() noexcept = default;
  SmallVector(std::initializer_list<T> items) { assign(items.begin(), items.end()); }
  SmallVector(const SmallVector& other) { assign(other.begin(), other.end()); }
  SmallVector(SmallVector&& other) noexcept { takeFrom(other); }
  SmallVector& operator=(const SmallVector& other) {
    if (this != &other) {
      clear();
      assign(other.begin(), other.end());
    }
    return *this;
  }
  SmallVector& operator=(SmallVector&& other) noexcept {
    if (this != &other) {
      destroyAll();
      takeFrom(other);
    }
    return *this;
  }
  SmallVector& operator=(std::initializer_list<T> items) {
    clear();
    assign(items.begin(), items.end());
    return *this;
  }
  ~SmallVector() { destroyAll(); }

  size_type size() const noexcept { return size_; }
  bool empty() const noexcept { return size_ == 0; }
  size_type capacity() const noexcept { return capacity_; }
  // Whether the elements spilled to the heap (then capacity() elements are allocated).
  bool spilled() const noexcept { return capacity_ > N; }

  T* data() noexcept { return spilled() ? heap_ : inlineData(); }
  const T* data() const noexcept { return spilled() ? heap_ : inlineData(); }
  iterator begin() noexcept { return data(); }
  iterator end() noexcept { return data() + size_; }
  const_iterator begin() const noexcept { return data(); }
  const_iterator end() const noexcept { return data() + size_; }
  const_iterator cbegin() const noexcept { return begin(); }
  const_iterator cend() const noexcept { return end(); }
  T& operator[](size_type index) { return data()[index]; }
  const T& operator[](size_type index) const { return data()[index]; }
  T& at(size_type index) {
    if (index >= size_) throw std::out_of_range("SmallVector::at");
    return data()[index];
  }
  const T& at(size_type index) const {
    if (index >= size_) throw std::out_of_range("SmallVector::at");
    return data()[index];
  }
  T& front() { return data()[0]; }
  const T& front() const { return data()[0]; }
  T& back() { return data()[size_ - 1]; }
  const T& back() const { return data()[size_ - 1]; }

  void reserve(size_type wanted) {
    if (wanted > capacity_) grow(wanted);
  }
  void push_back(const T& item) { emplace_back(item); }
  void push_back(T&& item) { emplace_back(std::move(item)); }
  template <typename... Args>
  T& emplace_back(Args&&... args) {
    if (size_ == capacity_) {
      // The argument may live in this vector: build it before moving the elements.
      T item(std::forward<Args>(args)...);
      grow(static_cast<size_type>(capacity_) * 2);
      T* slot = ::new (static_cast<void*>(data() + size_)) T(std::move(item));
      ++size_;
      return *slot;
    }
    T* slot = ::new (static_cast<void*>(data() + size_)) T(std::forward<Args>(args)...);
    ++size_;
    return *slot;
  }
  void pop_back() {
    --size_;
    data()[size_].~T();
  }
  void clear() noexcept {
    std::destroy_n(data(), size_);
    size_ = 0;
  }

  friend bool operator==(const SmallVector& a, const SmallVector& b) {
    return a.size_ == b.size_ && std::equal(a.begin(), a.end(), b.begin());
  }

 private:
  T* inlineData() noexcept { return std::launder(reinterpret_cast<T*>(inline_)); }
  const T* inlineData() const noexcept { return std::launder(reinterpret_cast<const T*>(inline_)); }

  template <typename It>
  void assign(It first, It last) {
    reserve(static_cast<size_type>(std::distance(first, last)));
    for (; first != last; ++first) emplace_back(*first);
  }
  static constexpr bool relocatable = TriviallyRelocatable<T>::value;

  void grow(size_type wanted) {
    const size_type fresh = std::max<size_type>(wanted, N);
    T* storage = static_cast<T*>(::operator new(fresh * sizeof(T), std::align_val_t(alignof(T))));
    T* old = data();
    if constexpr (relocatable) {
      std::memcpy(static_cast<void*>(storage), static_cast<const void*>(old), size_ * sizeof(T));
    } else {
      std::uninitialized_move_n(old, size_, storage);
      std::destroy_n(old, size_);
    }
    if (spilled()) ::operator delete(heap_, std::align_val_t(alignof(T)));
    heap_ = storage;
    capacity_ = static_cast<std::uint32_t>(fresh);
  }
  void destroyAll() noexcept {
    std::destroy_n(data(), size_);
    if (spilled()) ::operator delete(heap_, std::align_val_t(alignof(T)));
    size_ = 0;
    capacity_ = N;
  }
  // Takes the other's elements (its heap block when spilled); leaves it empty and inline.
  void takeFrom(SmallVector& other) noexcept {
    if (other.spilled()) {
      heap_ = other.heap_;
      capacity_ = other.capacity_;
      size_ = other.size_;
    } else {
      if constexpr (relocatable) {
        // The whole inline block at once (a fixed size copies fastest); the
        // source forgets its elements below, without destroying them.
        std::memcpy(static_cast<void*>(inline_), static_cast<const void*>(other.inline_), sizeof(inline_));
      } else {
        std::uninitialized_move_n(other.inlineData(), other.size_, inlineData());
        std::destroy_n(other.inlineData(), other.size_);
      }
      capacity_ = N;
      size_ = other.size_;
    }
    other.size_ = 0;
    other.capacity_ = N;
  }

  std::uint32_t size_ = 0;
  std::uint32_t capacity_ = N;
  union {
    T* heap_;
    alignas(T) unsigned char inline_[N * sizeof(T)];
  };
};

struct RouteHit {
  struct Delivery {
    // heldBySysEx: the copy waits behind another input's SysEx to the same output; set again when it goes.
    enum class Case : std::uint8_t { failed, accepted, awaitingBus, seenOnBus, notSeenOnBus, offline, heldBySysEx };
    Case kind = Case::accepted;
    std::int32_t status = 0;  // the refusing status, for `failed` only

    static Delivery failed(std::int32_t status) { return {Case::failed, status}; }
    static Delivery accepted() { return {Case::accepted, 0}; }
    static Delivery awaitingBus() { return {Case::awaitingBus, 0}; }
    static Delivery seenOnBus() { return {Case::seenOnBus, 0}; }
    static Delivery notSeenOnBus() { return {Case::notSeenOnBus, 0}; }
    static Delivery offline() { return {Case::offline, 0}; }
    static Delivery heldBySysEx() { return {Case::heldBySysEx, 0}; }
    friend bool operator==(const Delivery& a, const Delivery& b) {
      return a.kind == b.kind && (a.kind != Case::failed || a.status == b.status);
    }
  };

  SharedText output;
  SharedText detail;
  Delivery delivery;

  friend bool operator==(const RouteHit&, const RouteHit&) = default;
};

template <>
struct TriviallyRelocatable<RouteHit> : std::true_type {};  // two SharedTexts and a trivially copyable delivery
static_assert(std::is_trivially_copyable_v<RouteHit::Delivery> && sizeof(SharedText) == sizeof(void*),
              "RouteHit is relocated by copying its bytes");

// The routed copies of one entry: up to four live inline.
using RouteHits = SmallVector<RouteHit, 4>;

struct LogEntry {
  // User-provided, so that a value-initialised entry (std::optional's
  // in_place, LogEntry{}) is built from the member initialisers below and not
  // zero-filled first: the hits' inline block needs no clearing.
  LogEntry() noexcept {}

  std::int64_t id = 0;
  double time = 0;
  std::int32_t sourceID = 0;
  SharedText sourceName;
  MessageKind kind = MessageKind::other;
  std::optional<int> channel;  // 1 to 16, channel-voice messages only
  int data1 = 0;
  int data2 = 0;
  MIDIBytes bytes;
  RouteHits routedTo;

  friend bool operator==(const LogEntry&, const LogEntry&) = default;
};

}  // namespace korvane
