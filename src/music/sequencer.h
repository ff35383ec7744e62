// The sequencer: one MusicTick per timer tick reads lines, strikes notes and runs the effects.
#pragma once

#include <stdint.h>

// PlayNote's answer when the record asks for no pattern break.
constexpr int16_t NoBreak = -1;

void MusicTick();
// Acts on one channel record; returns NoBreak or the line 0..63 to break to.
int16_t PlayNote(uint8_t channel, uint8_t note_byte, uint8_t instrument_effect, uint8_t parameter);
// Moves to the next order entry, following jumps; true when the new pattern has line records.
bool NextOrder();
void UpdateSlides();
