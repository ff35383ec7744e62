/*
 * Compares each incoming picture with a stored copy, row by row, and stamps the rows that differ
 * with a new version number. A caller calls Take first, then passes ChangedSince the version its
 * own buffer holds and rewrites the rows it returns.
 */
#include "host/video/picture_changes.h"

#include <cstring>

namespace host::video {

bool PictureChanges::Take(const pc::Snapshot& snapshot) {
  const bool first = version_ == 0;
  std::bitset<256> changed_colours;
  for (int i = 0; i < 256; ++i) {
    if (first || std::memcmp(latest_.palette[i], snapshot.palette[i], 3) != 0) {
      changed_colours.set(static_cast<size_t>(i));
    }
  }
  std::memcpy(latest_.palette, snapshot.palette, sizeof latest_.palette);
  SourceRows changed;
  for (int y = 0; y < 200; ++y) {
    uint8_t* row = latest_.pixels + y * 320;
    const uint8_t* next = snapshot.pixels + y * 320;
    if (first || std::memcmp(row, next, 320) != 0) {
      std::memcpy(row, next, 320);
      // Rebuilt only when the row's pixels change, so the palette test below can trust it for rows
      // whose pixels stayed the same.
      std::bitset<256>& used = colours_used_[static_cast<size_t>(y)];
      used.reset();
      for (int x = 0; x < 320; ++x) used.set(row[x]);
      changed.set(static_cast<size_t>(y));
    } else if ((colours_used_[static_cast<size_t>(y)] & changed_colours).any()) {
      changed.set(static_cast<size_t>(y));
    }
  }
  latest_.video_mode = snapshot.video_mode;
  latest_.retrace = snapshot.retrace;
  latest_.time_ns = snapshot.time_ns;
  // A palette change in a colour that no row uses ends here: the version stays.
  if (changed.none()) return false;
  ++version_;
  for (size_t y = 0; y < 200; ++y) {
    if (changed.test(y)) changed_at_[y] = version_;
  }
  return true;
}

SourceRows PictureChanges::ChangedSince(uint64_t since) const {
  SourceRows rows;
  if (since == 0) return rows.set();
  for (size_t y = 0; y < 200; ++y) {
    if (changed_at_[y] > since) rows.set(y);
  }
  return rows;
}

}  // namespace host::video
