/*
 * Turns the recorder's command line into a RecordOptions and refuses bad input before anything
 * runs. ParseRecordOptions walks the arguments once, reading numbers and times through two strict
 * text parsers, then checks the options that depend on each other. It ends with
 * CheckRunFitsOutputs, which compares the run's length with what the chosen files can hold. A
 * failure returns false with one message in `error`, and options read before the bad one have
 * already been stored by then.
 */
#include "host/record/options.h"

#include <cctype>
#include <cstdlib>

#include "host/console/output_limits.h"
#include "pc/opl2/profile_name.h"

namespace host {

namespace {

// Reads decimal, or hexadecimal after 0x: 28 and 0x1c both give 28. Signs, blanks and a bare 0x
// fail, and `value` is written only on success.
bool ParseUnsigned(const std::string& text, uint64_t limit, uint64_t& value) {
  if (text.empty()) return false;
  int base = 10;
  size_t start = 0;
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    start = 2;
  }
  uint64_t v = 0;
  for (size_t i = start; i < text.size(); ++i) {
    const char c = text[i];
    int digit;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (base == 16 && std::isxdigit(static_cast<unsigned char>(c))) {
      digit = std::tolower(c) - 'a' + 10;
    } else {
      return false;
    }
    v = v * base + digit;
    // Testing after each digit stops long input before `v` can wrap: it is at most `limit` when
    // multiplied, and the largest limit used here is 2^40.
    if (v > limit) return false;
  }
  value = v;
  return true;
}

}  // namespace

