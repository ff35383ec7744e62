/*
 * Turns the argument list into a RecordOptions. Each option has a handler that checks its value
 * and writes straight into the struct, so after a refusal the struct may be partly filled and
 * should not be used. Rules that join several options are checked once all arguments are read,
 * which makes their order on the command line irrelevant. The last check compares the run's length
 * with what the sound files can hold.
 */
#include "apps/record/options.h"

#include <sys/stat.h>

#include <cctype>
#include <cstdlib>

#include "host/console/chip_option.h"
#include "host/console/option_parser.h"
#include "host/sound/output_limits.h"
#include "pc/schedule.h"

namespace apps::record {

namespace {

constexpr int64_t kNsPerSecond = 1'000'000'000;
// The show's own run-time: seconds up to a billion are plenty for any run.
constexpr int64_t kMaxRunNs = 1'000'000'000 * kNsPerSecond;
// The VGA's rate, 25,175,000 / 359,200 Hz, to three decimals: the most a video can show.
constexpr int64_t kMaxFpsMilli = 70086;

// The text is a copy, so lower-casing it leaves the caller's path alone; the suffix is not
// converted and must be given in lower case. The cast to unsigned char is needed because tolower
// is undefined for negative values other than EOF. The size test keeps the subtraction from
// wrapping: "A.PNG" is compared from 5 - 4 = 1, while "png" is refused at once.
bool EndsWithIgnoringCase(std::string text, const std::string& suffix) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text.size() >= suffix.size() &&
         text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

}  // namespace

// Accepts zero, so a caller that needs a positive time tests for it itself. "6.5" gives
// 6,500,000,000; on failure ns is left as it was.
bool ParseSeconds(const std::string& text, pc::TimeNs& ns) {
  int64_t v;
  if (!host::console::ParseDuration(text, 0, kMaxRunNs, v)) return false;
  ns = v;
  return true;
}

bool ParseRecordOptions(const std::vector<std::string>& args, RecordOptions& options,
                        problem::Problem& problem) {
  // Builds the handler for --key-down or --key-up. The flag is captured by value because the
  // handler outlives this call, while options is captured by reference and outlives the parser.
  const auto key = [&](bool release) {
    return [&options, release](const std::string& v, std::string& why) {
      const size_t colon = v.find(':');
      pc::TimeNs t;
      uint64_t code;
      // The colon test must come first: with npos, colon + 1 would wrap to 0 and the whole text
      // would be read as the code.
      if (colon == std::string::npos || !ParseSeconds(v.substr(0, colon), t) ||
          !host::console::ParseWholeNumber(v.substr(colon + 1), 0, 0xFF, code)) {
        why = "expected TIME:CODE, e.g. 3.5:0x1c";
        return false;
      }
      // In set 1 a release is the make code with bit 7 set, so a code that already has the bit is
      // refused. 0xE0 is let through because it is the prefix of extended keys, sent unchanged
      // before both press and release.
      if (release && code >= 0x80 && code != 0xE0) {
        why = "expected a make code below 0x80";
        return false;
      }
      // Releasing 0x1C stores 0x9C; 0xE0 stays 0xE0, since its top bit is already set.
      options.keys.push_back({t, static_cast<uint8_t>(release ? (code | 0x80) : code)});
      return true;
    };
  };
  const auto escape = [&](uint8_t code) {
    return [&options, code](const std::string& v, std::string& why) {
      pc::TimeNs t;
      if (!ParseSeconds(v, t)) {
        why = "expected seconds, e.g. 20 or 6.5";
        return false;
      }
      options.keys.push_back({t, code});
      return true;
    };
  };
  host::console::OptionParser parser;
  parser
      .Once("--seconds",
            [&](const std::string& v, std::string& why) {
              // A run of no time makes nothing, as retrace-play refuses it too.
              if (ParseSeconds(v, options.seconds_ns) && options.seconds_ns > 0) return true;
              why = "expected seconds above 0, e.g. 40 or 6.5";
              return false;
            })
      .Each("--escape-down", escape(0x01))
      .Each("--escape-up", escape(0x81))
      .Each("--key-down", key(false))
      .Each("--key-up", key(true))
      .Each("--frame",
            [&](const std::string& v, std::string& why) {
              // Splits at the first equals sign, so a file name may contain more: "3=a=b.png" is
              // frame 3 in a=b.png.
              const size_t equals = v.find('=');
              uint64_t n;
              if (equals == std::string::npos || equals + 1 == v.size() ||
                  !host::console::ParseWholeNumber(v.substr(0, equals), 1, UINT64_C(1) << 40, n)) {
                why = "expected N=FILE.png with N >= 1";
                return false;
              }
              const std::string path = v.substr(equals + 1);
              // A device or pipe takes the bytes whatever its name.
              struct stat info;
              // For a file that does not exist yet stat fails, so a new output counts as an
              // ordinary file and needs the .png ending.
              const bool special = stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode);
              if (!special && !EndsWithIgnoringCase(path, ".png")) {
                why = "frames are written as PNG: the file name must end in .png";
                return false;
              }
              // emplace keeps the earlier entry when the number is already there, and its false
              // result is what reveals the duplicate.
              if (!options.frames.emplace(n, path).second) {
                why = "frame " + std::to_string(n) + " is asked for twice";
                return false;
              }
              return true;
            })
      .Text("--frames", options.frames_dir)
      .Text("--log", options.log_path)
      .Flag("--log-reads", options.log_reads)
      .Once("--free-memory",
            [&](const std::string& v, std::string& why) {
              uint64_t bytes;
              // The limit is 576 KiB, which also keeps the cast to 32 bits below from losing
              // anything.
              if (!host::console::ParseWholeNumber(v, 0, 589'824, bytes)) {
                why = host::console::ExpectedWhole(0, 589'824) + " (bytes)";
                return false;
              }
              options.free_memory_bytes = static_cast<uint32_t>(bytes);
              return true;
            })
      .Text("--wav", options.wav_path)
      .Flag("--native", options.native_rate)
      .Text("--vgm", options.vgm_path)
      .Once("--video",
            [&](const std::string& v, std::string& why) {
              if (!EndsWithIgnoringCase(v, ".mkv") && !EndsWithIgnoringCase(v, ".mp4")) {
                why = "the video file must end in .mkv or .mp4";
                return false;
              }
              options.video_path = v;
              return true;
            })
      .Once("--video-size",
            [&](const std::string& v, std::string& why) {
              const size_t x = v.find('x');
              uint64_t w, h;
              // The tests for odd numbers come last because w and h have values only after both
              // parses succeed.
              if (x == std::string::npos ||
                  !host::console::ParseWholeNumber(v.substr(0, x), 2, 7680, w) ||
                  !host::console::ParseWholeNumber(v.substr(x + 1), 2, 4320, h) || w % 2 || h % 2) {
                why = "expected WIDTHxHEIGHT, even numbers up to 7680x4320";
                return false;
              }
              options.video_width = static_cast<int>(w);
              options.video_height = static_cast<int>(h);
              return true;
            })
      .Once("--fps",
            [&](const std::string& v, std::string& why) {
              int64_t billionths;
              // Working in billionths keeps the test exact: 29.97 is 29,970,000,000, a multiple of
              // 1,000,000, and is stored as 29,970. With 29.9701 a remainder of 100,000 is left
              // and it is refused.
              if (!host::console::ParseDecimalBillionths(v, billionths) ||
                  billionths % 1'000'000 != 0 || billionths < 1'000'000'000 ||
                  billionths > kMaxFpsMilli * 1'000'000) {
                why = "expected frames per second from 1 to 70.086, at most three decimals";
                return false;
              }
              options.video_fps_milli = static_cast<int>(billionths / 1'000'000);
              return true;
            })
      .Flag("--lossless", options.video_lossless)
      .Once("--look",
            [&](const std::string& v, std::string& why) {
              options.look = host::look::ParseLook(v);
              if (!options.look) why = "expected crt or sharp";
              return options.look.has_value();
            })
      .Once("--chip", host::console::ChipProfileOption(options.chip))
      .Text("--intro", options.intro_path);
  if (const auto refused = parser.Parse(args)) {
    problem = *refused;
    return false;
  }
  // Tested after the parse, so --log-reads may stand before --log.
  if (options.log_reads && options.log_path.empty()) {
    problem = {.text = "--log-reads: needs --log FILE"};
    return false;
  }
  if (options.native_rate && options.wav_path.empty()) {
    problem = {.text = "--native: needs --wav FILE"};
    return false;
  }
  const bool video_tuning = parser.Given("--fps") || options.video_lossless;
  if (video_tuning && options.video_path.empty()) {
    problem = {.text = "--fps and --lossless need --video FILE"};
    return false;
  }
  // Asks the parser whether the option was given, because the default size could also be typed and
  // the stored numbers would not tell. With --look the size applies to the frames as well, so no
  // video is needed then.
  if (parser.Given("--video-size") && options.video_path.empty() && !options.look) {
    problem = {.text = "--video-size needs --video FILE, or --look for the frames"};
    return false;
  }
  return CheckRunFitsOutputs(options, problem);
}

bool CheckRunFitsOutputs(const RecordOptions& options, problem::Problem& problem) {
  // The last chip writes (the chip silenced at program end) can lie a little past the end.
  constexpr pc::TimeNs kEndSlackNs = 1'000'000;
  // A length within a millisecond of a limit is therefore refused as well. The sum cannot overflow
  // for parsed options, as ParseSeconds stops at 10^18 ns and 64 bits reach about 9.2 * 10^18.
  const pc::TimeNs longest = options.seconds_ns + kEndSlackNs;
  // The limit depends on the rate: at 48,000 Hz and two bytes a sample, 4 GiB lasts 4,294,967,296
  // / 96,000, about 44,739 s or 12 h 25 min.
  const uint32_t wav_rate_hz = options.native_rate ? pc::kOplSampleRateRoundedHz : 48000;
  if (!options.wav_path.empty() && longest > host::sound::WavLimitNs(wav_rate_hz)) {
    problem = {.text = "--seconds: a WAV file holds at most " +
                       host::sound::DurationInWords(host::sound::WavLimitNs(wav_rate_hz)) +
                       " of sound at " + std::to_string(wav_rate_hz) + " Hz (4 GiB)"};
    return false;
  }
  if (!options.vgm_path.empty() && longest > host::sound::VgmLimitNs()) {
    problem = {.text = "--seconds: a VGM file counts at most " +
                       host::sound::DurationInWords(host::sound::VgmLimitNs()) +
                       " (its 32-bit count of 1/44,100 s)"};
    return false;
  }
  return true;
}

}  // namespace apps::record
