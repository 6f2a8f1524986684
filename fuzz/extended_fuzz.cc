// Fuzz target: an extended document as a reader finds it after its engine, through the
// check the reader makes at start-up (AttachExtended) and, when the check accepts it,
// through the whole viewer on the in-memory surface with a few keys (Find of one of the
// document's own characters, Repeat, End, Home, a link, a pick, help), every frame through a
// frame writer over a terminal description, and the plain text a pipe gets. A document the
// check lets through that any of them cannot read shows as a sanitizer report or a broken
// viewer invariant.
//
// Input: byte 0 the set-up (bits 0..1 the keys, bit 2 the rest is the whole file, footer
// included; else it is the document, and the footer with the right checksum is added, so
// that the fuzzer reaches the checks past the checksum; bit 3 the document's own glyphs,
// else their fallbacks; bit 4 a monochrome screen), byte 1 which of the document's own
// characters Find looks for, then the file or the document.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "document/extended.h"
#include "output/plain_text.h"
#include "soak/viewer_fuzz_run.h"
#include "terminal/frame_writer.h"
#include "viewer/display.h"

namespace {

using folio::Key;
using folio::Plain;

constexpr uint8_t kKeysMask = 0x03;
constexpr uint8_t kWholeFile = 0x04;
constexpr uint8_t kOwnGlyphs = 0x08;
constexpr uint8_t kMono = 0x10;

void Put(std::string* out, uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out->push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// A stand-in engine, the document and the footer that finds it.
std::string FileWith(const uint8_t* doc, size_t size) {
  std::string file = "ENGINE";
  const uint64_t offset = file.size();
  file.append(reinterpret_cast<const char*>(doc), size);
  file.append(folio::extended::kMagic, sizeof folio::extended::kMagic);
  Put(&file, folio::extended::kVersion, 4);
  Put(&file, folio::DocumentChecksum(doc, size), 4);
  Put(&file, offset, 8);
  Put(&file, size, 8);
  return file;
}

// The key of the n-th of the document's own characters in its text (counted round), as
// the terminal delivers it; a plain letter when it has none.
Key OwnCharacter(const folio::Document& d, int n) {
  Key found = Plain('e');
  int seen = 0;
  for (int p = 1; p <= d.capacity && seen <= n; ++p) {
    const uint8_t c = d.Text(p);
    const folio::CodePage::Role role = d.page.role[c];
    if (role == folio::CodePage::kNarrow) {
      found = Plain(c);
    } else if (role == folio::CodePage::kLead) {
      found = Key{c, false, d.Text(++p)};
    } else {
      continue;
    }
    ++seen;
  }
  return found;
}

void Script(folio::MemorySurface& s, int keys, Key own) {
  using namespace folio::scan;
  auto find = [&] {
    s.Press(Plain('f'));
    s.Press(own);
    s.Press(own);
    s.Press(folio::Ext(kLeft));
    s.Press(own);
    s.Press(Plain(8));
    s.Press(Plain(13));
  };
  switch (keys) {
    case 0:
      find();
      s.Press(Plain('r'));
      s.Press(folio::Ext(kEnd));
      s.Press(Plain('1'));
      break;
    case 1:
      s.Press(folio::Ext(kEnd));
      find();
      s.Press(folio::Ext(kAlt1));
      s.Press(folio::Ext(kPgUp));
      break;
    case 2:
      s.Press(folio::Ext(kF1));
      s.Press(Plain(27));
      s.Press(Plain('2'));
      find();
      s.Press(folio::Ext(kHome));
      break;
    default:
      s.Resize(50);
      s.Press(folio::Ext(kPgDn));
      find();
      s.Press(Plain('r'));
      s.Press(folio::Ext(kUp));
      break;
  }
  s.Press(Plain(27));
}

// The in-memory surface whose frames also go through a frame writer (its bytes dropped).
struct WriterSurface : folio::testing::WatchedSurface {
  folio::FrameWriter* writer = nullptr;
  void Present(const folio::CellBuffer& cells, const folio::CursorState& cursor) override {
    WatchedSurface::Present(cells, cursor);
    if (writer != nullptr) writer->Frame(cells, cursor);
  }
  void Scrolled(int top, int bottom, int delta) override {
    WatchedSurface::Scrolled(top, bottom, delta);
    if (writer != nullptr) writer->Scrolled(top, bottom, delta);
  }
  void SetCodePage(const folio::CodePage* page) override {
    if (writer != nullptr) writer->SetCodePage(page);
  }
};

struct Run {
  WriterSurface surface;
  folio::Console con;
  folio::ViewerState v;
  folio::MemoryChannels channels;
  folio::testing::ViewerWatch watch;
  folio::FrameWriter writer;
};

[[noreturn]] void Broken(const std::string& what) {
  std::fprintf(stderr, "viewer invariant broken: %s\n", what.c_str());
  std::abort();
}

void RunViewer(Run& r, uint8_t setup, uint8_t which) {
  static folio::TermCaps caps;
  static const bool haveCaps = folio::LoadTermCaps("xterm-256color", &caps);
  if (haveCaps) {
    folio::RenderSettings settings;
    settings.unicode = true;
    settings.documentGlyphs = (setup & kOwnGlyphs) != 0;
    r.writer.Configure(
        caps, settings, [](void*, const char*, size_t) {}, nullptr);
    r.writer.SetSize(25, 80);
    r.writer.Enter();
    r.surface.writer = &r.writer;
  }
  r.surface.colour = !(setup & kMono);
  Script(r.surface, setup & kKeysMask, OwnCharacter(r.v.doc, which));
  folio::testing::RunWatchedViewer(r.surface, r.con, r.v, r.channels, r.watch);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const uint8_t setup = data[0], which = data[1];
  const std::string file = (setup & kWholeFile)
                               ? std::string(reinterpret_cast<const char*>(data + 2), size - 2)
                               : FileWith(data + 2, size - 2);
  // The file as the reader maps it: exactly its size, so a read past its end is caught.
  auto image = std::make_unique<uint8_t[]>(file.size());
  std::copy(file.begin(), file.end(), image.get());

  auto r = std::make_unique<Run>();
  folio::DocumentBlock block = folio::MakeBlock("");
  block[folio::block::kFormat] = folio::kExtendedFormat;
  folio::LoadDocument(block.data(), &r->v.doc);
  std::string err;
  if (!folio::AttachExtended(image.get(), file.size(), &r->v.doc, &err)) {
    if (err.empty()) Broken("a document refused without a reason");
    return 0;
  }
  RunViewer(*r, setup, which);
  static const int devNull = open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (devNull >= 0) folio::WritePlainText(r->v.doc, devNull);
  return 0;
}
