#include "host/look/crt_look.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace host::look {

namespace {

constexpr int kWidth = 320;
constexpr int kRows = 200;

// What one more rectangle costs compared with redrawing pixels, in screen pixels.
constexpr int kRectCostPixels = 1024;

// For each picture line, the screen lines that depend on it, [begin, end), from each screen
// line's first and last picture line. Lines nothing depends on get an empty range.
template <typename Deps>
void DependentLines(int screen_lines, int picture_lines, Deps deps, std::vector<int>& begin,
                    std::vector<int>& end) {
  begin.assign(static_cast<size_t>(picture_lines), screen_lines);
  end.assign(static_cast<size_t>(picture_lines), 0);
  for (int d = 0; d < screen_lines; ++d) {
    const auto [a, b] = deps(d);
    for (int line = std::max(0, a); line <= std::min(picture_lines - 1, b); ++line) {
      begin[static_cast<size_t>(line)] = std::min(begin[static_cast<size_t>(line)], d);
      end[static_cast<size_t>(line)] = std::max(end[static_cast<size_t>(line)], d + 1);
    }
  }
  for (int line = 0; line < picture_lines; ++line) {
    if (end[static_cast<size_t>(line)] == 0)
      end[static_cast<size_t>(line)] = begin[static_cast<size_t>(line)];
  }
}

}  // namespace

void CrtLook::SetTarget(uint32_t* pixels, int pitch_pixels, Rect picture) {
  target_ = pixels;
  pitch_pixels_ = pitch_pixels;
  redraw_all_ = true;
  if (picture.w == picture_.w && picture.h == picture_.h && !columns_.empty()) {
    picture_ = picture;
    return;
  }
  picture_ = picture;
  columns_ = CrtColumnTaps(picture.w);
  same_taps_end_.assign(columns_.size(), picture.w);
  for (int x = picture.w - 2; x >= 0; --x) {
    const auto i = static_cast<size_t>(x);
    same_taps_end_[i] = columns_[i].first == columns_[i + 1].first ? same_taps_end_[i + 1] : x + 1;
  }
  rows_ = CrtRowTaps(picture.h);
  encoding_ = CrtLightEncoding(rows_.max_light);
  DependentLines(
      picture.w, kWidth,
      [this](int x) {
        const ColumnTap& t = columns_[static_cast<size_t>(x)];
        return std::pair{t.first, t.first + 2};
      },
      column_begin_, column_end_);
  DependentLines(
      picture.h, kRows,
      [this](int y) {
        const RowTap& t = rows_.taps[static_cast<size_t>(y)];
        return t.rows == 0 ? std::pair{1, 0} : std::pair{t.row[0], t.row[t.rows - 1]};
      },
      row_begin_, row_end_);
  soft_.assign(static_cast<size_t>(kRows) * std::max(0, picture.w), 0);
  differs_.assign(static_cast<size_t>(kRows) * std::max(0, picture.w), 1);
  redo_begin_.assign(static_cast<size_t>(std::max(0, picture.h)), 0);
  redo_end_.assign(static_cast<size_t>(std::max(0, picture.h)), 0);
}

void CrtLook::FindChanges(const uint8_t* indices, const uint32_t* colours) {
  uint64_t palette_changed[4] = {};
  for (int i = 0; i < 256; ++i) {
    if (redraw_all_ || colours[i] != colours_[static_cast<size_t>(i)])
      palette_changed[i / 64] |= uint64_t{1} << i % 64;
  }
  std::copy_n(colours, 256, colours_.begin());
  for (int y = 0; y < kRows; ++y) {
    first_changed_[static_cast<size_t>(y)] = kWidth;
    last_changed_[static_cast<size_t>(y)] = -1;
    const uint8_t* now = indices + y * kWidth;
    uint8_t* was = &indices_[static_cast<size_t>(y) * kWidth];
    uint64_t* uses = &row_uses_[static_cast<size_t>(y) * 4];
    const bool indices_differ = redraw_all_ || std::memcmp(now, was, kWidth) != 0;
    if (indices_differ) {
      std::memcpy(was, now, kWidth);
      std::fill_n(uses, 4, 0);
      for (int x = 0; x < kWidth; ++x) uses[now[x] / 64] |= uint64_t{1} << now[x] % 64;
    }
    const bool uses_changed_colour =
        (uses[0] & palette_changed[0]) | (uses[1] & palette_changed[1]) |
        (uses[2] & palette_changed[2]) | (uses[3] & palette_changed[3]);
    if (!indices_differ && !uses_changed_colour) continue;
    uint32_t* row = &image_[static_cast<size_t>(y) * kWidth];
    for (int x = 0; x < kWidth; ++x) {
      const uint32_t c = colours[now[x]] & 0xFFFFFFu;
      if (c != row[x] || redraw_all_) {
        first_changed_[static_cast<size_t>(y)] =
            std::min(first_changed_[static_cast<size_t>(y)], x);
        last_changed_[static_cast<size_t>(y)] = x;
        row[x] = c;
      }
    }
  }
}

