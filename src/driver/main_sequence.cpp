/*
 * Builds the picture in BackgroundBuffer, shows it by a fade, then repeats pages 1 to 3 until
 * Escape. Each page is composed in PageBuffer and swept in, and sweeping the plain background over
 * it takes the text away again. SweepRows reports Escape through EscapeFlag; between sweeps
 * ShowPage polls for it directly.
 */
#include "driver/main_sequence.h"

#include "assets/assets.h"
#include "display/display.h"
#include "effects/border.h"
#include "effects/palette.h"
#include "effects/sweep.h"
#include "music/music.h"
#include "text/page.h"

FarPtr BackgroundBuffer PROGRAM_STATE;
FarPtr PageBuffer PROGRAM_STATE;
uint8_t CurrentPage PROGRAM_STATE;
uint16_t EscapeFlag PROGRAM_STATE;

static constexpr uint8_t GraphicsMode = 0x13;
static constexpr uint8_t TextMode = 0x03;
static constexpr uint8_t LastBlackedEntry = 34;
// 105 rows of 320 bytes, so the picture fills rows 50 to 154.
static constexpr uint16_t PictureBytes = 33600;
static constexpr uint16_t PictureFirstByte = 16000;  // row 50, column 0
static constexpr uint16_t HoldTicks = 256;
static constexpr uint8_t PageCount = 3;

// The frame's page: the background with the page's text drawn over it.
static void ComposePage() {
  CopyFarToFar(BackgroundBuffer, PageBuffer, FrameBytes);
  DrawPage(CurrentPage);
}

// Reveal, hold and hide one page; true once Escape has been seen and the text is gone again.
static bool ShowPage() {
  EscapeFlag = 0;
  SweepRows(PageBuffer);
  if (EscapeFlag == 1) {
    SweepRows(BackgroundBuffer);
    return true;
  }
  // The counter needs 16 bits: a uint8_t would wrap from 255 to 0 and never reach 256.
  for (uint16_t pass = 0; pass < HoldTicks; ++pass) {
    if (EscapePressed()) {
      SweepRows(BackgroundBuffer);
      return true;
    }
    AnimationTick();
  }
  EscapeFlag = 0;
  SweepRows(BackgroundBuffer);
  if (EscapeFlag == 1) return true;
  return EscapePressed();
}

void RetraceMain() {
  SetVideoMode(GraphicsMode);
  CyclePhase = 0;
  // Entries 0 to 34 go black first, so the picture copied to Screen below stays dark until FadeIn
  // raises entries 1 to 34.
  for (uint8_t index = 0; index <= LastBlackedEntry; ++index) SetPaletteEntry(index, 0, 0, 0);
  MusicInstall();
  MusicStart(Tune);
  BackgroundBuffer = HeapObtain(FrameBytes);
  PageBuffer = HeapObtain(FrameBytes);
  FillFar(PageBuffer, FrameBytes, 0);
  FillFar(BackgroundBuffer, FrameBytes, 0);
  CopyToFar(Picture,
            FarPtr{static_cast<uint16_t>(BackgroundBuffer.offset + PictureFirstByte),
                   BackgroundBuffer.segment},
            PictureBytes);
  CopyFarToFar(BackgroundBuffer, Screen, FrameBytes);
  FadeIn();
  WipeBorderIn();
  CurrentPage = 1;

  for (;;) {
    ComposePage();
    if (ShowPage()) break;
    CurrentPage = CurrentPage + 1;
    if (CurrentPage > PageCount) CurrentPage = 1;
  }

  WipeBorderOut();
  FadeOut();
  // The sizes must equal those passed to HeapObtain: the DOS heap compares them in paragraphs and
  // ends with a run-time error on a mismatch.
  HeapRelease(BackgroundBuffer, FrameBytes);
  HeapRelease(PageBuffer, FrameBytes);
  SetVideoMode(TextMode);
  ProgramEnd(0);
}
