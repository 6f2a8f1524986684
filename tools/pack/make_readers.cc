// folio-pack's readers: for each target the engine found and checked, the document packed
// into it, and the files written only once every reader is made.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "command.h"
#include "document/write_all.h"
#include "pack.h"

namespace folio::cli {
namespace {

// The file the reader `output` is written to, or false with the message given: never
// folio-pack itself, the engine or the document.
bool CheckReaderTarget(const Options& o, const std::string& output, const std::string& engine,
                       std::string* target) {
  std::string err;
  if (!OutputTarget(output, "reader", target, &err)) return Fail(err), false;
  if (IsSameFile(output, SelfExe())) return RefuseSelf(output), false;
  if (IsSameFile(output, engine)) {
    Fail("-o " + output + " is the engine " + engine + ": refusing to overwrite it");
    return false;
  }
  if (o.input != "-" && IsSameFile(output, o.input)) {
    Fail("refusing to overwrite the document " + o.input + " with its reader");
    return false;
  }
  return true;
}

// One reader to make: for which machine, from which engine, into which file.
struct Reader {
  const Target* target = nullptr;  ///< null: whatever --engine is for
  std::string engine;
  std::string output;  ///< as -o names it, with the target's suffix when there are several
  std::string file;    ///< where it is written (links followed); empty for standard output
  std::string image;
};

// The engine for `target` (null: the one --engine names), or false with the message given.
bool FindReaderEngine(const Options& o, const Target* target, std::string* engine) {
  if (!o.engine.empty()) {
    *engine = o.engine;
    return true;
  }
  if (target == nullptr || target == NativeTarget()) {
    *engine = FindEngine(SelfExe(), FOLIO_INSTALLED_ENGINE, std::getenv("PATH"));
    if (!engine->empty()) return true;
    Fail("no folio engine found beside folio-pack, at " + std::string(FOLIO_INSTALLED_ENGINE) +
         " or on PATH; name one with --engine");
    return false;
  }
  std::vector<std::string> looked;
  *engine = FindTargetEngine(
      SelfExe(), std::string(target->name) + "/" + std::string(target->engine), &looked);
  if (!engine->empty()) return true;
  std::string places;
  for (const std::string& place : looked) places += (places.empty() ? "" : " or ") + place;
  Fail("no engine for " + std::string(target->name) + " (looked for " + places +
       "); name one with --engine");
  return false;
}

// The reader's image: its engine, checked to be one for its target, with the document in it.
bool PackReader(const EncodeResult& result, const BlockColours& colours, Reader* r) {
  std::string image, err;
  if (!ReadWholeFile(r->engine, &image, &err)) return Fail(err), false;
  if (r->target != nullptr) {
    const Target* kind = ImageTarget(image, &err);
    if (kind != r->target) {
      std::string is = kind ? " is an engine for " + std::string(kind->name) + ", not for "
                            : ": " + err + ", so no engine for ";
      Fail(r->engine + is + std::string(r->target->name) + "; nothing written");
      return false;
    }
  }
  if (!PackDocument(image, result, colours, &r->image, &err))
    return Fail(r->engine + ": " + err), false;
  return true;
}

}  // namespace

// Makes a reader of the document for each target (the --engine's, or this machine's, when
// none is named), all checked before the first is written.
int MakeReaders(const Options& o, const EncodeResult& result, const std::string& summary) {
  std::vector<const Target*> targets = o.targets;
  if (targets.empty()) targets.push_back(o.engine.empty() ? NativeTarget() : nullptr);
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
    if (!WriteAll(1, image.data(), image.size()))
      return Fail(std::string("cannot write standard output: ") + std::strerror(errno));
    std::fprintf(stderr, "%s; wrote standard output\n", summary.c_str());
    return kExitOk;
  }
  std::string wrote;
  for (const Reader& r : readers) {
    std::string err;
    if (!WriteFileAtomically(r.file, r.image, 0755, &err))
      return Fail(err + (wrote.empty() ? "" : " (written: " + wrote + ")"));
    wrote += (wrote.empty() ? "" : ", ") + r.output;
  }
  std::printf("%s; wrote %s\n", summary.c_str(), wrote.c_str());
  return kExitOk;
}

}  // namespace folio::cli
