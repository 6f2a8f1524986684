// folio-pack: makes a reader executable for any text document by copying the folio engine
// with its document block replaced. No compiler is needed.
#include <getopt.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "document/codes.h"
#include "document/extended.h"
#include "document/write_all.h"
#include "encode/encoder.h"
#include "encode/extract.h"
#include "gzip.h"
#include "markdown/markdown.h"
#include "pack.h"
#include "targets.h"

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
    "  -o, --output PATH   the reader executable to write (mode 0755); '-' writes it\n"
    "                      to standard output when that is no terminal\n"
    "  --target LIST       the machines to make readers for: linux-x86-64,\n"
    "                      linux-arm64, windows-x86-64, names joined by commas, or\n"
    "                      all (default: this machine's, or the --engine's); with\n"
    "                      several, each reader is OUTPUT with a suffix: none for\n"
    "                      linux-x86-64, -arm64, .exe\n"
    "  --engine PATH       the folio to copy (default: the folio next to folio-pack,\n"
    "                      then the installed one, then folio on PATH; for another\n"
    "                      machine, the engine installed with folio-pack)\n"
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
    "  --classic           a classic document only: typography outside code page 437\n"
    "                      transliterated, other such characters and more than 29,999\n"
    "                      characters or 6998 lines refused (default: such a document\n"
    "                      becomes an extended one)\n"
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
  std::vector<const folio::Target*> targets;  ///< empty: this machine's, or the engine's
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

// Long options without a short form; their values sit above every character.
enum LongOption : int {
  kCp437 = 256,
  kMarkup,
  kMarkdown,
  kNoWrap,
  kCheck,
  kExtract,
  kEngine,
  kTarget,
  kTitle,
  kAllow,
  kColours,
  kVersion,
  kClassic,
};

constexpr option kLongOptions[] = {
    {"output", required_argument, nullptr, 'o'},
    {"engine", required_argument, nullptr, kEngine},
    {"target", required_argument, nullptr, kTarget},
    {"cp437", no_argument, nullptr, kCp437},
    {"markup", no_argument, nullptr, kMarkup},
    {"markdown", no_argument, nullptr, kMarkdown},
    {"no-wrap", no_argument, nullptr, kNoWrap},
    {"classic", no_argument, nullptr, kClassic},
    {"check", no_argument, nullptr, kCheck},
    {"extract", no_argument, nullptr, kExtract},
    {"title", required_argument, nullptr, kTitle},
    {"allow", required_argument, nullptr, kAllow},
    {"colours", required_argument, nullptr, kColours},
    {"colors", required_argument, nullptr, kColours},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, kVersion},
    {nullptr, 0, nullptr, 0},
};

// The message for what getopt_long refused: `code` is ':' for a missing value, else '?';
// `arg` is the word it stopped in.
int RefusedOption(int code, std::string_view arg) {
  bool isLong = arg.starts_with("--");
  std::string shown = isLong ? std::string(arg.substr(0, arg.find('=')))
                             : std::string("-") + static_cast<char>(optopt);
  if (code == ':') return UsageError("option " + shown + " needs a value");
  if (isLong && optopt != 0) return UsageError("option " + shown + " takes no value");
  // An unknown long option, or the start of more than one (--mark).
  std::string matches;
  int matchedVal = 0;
  for (const option* o = kLongOptions; o->name; ++o) {
    if (!std::string_view(o->name).starts_with(shown.substr(2)) || o->val == matchedVal) continue;
    matches += std::string(matches.empty() ? "" : ", ") + "--" + o->name;
    matchedVal = o->val;
  }
  if (isLong && matches.find(',') != std::string::npos)
    return UsageError("option " + shown + " is ambiguous: " + matches);
  return UsageError("unknown option " + shown);
}

