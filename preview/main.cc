/*
 * Reads a bulletin block by block and renders it through a writer for the chosen view. The
 * function run parses the arguments and turns Stop into a message and an exit status. In preview
 * the order matters: findSource settles the input and the caller's name, openInput opens it,
 * makeWriter picks the writer, and the Renderer is then fed until the input ends. Problems that
 * end the program before rendering travel as Stop, while read and write errors are reported after
 * the loop, when the readable part has been rendered.
 */
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "platform/host_path.h"
#include "platform/linux_host.h"
#include "platform/standard_terminal.h"
#include "preview/ansi_writer.h"
#include "preview/board_files.h"
#include "preview/html_writer.h"
#include "preview/options.h"
#include "preview/renderer.h"
#include "preview/text_writer.h"
#include "preview/unicode_text.h"
#include "textfile/failure_code.h"

// morvidan-preview: shows a node's bulletin as the board's callers see it, in the terminal,
// as a web page or as plain text. It only reads.

#ifndef MORVIDAN_VERSION
#define MORVIDAN_VERSION "2.0"
#endif

namespace morvidan::preview {
namespace {

constexpr std::string_view kProgram = "morvidan-preview";
// Also used when the output cannot be written or memory runs out.
constexpr int kUnreadable = 1;
constexpr int kBadUsage = 2;
// 128 plus 2, the number of SIGINT, which is how shells report a program ended by Ctrl+C.
constexpr int kInterrupted = 130;
constexpr std::size_t kReadBlock = 65536;
constexpr std::u32string_view kUserPlaceholder = U"[USER]";
constexpr std::u32string_view kPreviousPlaceholder = U"[PREVON]";

// A failure that ends the program with `status` after `message` on standard error.
struct Stop {
  int status;
  std::string message;
};

// The user pressed Ctrl+C at a pause.
struct Interrupted {};

class StandardOutput final : public ByteOutput {
 public:
  // The buffer mode must be set before anything is written to stdout. Output is fully buffered
  // even on a terminal, so a row may stay unseen until flush is called.
  StandardOutput() { std::setvbuf(stdout, nullptr, _IOFBF, kReadBlock); }
  void write(std::string_view bytes) override {
    // The failure is remembered, not thrown: rendering goes on and preview asks once at the end.
    if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size()) failed_ = true;
  }
  void flush() override {
    if (std::fflush(stdout) != 0) failed_ = true;
  }
  bool failed() const { return failed_; }

