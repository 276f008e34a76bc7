// The state the command bodies and the scheme share: the native system font
// set and the table of open native documents behind one mutex (the native
// editing commands and the scheme's /page/ route both hold it for their
// whole work, so they never run at once), and the window's own values: the
// document stash, the last import report, the current file and the emptied
// flag. Each of those has a mutex of its own, held only while its value is
// copied or replaced, never while another is taken. One window a process,
// so one AppState a process.
#pragma once

#include <atomic>
#include <cstdint>
#include <exception>
#include <map>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "app/services/native_doc.h"
#include "snapshot/fontset.h"

namespace norvak_app {

// The open documents by id. A holder that leaves its scope by an exception
// may have left a document half changed: the table is then poisoned, and
// every later lock() answers nothing ("kilit hatası" for the commands,
// not found for the scheme).
class DocTable {
public:
  class Lock {
  public:
    Lock(Lock&& other) noexcept
        : table_(other.table_), guard_(std::move(other.guard_)), exceptions_(other.exceptions_) {
      other.table_ = nullptr;
    }
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;
    Lock& operator=(Lock&&) = delete;
    ~Lock() {
      if (table_ != nullptr && std::uncaught_exceptions() > exceptions_) {
        table_->poisoned_.store(true);
      }
    }
    std::map<uint64_t, OpenDoc>& docs() { return table_->docs_; }
    OpenDoc* find(uint64_t id) {
      auto it = table_->docs_.find(id);
      return it == table_->docs_.end() ? nullptr : &it->second;
    }

  private:
    friend class DocTable;
    explicit Lock(DocTable& table)
        : table_(&table), guard_(table.mutex_), exceptions_(std::uncaught_exceptions()) {}
    DocTable* table_;
    std::unique_lock<std::mutex> guard_;
    int exceptions_;
  };

  // Nothing when a former holder failed while holding the table.
  std::optional<Lock> lock() {
    Lock held(*this);
    if (poisoned_.load()) {
      return std::nullopt;
    }
    return std::optional<Lock>(std::move(held));
  }
  bool poisoned() const { return poisoned_.load(); }

private:
  std::mutex mutex_;
  std::map<uint64_t, OpenDoc> docs_;
  std::atomic<bool> poisoned_{false};
};

// The copy of the document that printing, preview and PDF export work on.
class DocStash {
public:
  // Replaces the content with a copy of `bytes`; gives the byte count.
  uint64_t replace(std::span<const uint8_t> bytes) {
    std::lock_guard lock(mutex_);
    bytes_.assign(bytes.begin(), bytes.end());
    ++generation_;
    return bytes_.size();
  }
  // A copy and the generation it was taken at; nothing when the stash holds
  // no bytes (never stashed, stashed empty, or emptied by an export).
  struct Copy {
    std::vector<uint8_t> bytes;
    uint64_t generation = 0;
  };
  std::optional<Copy> copy() const {
    std::lock_guard lock(mutex_);
    if (bytes_.empty()) {
      return std::nullopt;
    }
    return Copy{bytes_, generation_};
  }
  // Empties the stash when it still holds the copy of `generation`; a newer
  // stash_doc is kept.
  void clear_if(uint64_t generation) {
    std::lock_guard lock(mutex_);
    if (generation_ == generation) {
      bytes_.clear();
      bytes_.shrink_to_fit();
    }
  }

private:
  mutable std::mutex mutex_;
  std::vector<uint8_t> bytes_;
  uint64_t generation_ = 0;
};

// A text slot behind its own mutex: the last import report, the current file.
class TextSlot {
public:
  void set(std::optional<std::string> value) {
    std::lock_guard lock(mutex_);
    value_ = std::move(value);
  }
  std::optional<std::string> get() const {
    std::lock_guard lock(mutex_);
    return value_;
  }
  // The value, leaving the slot empty.
  std::optional<std::string> take() {
    std::lock_guard lock(mutex_);
    return std::exchange(value_, std::nullopt);
  }

private:
  mutable std::mutex mutex_;
  std::optional<std::string> value_;
};

// The rich copy of the native path. The entry is built before the mutex is
// taken and moved in; a copy taken out that runs out of memory leaves it
// whole. So no holder can leave it half written, and it is never poisoned.
class ClipSlot {
public:
  void replace(RichClip clip) {
    std::lock_guard lock(mutex_);
    clip_ = std::move(clip);
  }
  std::optional<RichClip> get() const {
    std::lock_guard lock(mutex_);
    return clip_;
  }

private:
  mutable std::mutex mutex_;
  std::optional<RichClip> clip_;
};

struct AppState {
  explicit AppState(snapshot::fontset::FontSet font_set) : fonts(std::move(font_set)) {}

  snapshot::fontset::FontSet fonts;
  DocTable docs;
  std::atomic<uint64_t> next_doc_id{1};
  ClipSlot clip; // never held together with the document table

  DocStash stash;
  TextSlot last_import_report;
  TextSlot current_file;                   // the window's document path
  std::atomic<bool> window_emptied{false}; // closed to the welcome screen
};

} // namespace norvak_app
