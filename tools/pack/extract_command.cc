// folio-pack --extract: the document of a reader as the markup that packs it again, and
// the options it was packed with.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "command.h"
#include "document/codes.h"
#include "document/extended.h"
#include "encode/extract.h"
#include "pack.h"

namespace folio::cli {
namespace {

// The text of a damaged block can come out as markup that does not pack again (too many
// lines, a title too wide): the encoder says where, lines not wrapped, as they must come
// back unchanged. The text is written all the same, for its owner to mend.
// A classic block's text is checked against the classic limits it came from.
void WarnIfNotRepackable(const Options& o, const std::string& markup, bool classic) {
  EncodeResult again = EncodeDocument(markup, {.markup = true, .wrap = false, .classic = classic});
  if (again.ok()) return;
  std::fprintf(stderr,
               "folio-pack: %s: warning: its document (a damaged block?) does not pack again "
               "as written:\n",
               o.input.c_str());
  std::string written = o.output.empty() || o.output == "-" ? "<stdout>" : o.output;
  size_t shown = 0;
  for (const Diagnostic& d : again.diagnostics) {
    if (d.severity != Diagnostic::Severity::kError) continue;
    if (shown++ == kMaxShownDiagnostics) {
      std::fprintf(stderr, "folio-pack: %d more errors not shown\n",
                   again.ErrorCount() - static_cast<int>(kMaxShownDiagnostics));
      break;
    }
    std::fprintf(stderr, "%s\n", FormatDiagnostic(written, d).c_str());
  }
}

// The document of the reader `image` as markup, with the options it was packed with and
// the first byte of its text (a title marker or not); false with the message given. What
// the markup loses, or where it does not pack again, is told as warnings.
bool ExtractDocument(const Options& o, const std::string& image, std::string* markup,
                     ExtractedOptions* found, uint8_t* first) {
  std::string err;
  DocumentBlock block;
  std::vector<std::string> warnings;
  if (!ReadImageBlock(image, &block, &err)) {
    const std::string kEngine = "not a folio engine: ";
    if (err.compare(0, kEngine.size(), kEngine) == 0) err.erase(0, kEngine.size());
    return Fail(o.input + ": not a folio reader: " + err), false;
  }
  if (!ExtractMarkup(block, markup, found, &warnings, &err)) {
    return Fail(o.input + ": " + err), false;
  }
  *first = block[folio::block::kDocText];
  const bool extended = block[folio::block::kFormat] == kExtendedFormat;
  if (extended) {
    // The block gave the options; the document is the one after the engine.
    auto doc = std::make_unique<Document>();
    LoadDocument(block.data(), doc.get());
    if (!AttachExtended(reinterpret_cast<const uint8_t*>(image.data()), image.size(), doc.get(),
                        &err)) {
      return Fail(o.input + ": the document of this reader is damaged: " + err), false;
    }
    markup->clear();
    ExtractExtendedMarkup(*doc, markup, &warnings);
    *first = doc->extendedText[0];
  }
  for (const std::string& w : warnings) {
    std::fprintf(stderr, "folio-pack: %s: warning: %s\n", o.input.c_str(), w.c_str());
  }
  WarnIfNotRepackable(o, *markup, !extended);
  return true;
}

// The options the reader was packed with where they are not the defaults, as the options
// that give them back.
void TellPackedOptions(const Options& o, const ExtractedOptions& found, uint8_t first) {
  const BlockColours kDefault;
  if (found.colours.text != kDefault.text || found.colours.highlight != kDefault.highlight ||
      found.colours.status != kDefault.status) {
    std::fprintf(stderr, "folio-pack: %s: packed with --colours %02x,%02x,%02x\n", o.input.c_str(),
                 found.colours.text, found.colours.highlight, found.colours.status);
  }
  // Without a title line the block's own flags carry the permissions.
  if (!IsTitleMarker(first) && found.allow != Allow::kFile) {
    std::fprintf(stderr, "folio-pack: %s: packed with --allow %s\n", o.input.c_str(),
                 found.allow == Allow::kNone ? "none" : "print");
  }
}

// The markup to standard output, or to -o FILE (never folio-pack or the reader itself).
int WriteExtracted(const Options& o, const std::string& markup) {
  if (o.output.empty() || o.output == "-") {
    if (std::fwrite(markup.data(), 1, markup.size(), stdout) != markup.size() ||
        std::fflush(stdout) != 0) {
      return Fail(std::string("cannot write standard output: ") + std::strerror(errno));
    }
    return kExitOk;
  }
  std::string target, err;
  if (!OutputTarget(o.output, "text.txt", &target, &err)) return Fail(err);
  if (IsSameFile(o.output, SelfExe())) return RefuseSelf(o.output);
  if (IsSameFile(o.output, o.input)) {
    return Fail("refusing to overwrite the reader " + o.input + " with its document");
  }
  if (!WriteFileAtomically(target, markup, 0644, &err)) return Fail(err);
  return kExitOk;
}

}  // namespace

int Extract(const Options& o) {
  std::string image, err, markup;
  if (!ReadWholeFile(o.input, &image, &err)) return Fail(err);
  ExtractedOptions found;
  uint8_t first = 0;
  if (!ExtractDocument(o, image, &markup, &found, &first)) return kExitFailed;
  TellPackedOptions(o, found, first);
  return WriteExtracted(o, markup);
}

}  // namespace folio::cli
