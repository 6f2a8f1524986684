// folio-pack: makes a reader executable for any text document by copying the folio engine
// with its document block replaced. No compiler is needed.
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "document/codes.h"
#include "encode/encoder.h"
#include "encode/extract.h"
#include "markdown/markdown.h"
#include "pack.h"

namespace {

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;
constexpr size_t kMaxShownDiagnostics = 100;

constexpr char kUsage[] =
    "Usage: folio-pack [options] INPUT -o OUTPUT\n"
    "       folio-pack --extract READER [-o FILE]\n"
    "Makes OUTPUT, a folio reader that carries the document INPUT ('-' reads\n"
    "standard input). With --extract, writes the document of READER in the markup\n"
    "--markup reads (to standard output without -o); its colours and permissions,\n"
    "when they are not the defaults, go to standard error as the options that give\n"
    "them back.\n"
    "\n"
    "  -o, --output PATH   the reader executable to write (mode 0755)\n"
    "  --engine PATH       the folio to copy (default: the folio next to folio-pack,\n"
    "                      then the installed one, then folio on PATH)\n"
    "  --cp437             INPUT is code page 437 as it stands (default: UTF-8)\n"
    "  --markup            INPUT uses the readable markup: {b}..{/b}, {u}..{/u},\n"
    "                      {i}..{/i}, {link 120}, {#name}, {link name}, {tab}, {{, }}\n"
    "  --markdown          INPUT is Markdown (the default for a name ending in .md or\n"
    "                      .markdown): its headings make the contents and the picks\n"
    "  --title TEXT        the title shown on the reader's top line\n"
    "  --allow none|print|file\n"
    "                      what the reader may do with the document: nothing, print\n"
    "                      it, or print it or write it to a file (default)\n"
    "  --no-wrap           a line wider than 80 columns is an error (default: wrapped\n"
    "                      at spaces, its indent kept)\n"
    "  --colours TT,HH,SS  default text, highlight and status attributes in hex\n"
    "                      (default 07,09,71)\n"
    "  --check             validate and report only; write nothing\n"
    "  -h, --help          show this help and exit\n"
    "  --version           show the version and exit\n"
    "\n"
    "With --markup or --cp437 the first line of INPUT may be a title line: '#' (no\n"
    "output), 'p' (printing allowed) or 'f' (printing or a file), then the title;\n"
    "--title and --allow replace it. Exit status: 0 done (warnings allowed), 1 the\n"
    "document or a file is at fault (nothing written), 2 usage error.\n";

struct Options {
  std::string input;
  std::string output;
  std::string engine;
  folio::EncodeOptions encode;
  folio::BlockColours colours;
  bool check = false;
  bool markdown = false;
  bool extract = false;
};

int UsageError(const std::string& message) {
  std::fprintf(stderr, "folio-pack: %s\nTry 'folio-pack --help' for more information.\n",
               message.c_str());
  return kExitUsage;
}

int Fail(const std::string& message) {
  std::fprintf(stderr, "folio-pack: %s\n", message.c_str());
  return kExitFailed;
}

// Parses the command line; returns -1 to go on, else the exit code.
int ParseArgs(int argc, char** argv, Options* o) {
  bool onlyFiles = false;
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (onlyFiles || arg == "-" || arg.empty() || arg[0] != '-') {
      files.push_back(arg);
      continue;
    }
    if (arg == "--") {
      onlyFiles = true;
      continue;
    }
    // An option with a value: "--name VALUE", "--name=VALUE", "-o VALUE" or "-oVALUE".
    auto valueOf = [&](const char* longName, const char* shortName, std::string* value, int* code) {
      std::string name = longName;
      if (arg == name || (shortName && arg == shortName)) {
        if (i + 1 >= argc) {
          *code = UsageError("option " + arg + " needs a value");
          return true;
        }
        *value = argv[++i];
        return true;
      }
      if (arg.compare(0, name.size() + 1, name + "=") == 0) {
        *value = arg.substr(name.size() + 1);
        return true;
      }
      if (shortName && arg.size() > 2 && arg.compare(0, 2, shortName) == 0) {
        *value = arg.substr(2);
        return true;
      }
      return false;
    };
    int code = -1;
    std::string colours, title, allow;
    if (arg == "-h" || arg == "--help") {
      std::fputs(kUsage, stdout);
      return kExitOk;
    } else if (arg == "--version") {
      std::printf("folio-pack %s\n", FOLIO_VERSION);
      return kExitOk;
    } else if (arg == "--cp437") {
      o->encode.cp437 = true;
    } else if (arg == "--markup") {
      o->encode.markup = true;
    } else if (arg == "--markdown") {
      o->markdown = true;
    } else if (arg == "--no-wrap") {
      o->encode.wrap = false;
    } else if (arg == "--check") {
      o->check = true;
    } else if (arg == "--extract") {
      o->extract = true;
    } else if (valueOf("--output", "-o", &o->output, &code) ||
               valueOf("--engine", nullptr, &o->engine, &code)) {
      if (code >= 0) return code;
    } else if (valueOf("--title", nullptr, &title, &code)) {
      if (code >= 0) return code;
      o->encode.title = title;
    } else if (valueOf("--allow", nullptr, &allow, &code)) {
      if (code >= 0) return code;
      o->encode.allow = folio::ParseAllow(allow);
      if (!o->encode.allow)
        return UsageError("--allow takes none, print or file, not '" + allow + "'");
    } else if (valueOf("--colours", nullptr, &colours, &code) ||
               valueOf("--colors", nullptr, &colours, &code)) {
      if (code >= 0) return code;
      std::string err;
      if (!folio::ParseColours(colours, &o->colours, &err)) return UsageError(err);
    } else {
      return UsageError("unknown option " + arg);
    }
  }
  const char* input = o->extract ? "READER" : "INPUT";
  if (files.empty()) return UsageError(std::string("no ") + input + " given");
  if (files.size() > 1)
    return UsageError(std::string("more than one ") + input + " given: " + files[1]);
  o->input = files[0];
  if (o->markdown && (o->encode.markup || o->encode.cp437)) {
    return UsageError(std::string("--markdown reads UTF-8 Markdown, not ") +
                      (o->encode.markup ? "--markup" : "--cp437"));
  }
  if (o->extract) {
    bool encoding = o->check || o->markdown || o->encode.markup || o->encode.cp437 ||
                    !o->encode.title.empty() || o->encode.allow || !o->encode.wrap;
    if (encoding) return UsageError("--extract takes no options but -o");
    return -1;
  }
  if (!o->encode.markup && !o->encode.cp437 && folio::IsMarkdownName(o->input)) o->markdown = true;
  if (o->output.empty() && !o->check) return UsageError("no OUTPUT given (-o PATH)");
  return -1;
}

