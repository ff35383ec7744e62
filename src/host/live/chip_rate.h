#pragma once

namespace host::live {

// The FM chip's output rate: its 3,579,545 Hz crystal divided by 72.
inline constexpr double kChipRateHz = 3'579'545.0 / 72.0;

}  // namespace host::live
