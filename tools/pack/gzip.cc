// gzip input inflated with zlib, bounded by the size the caller reads at most.
#include "gzip.h"

#include <zlib.h>

namespace folio {

bool IsGzip(std::string_view data) {
  return data.size() >= 2 && data[0] == '\x1f' && data[1] == '\x8b';
}

bool Gunzip(const std::string& name, std::string* data, std::string* err, size_t limit) {
  z_stream z{};
  if (inflateInit2(&z, 16 + MAX_WBITS) != Z_OK) {  // 16: the gzip wrapper
    *err = name + ": cannot inflate: " + (z.msg ? z.msg : "out of memory");
    return false;
  }
  // Gathered apart from `*data`, whose buffer zlib is still reading; on failure the caller's data
  // stays as it was.
  std::string out;
  z.next_in = reinterpret_cast<Bytef*>(data->data());
  z.avail_in = static_cast<uInt>(data->size());
  char buf[1 << 16];
  int rc = Z_OK;
  // The end of a member with input left means another follows; the reset keeps the input position,
  // so its output is appended.
  while (rc != Z_STREAM_END || z.avail_in > 0) {
    if (rc == Z_STREAM_END && inflateReset(&z) != Z_OK) break;  // the next member
    z.next_out = reinterpret_cast<Bytef*>(buf);
    z.avail_out = sizeof buf;
    rc = inflate(&z, Z_NO_FLUSH);
    size_t n = sizeof buf - z.avail_out;
    // `out` never exceeds `limit`, so the subtraction cannot wrap. With a limit of 100000, a first
    // chunk of 65536 leaves 34464: a second of 40000 fails before it is appended.
    if (n > limit - out.size()) {
      inflateEnd(&z);
      *err = name + ": too large when inflated: more than " + std::to_string(limit >> 20) + " MiB";
      return false;
    }
    out.append(buf, n);
    // No progress and no input left; empty data ends here too.
    if (rc == Z_BUF_ERROR && z.avail_in == 0) break;  // cut short
    if (rc != Z_OK && rc != Z_STREAM_END) break;
  }
  bool ok = rc == Z_STREAM_END && z.avail_in == 0;
  std::string why = z.msg ? z.msg : "the data is cut short";
  inflateEnd(&z);
  if (!ok) {
    *err = name + ": not readable gzip data: " + why;
    return false;
  }
  *data = std::move(out);
  return true;
}

}  // namespace folio
