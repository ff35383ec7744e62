// Which rows of the 320 x 200 picture changed, frame after frame: a row changes when one of its
// pixels does or when the palette changes a colour that the row uses. Each change of the picture
// gets a new version, and every row remembers the version of its last change, so a buffer that
// holds an older picture can be brought up to date by rewriting only the rows changed since.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>

#include "host/video/picture_planes.h"
#include "pc/machine.h"

namespace host::video {

class PictureChanges {
 public:
  // Takes the next picture; returns whether it differs from the one before (the first always
  // does).
  bool Take(const pc::Snapshot& snapshot);

  // 0 before the first picture, then one more for each picture that differed.
  uint64_t Version() const { return version_; }
  // The rows changed after version `since` (all of them for 0).
  SourceRows ChangedSince(uint64_t since) const;
  // The latest picture (its pixels and palette).
  const pc::Snapshot& Latest() const { return latest_; }

 private:
  pc::Snapshot latest_;
  std::array<std::bitset<256>, 200> colours_used_;  // per row
  std::array<uint64_t, 200> changed_at_{};
  uint64_t version_ = 0;
};

}  // namespace host::video