// Takes one option; returns -1 to go on, else the exit code.
int TakeOption(int c, Options* o) {
  std::string err;
  switch (c) {
    case 'h':
      std::fputs(kUsage, stdout);
      return kExitOk;
    case kVersion:
      std::printf("folio-pack %s\n", FOLIO_VERSION);
      return kExitOk;
    case kCp437:
      o->encode.cp437 = true;
      break;
    case kMarkup:
      o->encode.markup = true;
      break;
    case kMarkdown:
      o->markdown = true;
      break;
    case kNoWrap:
      o->encode.wrap = false;
      break;
    case kClassic:
      o->encode.classic = true;
      break;
    case kCheck:
      o->check = true;
      break;
    case kExtract:
      o->extract = true;
      break;
    case 'o':
      o->output = optarg;
      break;
    case kEngine:
      o->engine = optarg;
      break;
    case kTarget:
      if (!folio::ParseTargets(optarg, &o->targets, &err)) return UsageError(err);
      break;
    case kTitle:
      o->encode.title = optarg;
      break;
    case kAllow:
      o->encode.allow = folio::ParseAllow(optarg);
      if (!o->encode.allow)
        return UsageError(std::string("--allow takes none, print or file, not '") + optarg + "'");
      break;
    case kColours:
      if (!folio::ParseColours(optarg, &o->colours, &err)) return UsageError(err);
      break;
  }
  return -1;
}

// Parses the command line; returns -1 to go on, else the exit code.
int ParseArgs(int argc, char** argv, Options* o) {
  // '-': the files in their places among the options (and so whatever POSIXLY_CORRECT
  // says); ':': the messages are folio-pack's own.
  std::vector<std::string> files;
  for (int at = optind, c; (c = getopt_long(argc, argv, "-:ho:", kLongOptions, nullptr)) != -1;
       at = optind) {
    if (c == ':' || c == '?') return RefusedOption(c, argv[at]);  // the word it stopped in
    if (c == 1) {
      files.push_back(optarg);
    } else if (int code = TakeOption(c, o); code >= 0) {
      return code;
    }
  }
  files.insert(files.end(), argv + optind, argv + argc);  // the words after "--"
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
                    !o->encode.title.empty() || o->encode.allow || !o->encode.wrap ||
                    !o->targets.empty();
    if (encoding) return UsageError("--extract takes no options but -o");
    return -1;
  }
  if (!o->encode.markup && !o->encode.cp437 && folio::IsMarkdownName(o->input)) o->markdown = true;
  if (o->output.empty() && !o->check) return UsageError("no OUTPUT given (-o PATH)");
  if (o->targets.size() > 1 && !o->engine.empty())
    return UsageError("--engine names the engine of one target, and --target names several");
  if (o->targets.size() > 1 && o->output == "-")
    return UsageError("-o - writes one reader, and --target names several");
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
  std::string summary = name + (s.extended ? ": extended (" + s.why + "): " : ": classic: ");
  if (markdown) summary += Count(markdown->sections, "section") + ", ";
  summary += Count(s.characters, "character") + ", " + Count(s.lines, "line") + ", " +
             Count(s.picks, "pick") + ", " + Count(s.links, "link");
  if (markdown) {
    summary += ", " + Count(markdown->outsideLinks, "outside link") + ", " +
               Count(markdown->html, "dropped HTML tag");
  }
  return summary + Changes(s.changes);
}

