/*
 * Copies a frame to the screen piece by piece: RowPosition holds the column each row has reached,
 * RowPhase the speed it takes next. Escape does not cut a sweep short; it sets EscapeFlag, which
 * the caller must clear before and read after.
 */
#include "effects/sweep.h"

#include "assets/assets.h"
#include "display/display.h"
#include "driver/main_sequence.h"
#include "effects/palette.h"

static constexpr uint8_t SweepFirstRow = 5;
static constexpr uint8_t SweepLastRow = 194;
static constexpr uint8_t SweepFrames = 177;
static constexpr uint8_t LastRowPhase = 20;

static uint16_t RowPosition[200] PROGRAM_STATE;
static uint8_t RowPhase[200] PROGRAM_STATE;

void SweepRows(FarPtr source) {
  for (uint8_t row = SweepFirstRow; row <= SweepLastRow; ++row) {
    RowPosition[row] = 0;
    RowPhase[row] = row % 20;
  }
  for (uint8_t frame = 0; frame < SweepFrames; ++frame) {
    for (uint8_t row = SweepFirstRow; row <= SweepLastRow; ++row) {
      const uint8_t speed = RowSpeedTable[RowPhase[row]];
      const uint16_t offset = FrameWidth * row + RowPosition[row];
      // Not clipped to the row: past column 319 the bytes are the next row's first columns,
      // copied from the same place of the source.
      for (uint8_t i = 0; i < speed; ++i) {
        FarWriteByte(Screen, offset + i, FarReadByte(source, offset + i));
      }
      RowPosition[row] = RowPosition[row] + speed;
      RowPhase[row] = RowPhase[row] + 1;
      // Phase 20 is followed by 1, not 0, so entry 0 serves just the first frame of rows divisible
      // by 20.
      if (RowPhase[row] > LastRowPhase) RowPhase[row] = 1;
      // A row that is through starts again at column 0 and copies the same bytes until the frames
      // run out.
      if (RowPosition[row] > 319) RowPosition[row] = 0;
    }
    AnimationTick();
    if (EscapePressed()) EscapeFlag = 1;
  }
}