void CrtLook::SoftenRow(int row, int begin, int end) {
  const uint32_t* source = &image_[static_cast<size_t>(row) * kWidth];
  uint32_t* soft = &soft_[static_cast<size_t>(row) * picture_.w];
  for (int x = begin; x < end;) {
    // The columns that take the same three picture columns: inside a run of one colour (most of
    // a picture) the spread changes nothing for any of them.
    const int first = columns_[static_cast<size_t>(x)].first;
    const int same_end = std::min(end, same_taps_end_[static_cast<size_t>(x)]);
    if (first >= 0 && first + 2 < kWidth && source[first] == source[first + 1] &&
        source[first + 1] == source[first + 2]) {
      std::fill(soft + x, soft + same_end, source[first]);
      x = same_end;
      continue;
    }
    for (; x < same_end; ++x) {
      const ColumnTap& tap = columns_[static_cast<size_t>(x)];
      int r = 128, g = 128, b = 128;
      for (int t = 0; t < 3; ++t) {
        const int w = tap.weight[static_cast<size_t>(t)];
        if (w == 0) continue;
        const uint32_t c = source[tap.first + t];
        r += w * static_cast<int>(c >> 16 & 0xFF);
        g += w * static_cast<int>(c >> 8 & 0xFF);
        b += w * static_cast<int>(c & 0xFF);
      }
      soft[x] = static_cast<uint32_t>(r >> 8) << 16 | static_cast<uint32_t>(g >> 8) << 8 |
                static_cast<uint32_t>(b >> 8);
    }
  }
}

void CrtLook::MarkRepeats(int row, int begin, int end) {
  const uint32_t* soft = &soft_[static_cast<size_t>(row) * picture_.w];
  uint8_t* differs = &differs_[static_cast<size_t>(row) * picture_.w];
  // A column's flag reads the column three before it, so the change reaches three further.
  end = std::min(picture_.w, end + 3);
  for (int x = begin; x < std::min(end, 3); ++x) differs[x] = 1;
  for (int x = std::max(begin, 3); x < end; ++x) differs[x] = soft[x] != soft[x - 3];
}

namespace {

// One screen row's columns [begin, end) from one or two softened picture rows (`a`, `b`), their
// flags (a column that differs from the one three before it) and their tables.
struct RowSources {
  const uint32_t *a, *b;  // 0x00RRGGBB
  const uint8_t *differs_a, *differs_b;
  const uint16_t *ta, *tb;
  const uint8_t *own, *other;
};

template <bool kTwoRows>
void ComposeColumns(uint32_t* out, int begin, int end, const RowSources& s) {
  auto differs = [&s](int x) {
    return kTwoRows ? (s.differs_a[x] | s.differs_b[x]) : s.differs_a[x];
  };
  auto differs_in_eight = [&s](int x) {
    uint64_t fa, fb = 0;
    std::memcpy(&fa, s.differs_a + x, 8);
    if (kTwoRows) std::memcpy(&fb, s.differs_b + x, 8);
    return (fa | fb) != 0;
  };
  auto light = [&s](int x, int shift) {
    const uint32_t a = s.a[x] >> shift & 0xFF;
    return kTwoRows ? s.ta[a] + s.tb[s.b[x] >> shift & 0xFF] : int{s.ta[a]};
  };
  // Each channel behind its own stripe or another's.
  auto pixel = [&](int x, int stripe) {
    const int r = light(x, 16), g = light(x, 8), b = light(x, 0);
    const uint8_t* own = s.own;
    const uint8_t* other = s.other;
    switch (stripe) {
      case 0:
        return 0xFF000000u | uint32_t{own[r]} << 16 | uint32_t{other[g]} << 8 | other[b];
      case 1:
        return 0xFF000000u | uint32_t{other[r]} << 16 | uint32_t{own[g]} << 8 | other[b];
      default:
        return 0xFF000000u | uint32_t{other[r]} << 16 | uint32_t{other[g]} << 8 | own[b];
    }
  };
  // A column whose softened colours on both rows are those of the column three before it (the
  // same stripe) is that column's pixel again: in runs of one colour, most of a picture, only
  // the columns where the colours change are worked out, and the runs between them are copies
  // of the three pixels before them. The first three columns always differ, so a copy reads
  // pixels of this row: drawn now, or before `begin` and unchanged since.
  int x = begin;
  while (x < end) {
    int run_end = x;
    while (run_end < end && run_end % 8 != 0 && !differs(run_end)) ++run_end;
    if (run_end % 8 == 0) {
      while (run_end + 8 <= end && !differs_in_eight(run_end)) run_end += 8;
      while (run_end < end && !differs(run_end)) ++run_end;
    }
    if (run_end > x) {
      const uint32_t p0 = out[x - 3], p1 = out[x - 2], p2 = out[x - 1];
      uint32_t* o = out + x;
      int n = run_end - x;
      for (; n >= 3; n -= 3, o += 3) o[0] = p0, o[1] = p1, o[2] = p2;
      if (n > 0) o[0] = p0;
      if (n > 1) o[1] = p1;
      x = run_end;
    }
    for (int stripe = MaskStripe(x); x < end && differs(x);
         ++x, stripe = stripe == 2 ? 0 : stripe + 1) {
      out[x] = pixel(x, stripe);
    }
  }
}

}  // namespace