std::string SelfExe() {
  char buf[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  return n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string();
}

// A default attribute whose text and background are one colour (with bright backgrounds,
// as a colour screen shows them) shows nothing: say so, though it packs.
void WarnUnreadableColours(const folio::BlockColours& c) {
  const std::pair<const char*, uint8_t> kRoles[] = {
      {"text", c.text}, {"highlight", c.highlight}, {"status", c.status}};
  for (const auto& [role, a] : kRoles) {
    if ((a & 0x0F) != a >> 4) continue;
    std::fprintf(stderr,
                 "folio-pack: warning: --colours: %s %02x is drawn in its own background "
                 "colour\n",
                 role, a);
  }
}

int RefuseSelf(const std::string& output) {
  return Fail("-o " + output + " is folio-pack itself: refusing to overwrite it");
}

// The file the reader `output` is written to, or false with the message given: never
// folio-pack itself, the engine or the document.
bool CheckReaderTarget(const Options& o, const std::string& output, const std::string& engine,
                       std::string* target) {
  std::string err;
  if (!folio::OutputTarget(output, "reader", target, &err)) return Fail(err), false;
  if (folio::IsSameFile(output, SelfExe())) return RefuseSelf(output), false;
  if (folio::IsSameFile(output, engine)) {
    Fail("-o " + output + " is the engine " + engine + ": refusing to overwrite it");
    return false;
  }
  if (o.input != "-" && folio::IsSameFile(output, o.input)) {
    Fail("refusing to overwrite the document " + o.input + " with its reader");
    return false;
  }
  return true;
}

// The text of a damaged block can come out as markup that does not pack again (too many
// lines, a title too wide): the encoder says where, lines not wrapped, as they must come
// back unchanged. The text is written all the same, for its owner to mend.
// A classic block's text is checked against the classic limits it came from.
void WarnIfNotRepackable(const Options& o, const std::string& markup, bool classic) {
  folio::EncodeResult again =
      folio::EncodeDocument(markup, {.markup = true, .wrap = false, .classic = classic});
  if (again.ok()) return;
  std::fprintf(stderr,
               "folio-pack: %s: warning: its document (a damaged block?) does not pack again "
               "as written:\n",
               o.input.c_str());
  std::string written = o.output.empty() || o.output == "-" ? "<stdout>" : o.output;
  size_t shown = 0;
  for (const folio::Diagnostic& d : again.diagnostics) {
    if (d.severity != folio::Diagnostic::Severity::kError) continue;
    if (shown++ == kMaxShownDiagnostics) {
      std::fprintf(stderr, "folio-pack: %d more errors not shown\n",
                   again.ErrorCount() - static_cast<int>(kMaxShownDiagnostics));
      break;
    }
    std::fprintf(stderr, "%s\n", folio::FormatDiagnostic(written, d).c_str());
  }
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
  uint8_t first = block[folio::block::kDocText];
  if (block[folio::block::kFormat] == folio::kExtendedFormat) {
    // The block gave the options; the document is the one after the engine.
    auto doc = std::make_unique<folio::Document>();
    folio::LoadDocument(block.data(), doc.get());
    if (!folio::AttachExtended(reinterpret_cast<const uint8_t*>(image.data()), image.size(),
                               doc.get(), &err)) {
      return Fail(o.input + ": the document of this reader is damaged: " + err);
    }
    markup.clear();
    folio::ExtractExtendedMarkup(*doc, &markup, &warnings);
    first = doc->extendedText[0];
  }
  for (const std::string& w : warnings) {
    std::fprintf(stderr, "folio-pack: %s: warning: %s\n", o.input.c_str(), w.c_str());
  }
  WarnIfNotRepackable(o, markup, block[folio::block::kFormat] != folio::kExtendedFormat);
  const folio::BlockColours kDefault;
  if (found.colours.text != kDefault.text || found.colours.highlight != kDefault.highlight ||
      found.colours.status != kDefault.status) {
    std::fprintf(stderr, "folio-pack: %s: packed with --colours %02x,%02x,%02x\n", o.input.c_str(),
                 found.colours.text, found.colours.highlight, found.colours.status);
  }
  // Without a title line the block's own flags carry the permissions.
  if (!folio::IsTitleMarker(first) && found.allow != folio::Allow::kFile) {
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

// One reader to make: for which machine, from which engine, into which file.
struct Reader {
  const folio::Target* target = nullptr;  ///< null: whatever --engine is for
  std::string engine;
  std::string output;  ///< as -o names it, with the target's suffix when there are several
  std::string file;    ///< where it is written (links followed); empty for standard output
  std::string image;
};

// The engine for `target` (null: the one --engine names), or false with the message given.
bool FindReaderEngine(const Options& o, const folio::Target* target, std::string* engine) {
  if (!o.engine.empty()) {
    *engine = o.engine;
    return true;
  }
  if (target == nullptr || target == folio::NativeTarget()) {
    *engine = folio::FindEngine(SelfExe(), FOLIO_INSTALLED_ENGINE, std::getenv("PATH"));
    if (!engine->empty()) return true;
    Fail("no folio engine found beside folio-pack, at " + std::string(FOLIO_INSTALLED_ENGINE) +
         " or on PATH; name one with --engine");
    return false;
  }
  std::vector<std::string> looked;
  *engine = folio::FindTargetEngine(
      SelfExe(), std::string(target->name) + "/" + std::string(target->engine), &looked);
  if (!engine->empty()) return true;
  std::string places;
  for (const std::string& place : looked) places += (places.empty() ? "" : " or ") + place;
  Fail("no engine for " + std::string(target->name) + " (looked for " + places +
       "); name one with --engine");
  return false;
}

// The reader's image: its engine, checked to be one for its target, with the document in it.
bool PackReader(const folio::EncodeResult& result, const folio::BlockColours& colours,
                Reader* r) {
  std::string image, err;
  if (!folio::ReadWholeFile(r->engine, &image, &err)) return Fail(err), false;
  if (r->target != nullptr) {
    const folio::Target* kind = folio::ImageTarget(image, &err);
    if (kind != r->target) {
      std::string is = kind ? " is an engine for " + std::string(kind->name) + ", not for "
                            : ": " + err + ", so no engine for ";
      Fail(r->engine + is + std::string(r->target->name) + "; nothing written");
      return false;
    }
  }
  if (!folio::PackDocument(image, result, colours, &r->image, &err))
    return Fail(r->engine + ": " + err), false;
  return true;
}

// Makes a reader of the document for each target (the --engine's, or this machine's, when
// none is named), all checked before the first is written.
int MakeReaders(const Options& o, const folio::EncodeResult& result, const std::string& summary) {
  std::vector<const folio::Target*> targets = o.targets;
  if (targets.empty()) targets.push_back(o.engine.empty() ? folio::NativeTarget() : nullptr);
  bool toStdout = o.output == "-";
  std::vector<Reader> readers(targets.size());
  for (size_t i = 0; i < targets.size(); ++i) {
    Reader& r = readers[i];
    r.target = targets[i];
    r.output = o.output + std::string(targets.size() > 1 ? targets[i]->suffix : "");
    if (!FindReaderEngine(o, r.target, &r.engine)) return kExitFailed;
    if (!toStdout && !CheckReaderTarget(o, r.output, r.engine, &r.file)) return kExitFailed;
    if (!PackReader(result, o.colours, &r)) return kExitFailed;
  }
  if (toStdout) {
    const std::string& image = readers[0].image;
    if (!folio::WriteAll(1, image.data(), image.size()))
      return Fail(std::string("cannot write standard output: ") + std::strerror(errno));
    std::fprintf(stderr, "%s; wrote standard output\n", summary.c_str());
    return kExitOk;
  }
  std::string wrote;
  for (const Reader& r : readers) {
    std::string err;
    if (!folio::WriteFileAtomically(r.file, r.image, 0755, &err))
      return Fail(err + (wrote.empty() ? "" : " (written: " + wrote + ")"));
    wrote += (wrote.empty() ? "" : ", ") + r.output;
  }
  std::printf("%s; wrote %s\n", summary.c_str(), wrote.c_str());
  return kExitOk;
}

}  // namespace

int main(int argc, char** argv) {
  std::set_new_handler(OutOfMemory);
  // A write past the limit of a file's size (ulimit -f) fails as any write error does,
  // instead of ending folio-pack.
  signal(SIGXFSZ, SIG_IGN);
  Options o;
  if (int code = ParseArgs(argc, argv, &o); code >= 0) return code;
  if (o.extract) return Extract(o);
  bool toStdout = o.output == "-";
  if (toStdout && !o.check && isatty(1)) {
    return Fail(
        "-o - writes the reader to standard output, which is a terminal; "
        "redirect it to a file or a pipe; nothing written");
  }
  WarnUnreadableColours(o.colours);
  std::string name = o.input == "-" ? "<stdin>" : o.input;

  std::string source, err;
  if (!folio::ReadWholeFile(o.input, &source, &err, folio::kMaxSourceBytes)) return Fail(err);
  if (folio::IsGzip(source) && !folio::Gunzip(name, &source, &err, folio::kMaxSourceBytes))
    return Fail(err);
  folio::MarkdownCounts markdown;
  folio::EncodeResult result = o.markdown ? folio::EncodeMarkdown(source, o.encode, &markdown)
                                          : folio::EncodeDocument(source, o.encode);
  // The first diagnostics, and the errors after them (as many again): an error is why
  // nothing is written, and warnings before it must not hide it.
  size_t shown = 0, hidden = 0;
  for (const folio::Diagnostic& d : result.diagnostics) {
    bool error = d.severity == folio::Diagnostic::Severity::kError;
    if (shown >= kMaxShownDiagnostics && (!error || shown >= 2 * kMaxShownDiagnostics)) {
      ++hidden;
      continue;
    }
    ++shown;
    std::fprintf(stderr, "%s\n", folio::FormatDiagnostic(name, d).c_str());
  }
  if (hidden > 0) {
    std::fprintf(stderr, "folio-pack: %zu more diagnostics not shown (%zu in all)\n", hidden,
                 result.diagnostics.size());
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

  return MakeReaders(o, result, summary);
}
