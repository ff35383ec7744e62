/*
 * Walks the order list and the variable-length records of its patterns, and turns them into voice
 * calls. MusicTick drives it: once SpeedCountdown has run out, it clears the previous line's
 * effects, plays the record for CurrentLine if there is one, and advances. PlayNote strikes notes
 * at once but leaves slides as settings in ChannelState, which UpdateSlides applies tick by tick.
 * PatternPointer has to stay on the next unplayed record, since a search by line number happens
 * only after a pattern break.
 */
#include "music/sequencer.h"

#include "music/opl_voices.h"
#include "music/player_state.h"

uint8_t Speed PROGRAM_STATE;
uint8_t SpeedCountdown PROGRAM_STATE;
uint16_t OrderPosition PROGRAM_STATE;
uint8_t CurrentLine PROGRAM_STATE;
const uint8_t* PatternPointer PROGRAM_STATE;

// The same bit ends two lists: on a line byte it marks the pattern's last line, on a channel byte
// the line's last channel.
static constexpr uint8_t LastRecordBit = 0x80;
static constexpr uint8_t LineNumberMask = 0x7F;
static constexpr uint8_t ChannelMask = 0x0F;
static constexpr uint8_t JumpEntryBit = 0x80;
static constexpr uint8_t NoteKeyOff = 15;

enum Effect : uint8_t {
  PortamentoUp = 0x1,
  PortamentoDown = 0x2,
  TonePortamento = 0x3,
  TonePortamentoVolumeSlide = 0x5,
  VolumeSlideEffect = 0xA,
  SetVolumeEffect = 0xC,
  PatternBreak = 0xD,
  SetSpeed = 0xF,
};

// Volume slide parameters: 1..49 slide down by P, 51..99 up by P - 50; 0 and 50 do nothing.
static int8_t VolumeSlideFrom(uint8_t parameter) {
  if (parameter < 50) return static_cast<int8_t>(parameter);
  // Parameter 60 gives -10, which raises the volume by ten on each tick.
  return static_cast<int8_t>(static_cast<uint8_t>(-(parameter - 50)));
}

static uint8_t ChannelRecordBytes(const uint8_t* record) {
  // The parameter byte is present only when the effect number is not zero.
  return (record[2] & 0x0F) ? 4 : 3;
}

int16_t PlayNote(uint8_t channel, uint8_t note_byte, uint8_t instrument_effect, uint8_t parameter) {
  ChannelRecord& state = ChannelState[channel];
  const uint8_t note = note_byte & 0x0F;
  const uint8_t octave = (note_byte >> 4) & 7;
  // The instrument's fifth bit sits on top of the note byte: 0x91 with 0x2C means note 1, octave
  // 1, instrument 18, effect 0xC.
  const uint8_t instrument = static_cast<uint8_t>(16 * (note_byte >> 7) + (instrument_effect >> 4));
  const uint8_t effect = instrument_effect & 0x0F;
  const bool playable_note = note >= 1 && note <= 12;

  // With a zero note byte only the effect counts; an instrument number in such a record is not
  // loaded.
  if (note_byte != 0) {
    if (effect == TonePortamento) {
      // A tone portamento with a note slides to it instead of striking it.
      if (!playable_note) return NoBreak;
      // The target uses GetPitch's scale so the two can be compared: note 10 in octave 3 is 1032 +
      // 611 - 342 = 1301.
      SetPortaTarget(state, static_cast<uint16_t>(octave * PitchBlockSteps +
                                                  NoteFNumbers[note - 1] - PitchFNumberBase));
      state.PortaActive = 1;
      if (parameter != 0) state.PortaSpeed = static_cast<int8_t>(parameter);
      return NoBreak;
    }
    // The chip restarts an envelope when the key bit goes from 0 to 1, so the old note must be
    // released before NoteOn.
    KeyOff(channel);
    if (instrument != 0) LoadInstrument(channel, instrument);
    // Notes 0, 13 and 14 have no F-number: such a record releases the channel and strikes nothing.
    if (note != NoteKeyOff && playable_note) NoteOn(channel, note, octave);
  }

  switch (effect) {
    case PortamentoUp:
      state.PitchSlide = static_cast<int8_t>(parameter);
      break;
    case PortamentoDown:
      state.PitchSlide = static_cast<int8_t>(static_cast<uint8_t>(-parameter));
      break;
    case TonePortamento:
      // A zero parameter continues with the speed set earlier; the target also carries over from
      // line to line.
      if (parameter != 0) state.PortaSpeed = static_cast<int8_t>(parameter);
      state.PortaActive = 1;
      break;
    case TonePortamentoVolumeSlide:
      // Here the parameter belongs to the volume slide, so the portamento keeps its stored speed
      // and target.
      state.VolumeSlide = VolumeSlideFrom(parameter);
      state.PortaActive = 1;
      break;
    case VolumeSlideEffect:
      state.VolumeSlide = VolumeSlideFrom(parameter);
      break;
    case SetVolumeEffect:
      SetVolume(channel, parameter);
      break;
    case PatternBreak:
      if (parameter < LinesPerPattern) return parameter;
      break;
    case SetSpeed:
      // MusicTick loads SpeedCountdown after the line has been played, so the new speed already
      // governs this line.
      Speed = parameter;
      break;
    default:
      break;
  }
  return NoBreak;
}

