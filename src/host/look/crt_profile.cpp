#include "host/look/crt_profile.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

#include "host/look/look.h"

namespace host::look {

namespace {

constexpr int kPictureWidth = 320;
constexpr int kPictureRows = 200;

// The beam's horizontal spread, in VGA pixels (a Gaussian's sigma): a little softness, the
// edges of a pixel blurred over about a fifth of it.
constexpr double kSpreadPixels = 0.30;
// The beam's height, in scan lines: a Gaussian's sigma from dark (thin lines, a gap between them)
// to full brightness (wide lines that nearly meet).
constexpr double kDarkLineSigma = 0.16;
constexpr double kBrightLineSigma = 0.32;
// The tube's response to the signal, and the display's that shows our picture (sRGB, nearly).
constexpr double kTubeGamma = 2.4;
constexpr double kDisplayGamma = 2.2;
// The mask's stripes: another colour's stripe lets this share through.
constexpr double kMaskOther = 0.72;
// The light the mask takes away, given back.
constexpr double kMaskGain = 3.0 / (1.0 + 2.0 * kMaskOther);

// The error function to 1.5e-7 (Abramowitz and Stegun 7.1.26): plain arithmetic and exp, so
// that the page's JavaScript (crt_look.js), which has no erf, makes the same tables.
double Erf(double x) {
  const double z = std::fabs(x);
  const double t = 1.0 / (1.0 + 0.3275911 * z);
  const double poly =
      t *
      (0.254829592 + t * (-0.284496736 + t * (1.421413741 + t * (-1.453152027 + t * 1.061405429))));
  const double y = 1.0 - poly * std::exp(-z * z);
  return x < 0 ? -y : y;
}

// Share of a Gaussian (centre 0, sigma s) between a and b.
double GaussianShare(double a, double b, double s) {
  const double k = 1.0 / (s * std::sqrt(2.0));
  return 0.5 * (Erf(b * k) - Erf(a * k));
}

double TubeLight(int value) {
  return std::pow(value / 255.0, kTubeGamma);
}

}  // namespace

std::vector<ColumnTap> CrtColumnTaps(int screen_width) {
  std::vector<ColumnTap> taps(static_cast<size_t>(std::max(0, screen_width)));
  for (int x = 0; x < screen_width; ++x) {
    // The column's centre in picture pixels (pixel i covers [i, i + 1)).
    const double u = (x + 0.5) * kPictureWidth / screen_width;
    const int centre = std::min(kPictureWidth - 1, static_cast<int>(u));
    ColumnTap& tap = taps[static_cast<size_t>(x)];
    tap.first = centre - 1;
    double share[3], total = 0;
    for (int t = 0; t < 3; ++t) {
      const int i = tap.first + t;
      share[t] = GaussianShare(i - u, i + 1 - u, kSpreadPixels);
      total += share[t];
    }
    // The three columns carry all of it (the rest is under 0.1 %); the centre takes the rounding.
    int sum = 0;
    for (int t = 0; t < 3; ++t) {
      tap.weight[t] = static_cast<int>(std::lround(256 * share[t] / total));
      sum += tap.weight[t];
    }
    tap.weight[1] += 256 - sum;
    for (int t = 0; t < 3; ++t) {
      const int i = tap.first + t;
      if (i < 0 || i >= kPictureWidth) tap.weight[t] = 0;
    }
  }
  return taps;
}

CrtRowProfile CrtRowTaps(int screen_height) {
  CrtRowProfile profile;
  profile.taps.resize(static_cast<size_t>(std::max(0, screen_height)));
  if (screen_height <= 0) return profile;
  const double row_lines = static_cast<double>(kScanLines) / screen_height;
  // Tables are shared between rows at the same place relative to their lines.
  std::map<std::vector<long>, int> known;
  for (int y = 0; y < screen_height; ++y) {
    // The row's centre in scan lines (line s covers [s, s + 1)); the lines within reach.
    const double v = (y + 0.5) * row_lines;
    const int nearest = static_cast<int>(v);
    RowTap& tap = profile.taps[static_cast<size_t>(y)];
    // The lines within reach, each with its picture row's tap and its distance from the row.
    std::vector<std::pair<int, double>> lines;
    std::vector<long> key;
    for (int s = nearest - 1; s <= nearest + 1; ++s) {
      if (s < 0 || s >= kScanLines) continue;
      const int row = s / 2;
      int t = 0;
      while (t < tap.rows && tap.row[t] != row) ++t;
      if (t == tap.rows) tap.row[tap.rows++] = row;
      const double d = v - (s + 0.5);
      lines.push_back({t, d});
      key.push_back(t);
      key.push_back(std::lround(d * 1e6));
    }
    for (int t = 0; t < tap.rows; ++t) {
      std::vector<long> table_key = key;
      table_key.push_back(100 + t);
      auto [it, fresh] = known.try_emplace(table_key, static_cast<int>(profile.tables.size()));
      tap.table[t] = it->second;
      if (!fresh) continue;
      std::array<uint16_t, 256>& table = profile.tables.emplace_back();
      for (int value = 0; value < 256; ++value) {
        const double l = TubeLight(value);
        const double sigma = kDarkLineSigma + (kBrightLineSigma - kDarkLineSigma) * std::sqrt(l);
        // The beam's light that falls on this row, per unit of the row's height.
        double light = 0;
        for (const auto& [line_tap, d] : lines) {
          if (line_tap != t) continue;
          light += l * GaussianShare(d - row_lines / 2, d + row_lines / 2, sigma) / row_lines;
        }
        table[value] = static_cast<uint16_t>(std::lround(light * kLightOne));
      }
    }
    int most = 0;
    for (int t = 0; t < tap.rows; ++t) {
      const auto& table = profile.tables[static_cast<size_t>(tap.table[t])];
      most += *std::max_element(table.begin(), table.end());
    }
    profile.max_light = std::max(profile.max_light, most);
  }
  return profile;
}

CrtEncoding CrtLightEncoding(int max_light) {
  CrtEncoding encoding;
  encoding.own.resize(static_cast<size_t>(max_light) + 1);
  encoding.other.resize(static_cast<size_t>(max_light) + 1);
  for (int l = 0; l <= max_light; ++l) {
    const double light = kMaskGain * l / kLightOne;
    auto encode = [](double x) {
      return static_cast<uint8_t>(
          std::lround(255 * std::pow(std::clamp(x, 0.0, 1.0), 1.0 / kDisplayGamma)));
    };
    encoding.own[static_cast<size_t>(l)] = encode(light);
    encoding.other[static_cast<size_t>(l)] = encode(light * kMaskOther);
  }
  return encoding;
}

}  // namespace host::look