void CrtLook::ComposeRow(int y, int begin, int end) {
  const RowTap& tap = rows_.taps[static_cast<size_t>(y)];
  uint32_t* out = target_ + static_cast<ptrdiff_t>(picture_.y + y) * pitch_pixels_ + picture_.x;
  if (tap.rows == 0) {
    std::fill(out + begin, out + end, 0xFF000000u);
    return;
  }
  const size_t row_pixels = static_cast<size_t>(picture_.w);
  const int second = tap.rows == 2 ? 1 : 0;
  const RowSources sources{&soft_[static_cast<size_t>(tap.row[0]) * row_pixels],
                           &soft_[static_cast<size_t>(tap.row[second]) * row_pixels],
                           &differs_[static_cast<size_t>(tap.row[0]) * picture_.w],
                           &differs_[static_cast<size_t>(tap.row[second]) * picture_.w],
                           rows_.tables[static_cast<size_t>(tap.table[0])].data(),
                           rows_.tables[static_cast<size_t>(tap.table[second])].data(),
                           encoding_.own.data(),
                           encoding_.other.data()};
  if (tap.rows == 2) {
    ComposeColumns<true>(out, begin, end, sources);
  } else {
    ComposeColumns<false>(out, begin, end, sources);
  }
}

void CrtLook::Draw(const uint8_t* indices, const uint32_t* colours, std::vector<Rect>& changed) {
  if (!target_ || picture_.w <= 0 || picture_.h <= 0) return;
  FindChanges(indices, colours);
  redraw_all_ = false;
  std::fill(redo_begin_.begin(), redo_begin_.end(), picture_.w);
  std::fill(redo_end_.begin(), redo_end_.end(), 0);
  bool any = false;
  for (int row = 0; row < kRows; ++row) {
    const int first = first_changed_[static_cast<size_t>(row)];
    const int last = last_changed_[static_cast<size_t>(row)];
    if (first > last) continue;
    const int begin = column_begin_[static_cast<size_t>(first)];
    const int end = column_end_[static_cast<size_t>(last)];
    if (begin >= end) continue;
    SoftenRow(row, begin, end);
    MarkRepeats(row, begin, end);
    any = true;
    for (int y = row_begin_[static_cast<size_t>(row)]; y < row_end_[static_cast<size_t>(row)];
         ++y) {
      redo_begin_[static_cast<size_t>(y)] = std::min(redo_begin_[static_cast<size_t>(y)], begin);
      redo_end_[static_cast<size_t>(y)] = std::max(redo_end_[static_cast<size_t>(y)], end);
    }
  }
  if (!any) return;
  // Screen rows in runs, joined into one rectangle while that costs less than two.
  Rect run;
  bool open = false;
  auto close = [&] {
    if (open) changed.push_back({picture_.x + run.x, picture_.y + run.y, run.w, run.h});
    open = false;
  };
  for (int y = 0; y < picture_.h; ++y) {
    const int begin = redo_begin_[static_cast<size_t>(y)];
    const int end = redo_end_[static_cast<size_t>(y)];
    if (begin >= end) {
      close();
      continue;
    }
    ComposeRow(y, begin, end);
    if (open) {
      const int joined_x = std::min(run.x, begin);
      const int joined_w = std::max(run.x + run.w, end) - joined_x;
      const int joined_cost = (run.h + 1) * joined_w;
      const int separate_cost = run.h * run.w + (end - begin) + kRectCostPixels;
      if (joined_cost <= separate_cost) {
        run = {joined_x, run.y, joined_w, run.h + 1};
        continue;
      }
      close();
    }
    run = {begin, y, end - begin, 1};
    open = true;
  }
  close();
}

}  // namespace host::look