bool NextOrder() {
  uint16_t position = static_cast<uint16_t>(OrderPosition + 1);
  // Running off the end restarts the song at its first entry.
  if (position >= OrderLength) position = 0;
  // A valid list reaches a pattern entry within OrderLength jumps; a list whose jumps go round
  // in a circle or out of the list leaves the pattern empty instead of looping in the interrupt.
  for (uint16_t jumps = 0;; ++jumps) {
    OrderPosition = position;
    if (OrderLength == 0 || position >= OrderLength || jumps > OrderLength) {
      PatternPointer = nullptr;
      return false;
    }
    const uint8_t entry = OrderList[position];
    if ((entry & JumpEntryBit) == 0) {
      PatternPointer = PatternStart(entry);
      return PatternPointer != nullptr;
    }
    // Entry 0x85 continues at position 5.
    position = entry & 0x7F;
  }
}

// Finds the first line record at or after `line` in the pattern PatternPointer starts.
static void SeekLine(uint8_t line) {
  // PatternPointer must not be null here. Records carry no length, so each channel record is
  // stepped over in turn. If the wanted line is absent, the pointer rests on the next later one,
  // and MusicTick waits for CurrentLine to reach it.
  const uint8_t* record = PatternPointer;
  for (;;) {
    const uint8_t line_byte = record[0];
    if ((line_byte & LineNumberMask) >= line) {
      PatternPointer = record;
      return;
    }
    const uint8_t* channel_record = record + 1;
    for (;;) {
      const uint8_t channel_byte = channel_record[0];
      channel_record += ChannelRecordBytes(channel_record);
      if (channel_byte & LastRecordBit) break;
    }
    if (line_byte & LastRecordBit) {
      PatternPointer = nullptr;
      return;
    }
    record = channel_record;
  }
}

// Plays the line record at PatternPointer; returns NoBreak or the line to break to.
static int16_t PlayLine() {
  const uint8_t* cursor = PatternPointer;
  const bool last_line_record = (cursor[0] & LastRecordBit) != 0;
  ++cursor;
  for (;;) {
    const uint8_t channel_byte = cursor[0];
    const uint8_t note_byte = cursor[1];
    const uint8_t instrument_effect = cursor[2];
    uint8_t parameter = 0;
    // Without an effect, the byte at cursor[3] already belongs to the next record.
    if (instrument_effect & 0x0F) parameter = cursor[3];
    cursor += ChannelRecordBytes(cursor);
    const uint8_t channel = channel_byte & ChannelMask;
    // Channel numbers 9..15 name no channel of the chip: such records are passed over.
    if (channel < ChannelCount) {
      const int16_t break_line = PlayNote(channel, note_byte, instrument_effect, parameter);
      // The line's remaining channels are not played. PatternPointer is left unmoved, as NextOrder
      // is about to replace it.
      if (break_line != NoBreak) return break_line;
    }
    if (channel_byte & LastRecordBit) {
      PatternPointer = last_line_record ? nullptr : cursor;
      return NoBreak;
    }
  }
}