std::string Count(int n, const char* what) {
  return std::to_string(n) + " " + what + (n == 1 ? "" : "s");
}

// Any allocation that fails ends folio-pack with a message, the new file removed.
void OutOfMemory() {
  folio::RemovePendingFile();
  static constexpr char kMessage[] = "folio-pack: out of memory; nothing written\n";
  ssize_t ignored = write(2, kMessage, sizeof kMessage - 1);
  (void)ignored;
  _exit(kExitFailed);
}

// What the encoder changed, for the summary: "; 3 characters transliterated".
std::string Changes(const folio::TextChanges& c) {
  std::string s;
  auto add = [&](int n, const char* what) {
    if (n > 0) s += (s.empty() ? "; " : ", ") + std::to_string(n) + " " + what;
  };
  add(c.tabs, c.tabs == 1 ? "TAB expanded" : "TABs expanded");
  add(c.wrapped, c.wrapped == 1 ? "line wrapped" : "lines wrapped");
  add(c.transliterated,
      c.transliterated == 1 ? "character transliterated" : "characters transliterated");
  add(c.formFeeds,
      c.formFeeds == 1 ? "form feed made an empty line" : "form feeds made empty lines");
  return s;
}

// "NAME: 3 characters, 1 line, 0 picks, 0 links", with the Markdown counts and the changes.
std::string Summary(const std::string& name, const folio::DocumentSummary& s,
                    const folio::MarkdownCounts* markdown) {
  std::string summary = name + ": ";
  if (markdown) summary += Count(markdown->sections, "section") + ", ";
  summary += Count(s.characters, "character") + ", " + Count(s.lines, "line") + ", " +
             Count(s.picks, "pick") + ", " + Count(s.links, "link");
  if (markdown) {
    summary += ", " + Count(markdown->outsideLinks, "outside link") + ", " +
               Count(markdown->html, "dropped HTML piece");
  }
  return summary + Changes(s.changes);
}

