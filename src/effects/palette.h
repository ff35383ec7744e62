// Palette fades, the colour ring of the border bars, and the one pacing step of every animation.
#pragma once

#include <stdint.h>

extern uint8_t CyclePhase;  // 0..32

void CycleColours();
void AnimationTick();
void FadeIn();
void FadeOut();