void MusicTick() {
  if (Playing == 0) return;
  // At speed 6 the line's own tick sets the countdown to 5; five more ticks bring it to 0, and the
  // sixth after the line plays the next.
  if (SpeedCountdown != 0) {
    --SpeedCountdown;
    UpdateSlides();
    return;
  }

  // Slides last for one line unless its successor asks for them again. PortaSpeed and the target
  // are deliberately not among the cleared fields.
  for (int channel = ChannelCount - 1; channel >= 0; --channel) {
    ChannelState[channel].PitchSlide = 0;
    ChannelState[channel].VolumeSlide = 0;
    ChannelState[channel].PortaActive = 0;
  }

  int16_t break_line = NoBreak;
  if (PatternPointer != nullptr && (PatternPointer[0] & LineNumberMask) == CurrentLine) {
    break_line = PlayLine();
  }

  if (break_line == NoBreak) {
    SpeedCountdown = static_cast<uint8_t>(Speed - 1);
    ++CurrentLine;
    if (CurrentLine == LinesPerPattern) {
      CurrentLine = 0;
      NextOrder();
    }
  } else {
    // The line holding the break lasts one tick longer than other lines.
    SpeedCountdown = Speed;
    CurrentLine = static_cast<uint8_t>(break_line);
    // SeekLine reads through PatternPointer, so it runs only when the new pattern has data.
    if (NextOrder()) SeekLine(CurrentLine);
  }
  // Slides also move on the tick that plays the line, so at speed 6 they step six times.
  UpdateSlides();
}

void UpdateSlides() {
  for (uint8_t channel = 0; channel < ChannelCount; ++channel) {
    ChannelRecord& state = ChannelState[channel];
    if (state.PitchSlide != 0) {
      SetPitch(channel, static_cast<uint16_t>(GetPitch(channel) + state.PitchSlide));
    }
    if (state.VolumeSlide != 0) {
      int volume = 63 - (state.CarrierLevel & 63);
      if (state.VolumeSlide > 0) {
        volume -= state.VolumeSlide;
        // The clamp must come before the cast: -3 would turn into 253, which SetVolume would cut
        // to 63, the loudest setting.
        if (volume < 0) volume = 0;
      } else {
        volume += -state.VolumeSlide;
        if (volume >= 64) volume = 63;
      }
      SetVolume(channel, static_cast<uint8_t>(volume));
    }
    if (state.PortaActive) {
      uint16_t pitch = GetPitch(channel);
      const uint16_t target = PortaTarget(state);
      const uint16_t step = static_cast<uint16_t>(static_cast<int16_t>(state.PortaSpeed));
      bool reached = false;
      // A step that meets or passes the target lands on it exactly. From 1310 towards 1301 at
      // speed 4 the pitch goes 1306, 1302, then 1301, as 1298 would be too far.
      if (pitch == target) {
        reached = true;
      } else if (pitch > target) {
        pitch = static_cast<uint16_t>(pitch - step);
        if (pitch > target) {
          SetPitch(channel, pitch);
        } else {
          reached = true;
        }
      } else {
        pitch = static_cast<uint16_t>(pitch + step);
        if (pitch < target) {
          SetPitch(channel, pitch);
        } else {
          reached = true;
        }
      }
      if (reached) {
        SetPitch(channel, target);
        // The slide is finished for this line; a later line can switch it on again.
        state.PortaActive = 0;
      }
    }
  }
}
