// folio-pack: makes a reader executable for any text document by copying the folio engine
// with its document block replaced. No compiler is needed. The options are read in
// options.cc, the readers made in make_readers.cc, --extract is extract_command.cc.
#include <unistd.h>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <csignal>
#include <cstdio>
#include <new>
#include <string>
#include <utility>

#include "command.h"
#include "encode/encoder.h"
#include "gzip.h"
#include "markdown/markdown.h"
#include "pack.h"

namespace {

using folio::cli::Fail;
using folio::cli::kExitFailed;
using folio::cli::kExitOk;
using folio::cli::kMaxShownDiagnostics;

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

// The first diagnostics, and the errors after them (as many again): an error is why
// nothing is written, and warnings before it must not hide it.
void ShowDiagnostics(const std::string& name, const folio::EncodeResult& result) {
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
}

}  // namespace

int main(int argc, char** argv) {
  std::set_new_handler(OutOfMemory);
  // A write past the limit of a file's size (ulimit -f) fails as any write error does,
  // instead of ending folio-pack.
  signal(SIGXFSZ, SIG_IGN);
#if defined(__GLIBC__)
  // Each pass frees a buffer of about the document's size, which would raise the C
  // library's threshold for buffers of their own mapping to that size; the next pass's
  // buffers would then come from a heap that keeps its memory. A fixed threshold gives
  // each one back as it is freed.
  mallopt(M_MMAP_THRESHOLD, 128 * 1024);
#endif
  folio::cli::Options o;
  if (int code = folio::cli::ParseArgs(argc, argv, &o); code >= 0) return code;
  if (o.extract) return folio::cli::Extract(o);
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
  ShowDiagnostics(name, result);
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

  return folio::cli::MakeReaders(o, result, summary);
}
