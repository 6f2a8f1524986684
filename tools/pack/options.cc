// folio-pack's command line: its usage, the options read with getopt_long, its own
// messages for what getopt_long refuses, and the checks of how the options go together.
#include <getopt.h>

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "command.h"
#include "markdown/markdown.h"

namespace folio::cli {
namespace {

// Turns the argument vector into a filled Options, or into an exit code when the run ends here.
// ParseArgs loops over getopt_long: a plain word is kept as a file, a refused word goes to
// RefusedOption for its message, and a known option goes to TakeOption, which stores it or acts on
// it. When the words run out, ParseArgs checks the number of files and how the options combine,
// since that cannot be judged until all are read. getopt_long's globals optind, optarg and optopt
// link the three functions, so their values must be used before the next call changes them.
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

// Long options without a short form; their values sit above every character.
enum LongOption : int {
  // Starting at 256 also keeps these clear of the 1 that getopt_long returns for a plain word.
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

// A null flag makes getopt_long return the last field, which TakeOption switches on. Two spellings
// of one option must stand next to each other, as colours and colors do, because RefusedOption
// compares an entry only with the one it listed last. The all-null entry ends the table for
// getopt_long and for that loop.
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
  // A long option is shown as typed but without its value, so "--markup=x" becomes "--markup". A
  // short one is rebuilt from optopt, because one word can hold several short options.
  std::string shown = isLong ? std::string(arg.substr(0, arg.find('=')))
                             : std::string("-") + static_cast<char>(optopt);
  if (code == ':') return UsageError("option " + shown + " needs a value");
  // optopt is 0 when a long name is unknown or ambiguous, and the option's value when the name was
  // recognised. Missing values have been dealt with above, so what is left here is a value given
  // to an option that takes none, as in --check=1.
  if (isLong && optopt != 0) return UsageError("option " + shown + " takes no value");
  // An unknown long option, or the start of more than one (--mark).
  std::string matches;
  int matchedVal = 0;
  for (const option* o = kLongOptions; o->name; ++o) {
    // "--c" lists --cp437, --classic, --check and --colours, but not --colors, which has the same
    // value as the entry before it. For a short option substr(2) is empty and every name matches;
    // the isLong test below keeps that list out of the message.
    if (!std::string_view(o->name).starts_with(shown.substr(2)) || o->val == matchedVal) continue;
    matches += std::string(matches.empty() ? "" : ", ") + "--" + o->name;
    matchedVal = o->val;
  }
  // A comma is there only when two or more names were listed, as "--markup, --markdown" for
  // "--mark".
  if (isLong && matches.find(',') != std::string::npos)
    return UsageError("option " + shown + " is ambiguous: " + matches);
  return UsageError("unknown option " + shown);
}

// Takes one option; returns -1 to go on, else the exit code.
int TakeOption(int c, Options* o) {
  std::string err;
  switch (c) {
    // Help and version end the run at once, so later words are not looked at: "-h --bogus" prints
    // the help, while "--bogus -h" is a usage error.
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
      if (!ParseTargets(optarg, &o->targets, &err)) return UsageError(err);
      break;
    case kTitle:
      o->encode.title = optarg;
      break;
    case kAllow:
      // A word that ParseAllow does not accept leaves this unset, which is the test for refusing
      // it. ParseArgs also reads unset as "--allow not given".
      o->encode.allow = ParseAllow(optarg);
      if (!o->encode.allow)
        return UsageError(std::string("--allow takes none, print or file, not '") + optarg + "'");
      break;
    case kColours:
      if (!ParseColours(optarg, &o->colours, &err)) return UsageError(err);
      break;
  }
  return -1;
}

}  // namespace

// Returns -1 when the run can go on with *o, else the exit code. Options are stored as they are
// met, so after an exit code *o may be partly filled.
int ParseArgs(int argc, char** argv, Options* o) {
  // '-': the files in their places among the options (and so whatever POSIXLY_CORRECT
  // says); ':': the messages are folio-pack's own.
  std::vector<std::string> files;
  // `at` keeps the index from before the call, because getopt_long may have moved optind past the
  // word by the time it refuses it. For "folio-pack a.txt --title" the refused word is argv[2],
  // but optind is already 3, where argv holds its closing null.
  for (int at = optind, c; (c = getopt_long(argc, argv, "-:ho:", kLongOptions, nullptr)) != -1;
       at = optind) {
    if (c == ':' || c == '?') return RefusedOption(c, argv[at]);  // the word it stopped in
    // The leading '-' in the option string makes getopt_long return 1 for a word that is no
    // option, with the word in optarg. A lone "-" counts as such a word, so standard input can be
    // named as INPUT.
    if (c == 1) {
      files.push_back(optarg);
    } else if (int code = TakeOption(c, o); code >= 0) {
      return code;
    }
  }
  // Words after "--" are files even when they start with a dash. Without "--" optind equals argc
  // here and nothing is added.
  files.insert(files.end(), argv + optind, argv + argc);  // the words after "--"
  const char* input = o->extract ? "READER" : "INPUT";
  if (files.empty()) return UsageError(std::string("no ") + input + " given");
  if (files.size() > 1)
    return UsageError(std::string("more than one ") + input + " given: " + files[1]);
  o->input = files[0];
  // The file name has not been looked at yet, so only an explicit --markdown can clash. "notes.md
  // --cp437" passes, because the name rule below gives way to --markup and --cp437.
  if (o->markdown && (o->encode.markup || o->encode.cp437)) {
    return UsageError(std::string("--markdown reads UTF-8 Markdown, not ") +
                      (o->encode.markup ? "--markup" : "--cp437"));
  }
  if (o->extract) {
    bool encoding = o->check || o->markdown || o->encode.markup || o->encode.cp437 ||
                    !o->encode.title.empty() || o->encode.allow || !o->encode.wrap ||
                    !o->targets.empty();
    if (encoding) return UsageError("--extract takes no options but -o");
    // Returns before the OUTPUT check, since an extracted document goes to standard output when
    // there is no -o.
    return -1;
  }
  if (!o->encode.markup && !o->encode.cp437 && IsMarkdownName(o->input)) o->markdown = true;
  // --check writes nothing, so it is the one way to pack without naming an OUTPUT.
  if (o->output.empty() && !o->check) return UsageError("no OUTPUT given (-o PATH)");
  // One target, or none given, may go with --engine; several would need a different engine for
  // each machine.
  if (o->targets.size() > 1 && !o->engine.empty())
    return UsageError("--engine names the engine of one target, and --target names several");
  if (o->targets.size() > 1 && o->output == "-")
    return UsageError("-o - writes one reader, and --target names several");
  return -1;
}

}  // namespace folio::cli