std::string SelfExe() {
  char buf[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}

int RefuseSelf(const std::string& output) {
  return Fail("-o " + output + " is folio-pack itself: refusing to overwrite it");
}

// --extract: the document of a reader, as markup, to standard output or -o FILE.
int Extract(const Options& o) {
  std::string image, err;
  if (!folio::ReadWholeFile(o.input, &image, &err)) return Fail(err);
  folio::DocumentBlock block;
  std::string markup;
  folio::ExtractedOptions found;
  std::vector<std::string> warnings;
  if (!folio::ReadImageBlock(image, &block, &err)) {
    const std::string kEngine = "not a folio engine: ";
    if (err.compare(0, kEngine.size(), kEngine) == 0) err.erase(0, kEngine.size());
    return Fail(o.input + ": not a folio reader: " + err);
  }
  if (!folio::ExtractMarkup(block, &markup, &found, &warnings, &err)) {
    return Fail(o.input + ": " + err);
  }
  for (const std::string& w : warnings) {
    std::fprintf(stderr, "folio-pack: %s: warning: %s\n", o.input.c_str(), w.c_str());
  }
  const folio::BlockColours kDefault;
  if (found.colours.text != kDefault.text || found.colours.highlight != kDefault.highlight ||
      found.colours.status != kDefault.status) {
    std::fprintf(stderr, "folio-pack: %s: packed with --colours %02x,%02x,%02x\n", o.input.c_str(),
                 found.colours.text, found.colours.highlight, found.colours.status);
  }
  // Without a title line the block's own flags carry the permissions.
  if (!folio::IsTitleMarker(block[folio::block::kDocText]) && found.allow != folio::Allow::kFile) {
    std::fprintf(stderr, "folio-pack: %s: packed with --allow %s\n", o.input.c_str(),
                 found.allow == folio::Allow::kNone ? "none" : "print");
  }
  if (o.output.empty() || o.output == "-") {
    if (std::fwrite(markup.data(), 1, markup.size(), stdout) != markup.size() ||
        std::fflush(stdout) != 0) {
      return Fail(std::string("cannot write standard output: ") + std::strerror(errno));
    }
    return kExitOk;
  }
  std::string target;
  if (!folio::OutputTarget(o.output, "text.txt", &target, &err)) return Fail(err);
  if (folio::IsSameFile(o.output, SelfExe())) return RefuseSelf(o.output);
  if (folio::IsSameFile(o.output, o.input)) {
    return Fail("refusing to overwrite the reader " + o.input + " with its document");
  }
  if (!folio::WriteFileAtomically(target, markup, 0644, &err)) return Fail(err);
  return kExitOk;
}

}  // namespace

int main(int argc, char** argv) {
  std::set_new_handler(OutOfMemory);
  Options o;
  if (int code = ParseArgs(argc, argv, &o); code >= 0) return code;
  if (o.extract) return Extract(o);
  std::string name = o.input == "-" ? "<stdin>" : o.input;

  std::string source, err;
  if (!folio::ReadWholeFile(o.input, &source, &err, folio::kMaxSourceBytes)) return Fail(err);
  folio::MarkdownCounts markdown;
  folio::EncodeResult result = o.markdown ? folio::EncodeMarkdown(source, o.encode, &markdown)
                                          : folio::EncodeDocument(source, o.encode);
  size_t shown = 0;
  for (const folio::Diagnostic& d : result.diagnostics) {
    if (shown++ == kMaxShownDiagnostics) {
      std::fprintf(stderr, "folio-pack: %zu more diagnostics not shown\n",
                   result.diagnostics.size() - kMaxShownDiagnostics);
      break;
    }
    std::fprintf(stderr, "%s\n", folio::FormatDiagnostic(name, d).c_str());
  }
  if (!result.ok()) {
    int n = result.ErrorCount();
    return Fail(name + ": " + std::to_string(n) + (n == 1 ? " error" : " errors") +
                "; nothing written");
  }
  std::string summary = Summary(name, result.summary, o.markdown ? &markdown : nullptr);
  if (o.check) {
    std::printf("%s\n", summary.c_str());
    return kExitOk;
  }

  std::string engine = o.engine;
  if (engine.empty()) {
    engine = folio::FindEngine(SelfExe(), FOLIO_INSTALLED_ENGINE, std::getenv("PATH"));
    if (engine.empty()) {
      return Fail("no folio engine found beside folio-pack, at " +
                  std::string(FOLIO_INSTALLED_ENGINE) + " or on PATH; name one with --engine");
    }
  }
  std::string target;
  if (!folio::OutputTarget(o.output, "reader", &target, &err)) return Fail(err);
  if (folio::IsSameFile(o.output, SelfExe())) return RefuseSelf(o.output);
  if (folio::IsSameFile(o.output, engine)) {
    return Fail("-o " + o.output + " is the engine " + engine + ": refusing to overwrite it");
  }
  if (o.input != "-" && folio::IsSameFile(o.output, o.input)) {
    return Fail("refusing to overwrite the document " + o.input + " with its reader");
  }
  std::string image, reader;
  if (!folio::ReadWholeFile(engine, &image, &err)) return Fail(err);
  if (!folio::PackImage(image, folio::MakeBlock(result.text, o.colours, result.allow), &reader,
                        &err)) {
    return Fail(engine + ": " + err);
  }
  if (!folio::WriteFileAtomically(target, reader, 0755, &err)) return Fail(err);
  std::printf("%s; wrote %s\n", summary.c_str(), o.output.c_str());
  return kExitOk;
}
