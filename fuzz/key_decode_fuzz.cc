// Fuzz target: terminal input bytes to the PC key model, through the terminal surface's
// decoder (ScanInput) over the key sequences it knows for an xterm-style terminal, read in
// pieces into a buffer of the surface's size as its reader does.
//
// Input: byte 0 the set-up (bits 0..4 the suspend character, 0 for none; bit 7 a UTF-8
// locale, else the C locale), byte 1 the seed of the sizes the bytes arrive in, then the
// bytes the terminal sends.
//
// Checked: every key press uses at least one byte and no more than there are; once nothing
// more can arrive, the decoder never asks to wait for more; the keys do not depend on how
// the bytes were split into reads; every key is one the PC keyboard has (extended codes
// 1..165) and the key loop can dispatch it.
#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "terminal/key_decode.h"
#include "viewer/key_loop.h"

namespace {

using folio::Decoded;

constexpr size_t kBufferSize = 512;              // the terminal surface's input buffer
constexpr size_t kMaxStream = kBufferSize - 12;  // so a full buffer never forces a decision
constexpr uint8_t kHighestScan = 165;

// The sequences of an xterm description: those of its keys that are not xterm's modified
// forms, which the decoder reads in every terminal.
const folio::KeySequences& XtermKeys() {
  static const folio::KeySequences* keys = [] {
    auto* k = new folio::KeySequences;
    const struct {
      const char* seq;
      folio::Key key;
    } kCaps[] = {
        {"\x1b[Z", folio::Ext(folio::scan::kShiftTab)},
        {"\x1bOM", folio::Plain(13)},
        {"\x1bOE", folio::Ext(folio::scan::kCentre)},
        {"\x1b[E", folio::Ext(folio::scan::kCentre)},
    };
    for (const auto& c : kCaps) k->Add(c.seq, c.key);
    return k;
  }();
  return *keys;
}

[[noreturn]] void Broken(const std::string& what) {
  std::fprintf(stderr, "key decoding broken: %s\n", what.c_str());
  std::abort();
}

// Decodes `stream` as the surface reads it: bytes arrive in pieces of the sizes `next`
// gives (0: everything at once); when the decoder wants more, the next piece comes, and
// when there is none it decides with what it has.
std::vector<Decoded> Decode(const uint8_t* stream, size_t n, const folio::DecodeOptions& options,
                            uint32_t seed) {
  std::vector<Decoded> keys;
  uint8_t buffer[kBufferSize];
  size_t length = 0, arrived = 0;
  auto arrive = [&] {
    size_t piece = seed == 0 ? n : 1 + (seed >> 16) % 7;
    seed = seed * 1103515245u + 12345u;
    piece = std::min({piece, n - arrived, kBufferSize - length});
    std::memcpy(buffer + length, stream + arrived, piece);
    length += piece;
    arrived += piece;
    return piece > 0;
  };
  while (arrived < n || length > 0) {
    if (length == 0) arrive();
    Decoded d;
    size_t used = 0;
    bool final = false;
    for (;;) {
      used = folio::ScanInput(buffer, length, final || length == kBufferSize, XtermKeys(), options,
                              &d);
      if (used > 0) break;
      if (final) Broken("the decoder waits for more when nothing more can come");
      if (!arrive()) final = true;
    }
    if (used > length)
      Broken("a key press used " + std::to_string(used) + " of " + std::to_string(length) +
             " bytes");
    std::memmove(buffer, buffer + used, length - used);
    length -= used;
    keys.push_back(d);
  }
  return keys;
}

bool Same(const Decoded& a, const Decoded& b) {
  return a.kind == b.kind && (a.kind != Decoded::kKey || a.key == b.key);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  static bool utf8Locale = false;
  bool wantUtf8 = (data[0] & 0x80) != 0;
  if (wantUtf8 != utf8Locale) {
    std::setlocale(LC_CTYPE, wantUtf8 ? "C.UTF-8" : "C");
    utf8Locale = wantUtf8;
  }
  const int suspend = data[0] & 0x1F;
  folio::DecodeOptions options{suspend == 0 ? -1 : suspend};
  const uint32_t seed = 1u + data[1];
  const uint8_t* stream = data + 2;
  const size_t n = std::min(size - 2, kMaxStream);

  std::vector<Decoded> whole = Decode(stream, n, options, 0);
  std::vector<Decoded> pieces = Decode(stream, n, options, seed);
  if (whole.size() != pieces.size())
    Broken(std::to_string(whole.size()) + " keys read at once, " + std::to_string(pieces.size()) +
           " read in pieces");
  for (size_t i = 0; i < whole.size(); ++i) {
    if (!Same(whole[i], pieces[i])) Broken("key " + std::to_string(i) + " depends on the reads");
    const Decoded& d = whole[i];
    if (d.kind > Decoded::kSuspend) Broken("unknown kind");
    if (d.kind != Decoded::kKey) continue;
    if (d.key.extended && (d.key.code == 0 || d.key.code > kHighestScan))
      Broken("extended code " + std::to_string(d.key.code));
    (void)folio::KeyAction(folio::UpperCase(d.key.code), d.key.extended);
  }
  return 0;
}
