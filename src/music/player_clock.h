// The player's clock: the timer interrupt handler, the timer rate and the program-end hook.
#pragma once

#include <stdint.h>

// The player's interrupt rate.
constexpr uint16_t PlayerRateHz = 50;

void MusicTimerHandler();
void MusicExitHook();
void SetTimerRate(uint16_t rate_hz);
void ResetTimerRate();
