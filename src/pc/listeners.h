// The machine's observers: any number of listeners to one kind of event, each told in the order
// it was added. Nobody listening costs one test of an empty list.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace pc {

// Names a listener to take it away again; 0 is none.
using ListenerId = uint32_t;

template <typename... Args>
class Listeners {
 public:
  using Sink = std::function<void(Args...)>;

  // `id` from the owner's one count, so that an id names one listener of all its lists.
  // `flagged`: the listener also takes the events only some want (port reads); see CallFlagged.
  ListenerId Add(ListenerId id, Sink sink, bool flagged = false) {
    if (!sink) return 0;
    entries_.push_back({id, flagged, std::move(sink)});
    flagged_ += flagged ? 1 : 0;
    return id;
  }
  // Not from inside a listener of the same list.
  void Remove(ListenerId id) {
    const auto it =
        std::find_if(entries_.begin(), entries_.end(), [id](const Entry& e) { return e.id == id; });
    if (it == entries_.end()) return;
    flagged_ -= it->flagged ? 1 : 0;
    entries_.erase(it);
  }
  bool Any() const { return !entries_.empty(); }
  bool AnyFlagged() const { return flagged_ != 0; }
  void Call(Args... args) const {
    for (const Entry& e : entries_) e.sink(args...);
  }
  void CallFlagged(Args... args) const {
    for (const Entry& e : entries_)
      if (e.flagged) e.sink(args...);
  }

 private:
  struct Entry {
    ListenerId id;
    bool flagged;
    Sink sink;
  };
  std::vector<Entry> entries_;
  int flagged_ = 0;
};

}  // namespace pc