// Works in integers throughout, so 6.5 becomes exactly 6,500,000,000 ns. Either side of the point
// may be left out (5. and .5), but not both.
bool ParseSeconds(const std::string& text, pc::TimeNs& ns) {
  const size_t dot = text.find('.');
  const std::string whole = text.substr(0, dot);
  const std::string fraction = dot == std::string::npos ? "" : text.substr(dot + 1);
  uint64_t seconds = 0;
  if (whole.empty() && fraction.empty()) return false;
  if (!whole.empty() && !ParseUnsigned(whole, 1'000'000'000, seconds)) return false;
  // ParseUnsigned would take 0x10 as 16 seconds; times are decimal only.
  if (whole.find_first_of("xX") != std::string::npos) return false;
  if (fraction.size() > 9) return false;
  int64_t nanos = 0;
  // Pads the fraction to nine digits: for .5 the 5 is followed by eight zeros, giving 500,000,000.
  for (size_t i = 0; i < 9; ++i) {
    int digit = 0;
    if (i < fraction.size()) {
      if (!std::isdigit(static_cast<unsigned char>(fraction[i]))) return false;
      digit = fraction[i] - '0';
    }
    nanos = nanos * 10 + digit;
  }
  ns = static_cast<pc::TimeNs>(seconds) * 1'000'000'000 + nanos;
  return true;
}

bool ParseRecordOptions(const std::vector<std::string>& args, RecordOptions& options,
                        std::string& error) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // Takes the next argument whatever it looks like, even one starting with --, and moves `i`
    // past it so that the loop does not read it as an option.
    auto value = [&](std::string& out) {
      if (i + 1 >= args.size()) {
        error = arg + ": missing value";
        return false;
      }
      out = args[++i];
      return true;
    };
    auto bad = [&](const std::string& v, const char* expected) {
      error = arg + " " + v + ": expected " + expected;
      return false;
    };
    std::string v;
    if (arg == "--seconds") {
      if (!value(v)) return false;
      if (!ParseSeconds(v, options.seconds_ns)) return bad(v, "seconds, e.g. 40 or 6.5");
    } else if (arg == "--escape-down" || arg == "--escape-up") {
      if (!value(v)) return false;
      pc::TimeNs t;
      if (!ParseSeconds(v, t)) return bad(v, "seconds, e.g. 20 or 6.5");
      // In scan code set 1 a release is the press code with bit 7 set, so Escape is 0x01 and then
      // 0x81.
      options.keys.push_back({t, static_cast<uint8_t>(arg == "--escape-down" ? 0x01 : 0x81)});
    } else if (arg == "--key-down" || arg == "--key-up") {
      if (!value(v)) return false;
      const size_t colon = v.find(':');
      pc::TimeNs t;
      uint64_t code;
      if (colon == std::string::npos || !ParseSeconds(v.substr(0, colon), t) ||
          !ParseUnsigned(v.substr(colon + 1), 0xFF, code)) {
        return bad(v, "TIME:CODE, e.g. 3.5:0x1c");
      }
      const bool release = arg == "--key-up";
      // The release bit is added below (0x1c becomes 0x9c), so a code that already has it is
      // refused. 0xE0, the prefix of extended keys, passes and stays 0xE0.
      if (release && code >= 0x80 && code != 0xE0) return bad(v, "a make code below 0x80");
      options.keys.push_back({t, static_cast<uint8_t>(release ? (code | 0x80) : code)});
    } else if (arg == "--frame") {
      if (!value(v)) return false;
      const size_t equals = v.find('=');
      uint64_t n;
      // Splits at the first =, so the file name may contain others; 3= is refused for its empty
      // name. Giving the same N again replaces the earlier file.
      if (equals == std::string::npos || equals + 1 == v.size() ||
          !ParseUnsigned(v.substr(0, equals), UINT64_C(1) << 40, n) || n == 0) {
        return bad(v, "N=FILE.png with N >= 1");
      }
      options.frames[n] = v.substr(equals + 1);
    } else if (arg == "--frames") {
      if (!value(options.frames_dir)) return false;
    } else if (arg == "--log") {
      if (!value(options.log_path)) return false;
    } else if (arg == "--log-reads") {
      options.log_reads = true;
    } else if (arg == "--free-memory") {
      if (!value(v)) return false;
      uint64_t bytes;
      if (!ParseUnsigned(v, 589'824, bytes)) return bad(v, "bytes, at most 589824");
      options.free_memory_bytes = static_cast<uint32_t>(bytes);
    } else if (arg == "--chip") {
      if (!value(v)) return false;
      if (!opl2::ProfileFromName(v, options.chip)) return bad(v, "ym3812 or opl3");
    } else if (arg == "--wav") {
      if (!value(options.wav_path)) return false;
    } else if (arg == "--native") {
      options.native_rate = true;
    } else if (arg == "--vgm") {
      if (!value(options.vgm_path)) return false;
    } else if (arg == "--video") {
      if (!value(options.video_path)) return false;
    } else if (arg == "--video-size") {
      if (!value(v)) return false;
      const size_t x = v.find('x');
      uint64_t w, h;
      if (x == std::string::npos || !ParseUnsigned(v.substr(0, x), 7680, w) ||
          !ParseUnsigned(v.substr(x + 1), 4320, h) || w < 2 || h < 2 || w % 2 || h % 2) {
        return bad(v, "WIDTHxHEIGHT, even numbers up to 7680x4320");
      }
      options.video_width = static_cast<int>(w);
      options.video_height = static_cast<int>(h);
    } else if (arg == "--fps") {
      if (!value(v)) return false;
      if (v != "60") return bad(v, "60 (without --fps: the VGA's own 70.086)");
      options.video_fps = 60;
    } else if (arg == "--lossless") {
      options.video_lossless = true;
    } else if (arg == "--intro") {
      if (!value(options.intro_path)) return false;
    } else {
      error = arg + ": unknown argument";
      return false;
    }
  }
  // Checked after the loop, so the order of options does not matter: --log-reads may stand before
  // --log.
  if (options.log_reads && options.log_path.empty()) {
    error = "--log-reads: needs --log FILE";
    return false;
  }
  if (options.native_rate && options.wav_path.empty()) {
    error = "--native: needs --wav FILE";
    return false;
  }
  // Looks at the values, not at which options were given: 0 means no --fps, and asking for
  // 1600x1200 changes nothing.
  const bool video_tuning = options.video_fps != 0 || options.video_lossless ||
                            options.video_width != 1600 || options.video_height != 1200;
  if (video_tuning && options.video_path.empty()) {
    error = "--video-size, --fps and --lossless need --video FILE";
    return false;
  }
  return CheckRunFitsOutputs(options, error);
}

// Each limit applies only when its file was asked for; with both, the WAV file is tested first and
// its message wins. At the higher native rate the same WAV size holds less time.
bool CheckRunFitsOutputs(const RecordOptions& options, std::string& error) {
  // The last chip writes (the chip silenced at program end) can lie a little past the end.
  constexpr pc::TimeNs kEndSlackNs = 1'000'000;
  const pc::TimeNs longest = options.seconds_ns + kEndSlackNs;
  const uint32_t wav_rate_hz = options.native_rate ? 49716 : 48000;
  if (!options.wav_path.empty() && longest > WavLimitNs(wav_rate_hz)) {
    error = "--seconds: a WAV file holds at most " + DurationInWords(WavLimitNs(wav_rate_hz)) +
            " of sound at " + std::to_string(wav_rate_hz) + " Hz (4 GiB)";
    return false;
  }
  if (!options.vgm_path.empty() && longest > VgmLimitNs()) {
    error = "--seconds: a VGM file counts at most " + DurationInWords(VgmLimitNs()) +
            " (its 32-bit count of 1/44,100 s)";
    return false;
  }
  return true;
}

}  // namespace host
