#include "effects/border.h"

#include "assets/assets.h"
#include "display/display.h"
#include "effects/palette.h"

static constexpr uint8_t WipeSteps = 32;
static constexpr uint8_t ColumnsPerStep = 10;
static constexpr uint16_t LastPixel = 63999;

// The top bar shows bar pixel (c, r) at column c, row r; the bottom bar is the top bar turned
// through half a turn, at column 319 - c, row 199 - r. With `erase` the same pixels become 0.
static void WipeBorder(bool erase) {
  for (uint8_t step = 0; step < WipeSteps; ++step) {
    for (uint8_t i = 0; i < ColumnsPerStep; ++i) {
      const uint16_t c = ColumnsPerStep * step + i;
      const uint8_t bar0 = erase ? 0 : BorderBar[c];
      const uint8_t bar1 = erase ? 0 : BorderBar[FrameWidth + c];
      const uint8_t bar2 = erase ? 0 : BorderBar[2 * FrameWidth + c];
      FarWriteByte(Screen, c, bar0);
      FarWriteByte(Screen, FrameWidth + c, bar1);
      FarWriteByte(Screen, 2 * FrameWidth + c, bar2);
      FarWriteByte(Screen, LastPixel - c, bar0);
      FarWriteByte(Screen, LastPixel - FrameWidth - c, bar1);
      FarWriteByte(Screen, LastPixel - 2 * FrameWidth - c, bar2);
    }
    AnimationTick();
  }
}

void WipeBorderIn() {
  WipeBorder(false);
}
void WipeBorderOut() {
  WipeBorder(true);
}