 private:
  bool failed_ = false;
};

// What to show and whose store gives @PREVON@.
struct Source {
  std::optional<std::string> path;  // none: standard input
  std::string shownName;            // in messages and the default title
  std::string storeName;            // in messages
  // In code page 437, as the store holds it. Stays unset when --previous was given, when there is
  // no readable store, or when its newest record has no name.
  std::optional<std::string> newestCaller;
};

std::string failureText(const FailureCode& failure) {
  return std::string(failure.message()) + " (" + std::to_string(failure.code()) + ")";
}

// The files of the board that the preview reads through the program's own file layer: the
// configuration's bulletin and the store's newest caller. The host lives only for this, so
// that Ctrl+C ends the preview as usual while it renders.
Source findSource(const Options& options) {
  Source source;
  LinuxHost host;
  // Stays empty without --config, which later makes the bulletin's own directory the place to look
  // for the store.
  std::string board;
  try {
    // Done even when a FILE is given, because the configuration's directory then still decides
    // which store is read.
    if (options.configuration) board = directoryOf(host, *options.configuration);
  } catch (const FailureCode& failure) {
    throw Stop{kUnreadable, "cannot read the configuration " + *options.configuration + ": " +
                                failureText(failure)};
  }
  // A named FILE wins over the configuration's bulletin, and "-" wins too: with --config NODE1.CFG
  // and "-" the text comes from standard input but the store from beside NODE1.CFG.
  if (options.file && *options.file != "-") {
    source.path = *options.file;
  } else if (!options.file && options.configuration) {
    std::string bulletin;
    try {
      bulletin = configuredBulletin(host, *options.configuration);
    } catch (const FailureCode& failure) {
      throw Stop{kUnreadable, "cannot read the configuration " + *options.configuration + ": " +
                                  failureText(failure)};
    }
    try {
      // The bulletin's name is in DOS form and must be mapped to a real path before fopen can use
      // it. A missing file is thrown as HostError so that it shares one message with a failed
      // lookup.
      HostName found = findHostName(bulletin, "open");
      if (!found.exists) throw HostError{SystemResult::fileNotFound, "open"};
      source.path = found.path;
    } catch (const HostError&) {
      throw Stop{kUnreadable, "the bulletin " + bulletin + " named by " + *options.configuration +
                                  " cannot be found"};
    }
  } else if (standardInputIsTerminal()) {
    throw Stop{kBadUsage, "no FILE given and standard input is a terminal"};
  }
  source.shownName = source.path ? *source.path : "standard input";
  // A name given by the user makes the store needless, so its errors are not reported either.
  if (options.previous) return source;
  try {
    if (board.empty())
      board = source.path ? directoryOf(host, *source.path) : host.currentDirectory();
    // Set before the read, since the warning below needs the name when that read fails.
    source.storeName = board + "\\" + std::string(kStoreFileName);
    std::string name = newestStoredCaller(host, board);
    if (!name.empty()) source.newestCaller = name;
  } catch (const FailureCode& failure) {
    // A board without a store is normal and passes silently. Other failures are worth a warning,
    // but the bulletin can still be shown, so none of them ends the program.
    if (failure.code() != failure::kFileNotFound && failure.code() != failure::kPathNotFound) {
      std::cerr << kProgram << ": cannot read the store " << source.storeName << ": "
                << failureText(failure) << "; @PREVON@ shows a placeholder\n";
    }
  } catch (const HostError&) {
    // No current directory: no store either.
  }
  return source;
}

MacroNames macroNames(const Options& options, const Source& source) {
  MacroNames names;
  // Names from the command line are decoded as UTF-8, the stored one as code page 437. Byte 0x81
  // is a u with two dots in the store but is no character by itself in UTF-8, so the decoders must
  // not be swapped.
  names.user = options.user ? glyphsOfUtf8(*options.user) : std::u32string(kUserPlaceholder);
  if (options.previous) {
    names.previous = glyphsOfUtf8(*options.previous);
  } else if (source.newestCaller) {
    names.previous = glyphsOfCp437(*source.newestCaller);
  } else {
    names.previous = kPreviousPlaceholder;
  }
  return names;
}

std::FILE* openInput(const Source& source) {
  if (!source.path) return stdin;
  std::error_code error;
  // This overload reports errors without throwing. When the status cannot be had, the checks below
  // let the path through, and fopen then fails with the reason to print.
  auto status = std::filesystem::status(*source.path, error);
  // A device would never end (/dev/zero) or wait for ever (a terminal); pipes do end.
  bool readable =
      error || std::filesystem::is_regular_file(status) || std::filesystem::is_fifo(status);
  // On Linux fopen can open a directory for reading and the failure comes with the first read, so
  // it is caught here with a clear message.
  if (std::filesystem::is_directory(status)) {
    throw Stop{kUnreadable, "cannot read " + source.shownName + ": it is a directory"};
  }
  if (!readable) {
    throw Stop{kUnreadable, "cannot read " + source.shownName + ": it is not a file"};
  }
  std::FILE* input = std::fopen(source.path->c_str(), "rb");
  if (input == nullptr) {
    throw Stop{kUnreadable, "cannot read " + source.shownName + ": " + std::strerror(errno)};
  }
  return input;
}

std::unique_ptr<ScreenSink> makeWriter(const Options& options, const Source& source,
                                       ByteOutput& out) {
  if (options.view == View::html) {
    // Only the last part of the path is used: /home/sysop/BULLETIN.BBS gives BULLETIN.BBS.
    // Standard input has no name and gets the fixed title.
    std::string title = options.title.value_or(
        source.path ? std::filesystem::path(*source.path).filename().string() : "Bulletin");
    return std::make_unique<HtmlWriter>(out, title);
  }
  if (options.view == View::text) return std::make_unique<TextWriter>(out);
  bool terminal = standardOutputIsTerminal();
  AnsiStyle style;
  style.colour = colourWanted(options.colour, terminal, std::getenv("NO_COLOR"));
  style.brightAsBold = options.brightAsBold;
  style.clearScreens = options.clearScreens;
  std::function<void()> waitForKey;
  // The function stays empty unless --pause was given and the output is a terminal. Interrupted is
  // thrown from inside the writer's call and passes up through the renderer to the handler in
  // preview.
  if (options.waitAtPause && terminal) {
    waitForKey = [] {
      if (!waitForKeyUnlessBreak()) throw Interrupted{};
    };
  }
  return std::make_unique<AnsiWriter>(out, style, waitForKey);
}

int preview(const Options& options) {
  Source source = findSource(options);
  std::FILE* input = openInput(source);
  // Declared before the writer and the renderer, because the writer can keep a reference to it and
  // must be destroyed first.
  StandardOutput out;
  std::unique_ptr<ScreenSink> writer = makeWriter(options, source, out);
  Renderer renderer(*writer, macroNames(options, source));
  std::vector<char> block(kReadBlock);
  try {
    std::size_t got;
    // Blocks end at any byte, so a code or a line may be split between two calls of feed. A file
    // of 100000 bytes arrives as 65536 and then 34464.
    while ((got = std::fread(block.data(), 1, block.size(), input)) > 0) {
      renderer.feed(std::string_view(block.data(), got));
    }
    // Reached after a read error as well, so a partly read bulletin still gets its proper ending.
    renderer.finish();
  } catch (const Interrupted&) {
    // The cursor stands in the prompt's row, and the line end keeps the shell's prompt off it.
    out.write("\n");
    out.flush();
    return kInterrupted;
  }
  int status = 0;
  // A count of 0 from fread means the end or an error, and ferror tells which.
  if (std::ferror(input)) {
    std::cerr << kProgram << ": cannot read " << source.shownName << ": " << std::strerror(errno)
              << "\n";
    status = kUnreadable;
  }
  if (input != stdin) std::fclose(input);
  // A warning only: the exit status stays as it was.
  if (renderer.nulBytes() > 0) {
    std::cerr << kProgram << ": " << source.shownName
              << " holds NUL bytes: it does not look like a bulletin\n";
  }
  if (out.failed()) {
    std::cerr << kProgram << ": cannot write the output: " << std::strerror(errno) << "\n";
    status = kUnreadable;
  }
  return status;
}

int run(int argc, char** argv) {
  std::vector<std::string_view> arguments(argv + 1, argv + argc);
  Options options;
  try {
    options = parseOptions(arguments);
  } catch (const UsageError& error) {
    std::cerr << kProgram << ": " << error.message << "\nTry '" << kProgram
              << " --help' for more information.\n";
    return kBadUsage;
  }
  // Parsing has run to the end by now, so an unknown option beside --help is still a usage error.
  if (options.help) {
    std::cout << helpText();
    return 0;
  }
  if (options.version) {
    std::cout << kProgram << " (Morvidan) " << MORVIDAN_VERSION << "\n";
    return 0;
  }
  try {
    return preview(options);
  } catch (const Stop& stop) {
    std::cerr << kProgram << ": " << stop.message << "\n";
    if (stop.status == kBadUsage) {
      std::cerr << "Try '" << kProgram << " --help' for more information.\n";
    }
    return stop.status;
  } catch (const std::bad_alloc&) {
    std::cerr << kProgram << ": out of memory\n";
    return kUnreadable;
  }
}

}  // namespace
}  // namespace morvidan::preview

int main(int argc, char** argv) { return morvidan::preview::run(argc, argv); }
