// retrace-make: an intro of the user's own (picture, pages, font, tune) checked and put into the
// show, written out as an .intro file, a DOS program or one web page.
#include <unistd.h>

#include <climits>
#include <iostream>
#include <optional>

#include "apps/make/init_sources.h"
#include "apps/make/make_options.h"
#include "apps/make/output_set.h"
#include "formats/intro/program_images.h"
#include "host/console/command_line.h"
#include "host/console/output_file.h"
#include "host/console/program_module.h"
#include "host/console/program_start.h"
#include "host/console/shown_text.h"
#include "host/intro/intro_block.h"
#include "host/intro/intro_sources.h"

namespace {

const char kProgram[] = "retrace-make";
// 64 MiB (67,108,864 bytes), the limit handed to ReadWholeFile for a base program or page.
constexpr size_t kMaxBaseBytes = 64u << 20;

enum class OutputKind { kIntro, kCom, kPage, kUnknown };

// Goes by the text after the last dot, in any case: MY.COM gives kCom. The dot must come after the
// last slash, or it belongs to a directory: in "out.d/intro" the dot is at 3 and the slash at 5,
// so the kind is unknown.
OutputKind KindOf(const std::string& path) {
  const size_t dot = path.find_last_of('.');
  const size_t slash = path.find_last_of('/');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) {
    return OutputKind::kUnknown;
  }
  std::string suffix = path.substr(dot + 1);
  // Through unsigned char because tolower is undefined for the negative values a plain char may
  // hold, as in a UTF-8 name.
  for (char& c : suffix) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (suffix == "intro") return OutputKind::kIntro;
  if (suffix == "com") return OutputKind::kCom;
  if (suffix == "html" || suffix == "htm") return OutputKind::kPage;
  return OutputKind::kUnknown;
}

// What a .com or an .html output is made from, and where it is looked for: named by its option,
// installed beside the programs (share/retrace), or the one this build was configured with.
struct Base {
  const char* what;    // "DOS program"
  const char* option;  // "--com"
  const char* name;    // its installed name
  const char* built;   // the build's own ("" for none)
};
constexpr Base kComBase = {"DOS program", "--com", "RETRACE.COM", RETRACE_MAKE_BUILD_COM};
constexpr Base kPageBase = {"page", "--page", "retrace.html", RETRACE_MAKE_BUILD_PAGE};

// A path given by option is returned unchecked, so that LoadBase reports it when it cannot be read
// instead of another base being used silently. The result may be empty, when nothing is installed
// and the build has no base of its own.
std::string FindBase(const std::string& given, const Base& base) {
  if (!given.empty()) return given;
  const std::string installed =
      host::console::ProgramDirectory() + "/../share/retrace/" + base.name;
  if (access(installed.c_str(), R_OK) == 0) return installed;
  return base.built;
}

