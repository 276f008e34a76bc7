// The state the command bodies and the scheme share: the native system font
// set and the table of open native documents behind one mutex. The native
// editing commands and the scheme's /page/ route both hold that mutex for
// their whole work, so they never run at once.
#pragma once

#include <atomic>
#include <cstdint>
#include <exception>
#include <map>
#include <mutex>
#include <optional>

#include "app/native_doc.h"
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

struct AppState {
  snapshot::fontset::FontSet fonts;
  DocTable docs;
  std::atomic<uint64_t> next_doc_id{1};
};

} // namespace norvak_app
