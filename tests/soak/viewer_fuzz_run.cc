// The viewer fuzz input's set-up bits and key script bytes, turned into a scripted run.
#include "soak/viewer_fuzz_run.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "viewer/display.h"

namespace folio::testing {
namespace {

// Set-up bits of byte 0.
constexpr uint8_t kRowsMask = 0x03;  // 25, 24, 50, 43 rows
constexpr uint8_t kMono = 0x04;
constexpr uint8_t kRawBlock = 0x08;
constexpr uint8_t kPrinterNotReady = 0x10;
constexpr uint8_t kWritesFail = 0x20;  // file and printer writes fail after (param * 8) bytes
constexpr uint8_t kColourArg = 0x40;   // a colour parameter: param % 21 - 1 ("-1" .. "19")
constexpr uint8_t kCreateFails = 0x80;

constexpr int kStartRows[] = {25, 24, 50, 43};
constexpr int kMaxScript = 1024;

// Sizes a resize (script byte 0xFB n) picks from: ordinary ones, large ones and too small.
constexpr struct {
  int rows, cols;
} kSizes[] = {{25, 80}, {24, 80}, {50, 80}, {23, 80}, {30, 120}, {25, 79}, {255, 80}, {300, 90}};

// Script bytes: 0x01..0x7F a plain key (0x00 the NUL key), 0x80..0xF7 the extended keys with
// scan codes 59..178, 0xF8/0xF9/0xFA the extended codes 13, 27, 32, 0xFB n a resize,
// 0xFC a break, 0xFD a hangup, 0xFE n the extended key n, 0xFF n the plain key n.
void Script(folio::MemorySurface& s, const uint8_t* p, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    uint8_t b = p[i];
    uint8_t next = i + 1 < n ? p[i + 1] : 0;
    if (b == 0) {
      s.Press(folio::Ext(3));
    } else if (b < 0x80) {
      s.Press(folio::Plain(b));
    } else if (b <= 0xF7) {
      s.Press(folio::Ext(static_cast<uint8_t>(b - 0x80 + 59)));
    } else if (b == 0xF8) {
      s.Press(folio::Ext(13));
    } else if (b == 0xF9) {
      s.Press(folio::Ext(27));
    } else if (b == 0xFA) {
      s.Press(folio::Ext(32));
    } else if (b == 0xFB) {
      const auto& size = kSizes[next % (sizeof kSizes / sizeof kSizes[0])];
      s.Resize(size.rows, size.cols);
      ++i;
    } else if (b == 0xFC) {
      s.Push(InputEvent::kBreak);
    } else if (b == 0xFD) {
      s.Push(InputEvent::kHangup);
    } else if (b == 0xFE) {
      s.Press(folio::Ext(next));
      ++i;
    } else {
      s.Press(next == 0 ? folio::Ext(3) : folio::Plain(next));
      ++i;
    }
  }
}

[[noreturn]] void Broken(const std::string& what) {
  std::fprintf(stderr, "viewer invariant broken: %s\n", what.c_str());
  std::abort();
}

}  // namespace

void RunViewerFuzzInput(const uint8_t* data, size_t size, ViewerFuzzRun& r) {
  if (size < 4) return;

  const uint8_t setup = data[0], param = data[1];
  size_t scriptLength = static_cast<size_t>(data[2] | (data[3] << 8));
  data += 4;
  size -= 4;
  if (scriptLength > size) scriptLength = size;
  if (scriptLength > kMaxScript) scriptLength = kMaxScript;
  const uint8_t* script = data;
  const uint8_t* material = data + scriptLength;
  const size_t materialSize = size - scriptLength;

  if (setup & kRawBlock) {
    r.block = folio::MakeBlock("");
    std::memcpy(r.block.data(), material, std::min<size_t>(materialSize, folio::kBlockSize));
  } else {
    r.block =
        folio::MakeBlock(std::string_view(reinterpret_cast<const char*>(material), materialSize));
  }

  r.surface.rows = kStartRows[setup & kRowsMask];
  r.surface.colour = !(setup & kMono);
  Script(r.surface, script, scriptLength);
  r.channels.printerReady = !(setup & kPrinterNotReady);
  r.channels.failAfter = (setup & kWritesFail) ? param * 8 : -1;
  r.channels.createFails = (setup & kCreateFails) != 0;
  r.channels.closeFails = (setup & kCreateFails) && (param & 1);

  int argc = 0;
  if (setup & kColourArg) {
    argc = 1;
    std::snprintf(r.arg, sizeof r.arg, "%d", param % 21 - 1);
  }

  r.v.args = {argc, r.arg};
  folio::LoadDocument(r.block.data(), &r.v.doc);
  RunWatchedViewer(r.surface, r.con, r.v, r.channels, r.watch);
}

void RunWatchedViewer(WatchedSurface& surface, Console& con, ViewerState& v,
                      MemoryChannels& channels, ViewerWatch& watch) {
  watch.v = &v;
  watch.surface = &surface;
  watch.channels = &channels;
  surface.watch = &watch;
  surface.onWait = [&watch] {
    std::string err = watch.Check();
    if (!err.empty()) Broken(err);
  };
  folio::InitConsole(con, &surface);
  folio::InitScreenServices(con);
  v.con = &con;
  v.channels = &channels;
  try {
    folio::RunViewer(v);
  } catch (const folio::KeysExhausted&) {
  } catch (const folio::ProgramExit&) {
  }
}

}  // namespace folio::testing