// Fills `bytes` and returns nothing on success. Problems are filed under the output, not the base,
// as the output is what the user asked for; the base's path and the option that replaces it are in
// the text.
std::optional<problem::Problem> LoadBase(const std::string& path, const std::string& output,
                                         const Base& base, std::vector<uint8_t>& bytes) {
  if (path.empty()) {
    return problem::Problem{.file = output,
                            .text = std::string("there is no ") + base.what +
                                    " to make it from; name one with " + base.option};
  }
  if (auto reason = host::intro::ReadWholeFile(path, kMaxBaseBytes, bytes)) {
    return problem::Problem{.file = output,
                            .text = std::string("the ") + base.what + " it is made from, " + path +
                                    ", cannot be read; build it or name it with " + base.option,
                            .kind = reason->kind};
  }
  return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
  host::console::StartProgram(kProgram);
  const std::vector<std::string> args(argv + 1, argv + argc);
  // A negative code means that neither help nor version was asked for and the run goes on.
  if (const int code = host::console::AnswerHelpOrVersion(args, kProgram, apps::make::kMakeUsage);
      code >= 0)
    return code;
  apps::make::MakeOptions options;
  if (problem::Problem refused; !apps::make::ParseMakeOptions(args, options, refused)) {
    std::cerr << host::console::UsageErrorText(kProgram, problem::Describe(refused));
    return host::console::kUsageErrorExit;
  }
  problem::Problems errors;
  // Takes `errors` by reference, so it prints whatever has been gathered by the time it is called.
  auto fail = [&] {
    for (const problem::Problem& e : errors)
      std::cerr << kProgram << ": " << host::console::Shown(problem::Describe(e)) << '\n';
    return 1;
  };
  if (!options.init_dir.empty()) {
    errors = apps::make::WriteInitialSources(options.init_dir);
    if (!errors.empty()) return fail();
    std::cout << "wrote the built-in intro's sources into " << options.init_dir
              << " (see README.txt there)\n";
    return 0;
  }

  host::intro::SourcesResult sources = host::intro::ReadIntroOrSources(options.source_dir);
  // No return here when the sources are refused: the outputs are still checked below, so the user
  // sees the problems of both in one run. From here on sources.intro may be empty and is tested
  // before each use.
  errors = sources.errors;
  // Compares the encoded bytes, so sources written by --init and left unedited can still count as
  // the built-in intro. The page maker is told the result.
  const bool is_builtin =
      sources.intro && formats::intro::EncodeIntro(*sources.intro) ==
                           formats::intro::EncodeIntro(host::intro::BuiltinIntro());
  std::vector<apps::make::PendingFile> files;
  for (const std::string& output : options.outputs) {
    const OutputKind kind = KindOf(output);
    if (kind == OutputKind::kUnknown) {
      errors.push_back(
          {.file = output, .text = "unknown kind of output; name it .intro, .com or .html"});
      continue;
    }
    // The second check runs only if the first passes, so an output adds at most one problem here.
    if (problem::Problem refused; !apps::make::CheckOutputPath(output, refused) ||
                                  !host::console::CheckOutputFile(output, refused)) {
      errors.push_back(refused);
      continue;
    }
    std::vector<uint8_t> bytes;
    if (kind == OutputKind::kIntro) {
      if (sources.intro) bytes = formats::intro::EncodeIntro(*sources.intro);
    } else {
      const bool com = kind == OutputKind::kCom;
      const Base& kind_base = com ? kComBase : kPageBase;
      const std::string base_path = FindBase(com ? options.com_base : options.page_base, kind_base);
      std::vector<uint8_t> base;
      // Loaded even when there is no intro to put in, so that a missing base is reported along
      // with the source's problems.
      if (auto problem = LoadBase(base_path, output, kind_base, base)) {
        errors.push_back(std::move(*problem));
        continue;
      }
      if (sources.intro) {
        std::optional<problem::Problem> problem =
            com ? formats::intro::ComWithIntro(base, *sources.intro, bytes)
                : formats::intro::PageWithIntro(base, *sources.intro, is_builtin, bytes);
        if (problem) {
          // Names the output, whatever file the maker of the image put there, since one intro may
          // suit one kind of output and not another.
          problem->file = output;
          errors.push_back(std::move(*problem));
          continue;
        }
      }
    }
    files.push_back({output, std::move(bytes)});
  }
  // Up to here the outputs exist in memory only; one problem with any of them stops the whole set.
  if (!errors.empty()) return fail();
  if (problem::Problem refused; !apps::make::WriteAll(files, refused)) {
    errors.push_back(refused);
    return fail();
  }
  // Not into an output that is standard output.
  bool output_on_stdout = false;
  // One such output is enough to send the messages to standard error, where they cannot mix with
  // the file's bytes.
  for (const auto& file : files) output_on_stdout |= host::console::NamesStandardOutput(file.path);
  std::ostream& said = output_on_stdout ? std::cerr : std::cout;
  for (const std::string& note : sources.notes) said << host::console::Shown(note) << '\n';
  for (const auto& file : files) {
    said << "wrote " << host::console::Shown(file.path) << " (" << file.bytes.size() << " bytes)\n";
  }
  return 0;
}
