// The parts of the folio-pack command (folio_pack.cc): its options, the making of readers
// for each target, --extract, and the messages and exit codes they share.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "encode/encoder.h"
#include "targets.h"

namespace folio::cli {

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;
/// How many of a document's diagnostics are shown before the rest are only counted.
constexpr size_t kMaxShownDiagnostics = 100;

/// The command line, parsed.
struct Options {
  std::string input;
  std::string output;
  std::string engine;
  std::vector<const Target*> targets;  ///< empty: this machine's, or the engine's
  EncodeOptions encode;
  BlockColours colours;
  bool check = false;
  bool markdown = false;
  bool extract = false;
};

/// "folio-pack: MESSAGE" on standard error; returns kExitFailed.
int Fail(const std::string& message);
/// The message of a usage error, with the hint at --help; returns kExitUsage.
int UsageError(const std::string& message);
/// The message that `-o output` names folio-pack itself; returns kExitFailed.
int RefuseSelf(const std::string& output);
/// The path of folio-pack's own executable, or "" when it cannot be told.
std::string SelfExe();

/// Parses the command line (options.cc); returns -1 to go on, else the exit code.
int ParseArgs(int argc, char** argv, Options* o);
/// --extract: the document of a reader, as markup, to standard output or -o FILE.
int Extract(const Options& o);
/// Makes a reader of the encoded document for each target, all checked before the first
/// is written, and reports `summary` with what was written.
int MakeReaders(const Options& o, const EncodeResult& result, const std::string& summary);

}  // namespace folio::cli
