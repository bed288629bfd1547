// libFuzzer target: runs the whole program on a deck given as bytes.
//
// Each input becomes the deck fuzz_deck.in in a private working directory
// under $TMPDIR (or /tmp), created once per fuzzer process. That directory
// also holds zel.ini (TICK 0: the error exit does not wait; LIBPATH is the
// directory itself) and a flat copy of the data files of tests/data,
// examples/ and fuzz/data (libraries, Touchstone files, point lists,
// included parts), so that $INC, $LIB, $MAT and FILE lists of a mutated deck
// reach their readers. A run works in that directory and writes its output,
// Mathcad and raw files there; afterwards everything the run created is
// removed and the fuzzer's own working directory is restored. Nothing is
// written to the source tree. libFuzzer ends without running destructors, so
// the directory itself stays: scripts/fuzz.sh points TMPDIR to a directory it
// removes at the end.
//
// The run holds all its state in its own run context, so one run cannot
// leak into the next. It gets far tighter deck limits than the program's
// (the same checks guard both): with sensitivities every point computes two
// cofactors per element, and under the sanitizers 100 points of a 50-node
// circuit take about 12 s, well inside the per-input time limit.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <set>
#include <streambuf>
#include <string>
#include <system_error>
#include <vector>

#include "base/messages.h"
#include "input/deck_limits.h"
#include "run/shell.h"

#ifndef ZEL_SOURCE_DIR
#error "ZEL_SOURCE_DIR must name the source tree"
#endif

namespace {

namespace fs = std::filesystem;

// Swallows the logs: the fuzzer's own output stays readable and fast.
class DiscardBuffer : public std::streambuf {
 protected:
  int overflow(int c) override { return c; }
  std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

const char kDeckName[] = "fuzz_deck.in";
const char kOutputName[] = "fuzz_deck.out";

struct Workspace {
  fs::path dir;                 // the private working directory
  std::set<fs::path> kept;      // what it holds between runs
  int home = -1;                // the fuzzer's working directory
  zel::DeckLimits limits;
};

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "zel_fuzz: %s\n", what.c_str());
  std::abort();
}

bool IsDataFile(const fs::path& path) {
  const std::string ext = path.extension().string();
  return ext != ".expected" && ext != ".py" && ext != ".md";
}

// Copies every data file under `from` into the workspace, by its own name
// (the first of equal names wins).
void CopyDataFiles(Workspace& ws, const fs::path& from) {
  std::error_code ec;
  for (fs::recursive_directory_iterator it(from, ec), end; !ec && it != end; it.increment(ec)) {
    if (!it->is_regular_file(ec) || !IsDataFile(it->path())) continue;
    // Golden data files of whole runs are outputs, not inputs.
    if (it->path().parent_path().string().find(".files") != std::string::npos) continue;
    const fs::path target = ws.dir / it->path().filename();
    if (ws.kept.count(target.filename())) continue;
    fs::copy_file(it->path(), target, ec);
    if (ec) Fail("cannot copy " + it->path().string());
    ws.kept.insert(target.filename());
  }
}

Workspace& SetUpWorkspace() {
  static Workspace ws = [] {
    Workspace w;
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/zel_fuzz.XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) Fail("cannot create a working directory");
    w.dir = pattern;
    w.home = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (w.home < 0) Fail("cannot open the current directory");
    std::ofstream ini(w.dir / "zel.ini");
    ini << "TICK 0\nLIBPATH='" << w.dir.string() << "'\nGUI 0\n";
    if (!ini) Fail("cannot write zel.ini");
    w.kept.insert("zel.ini");
    CopyDataFiles(w, fs::path(ZEL_SOURCE_DIR) / "tests" / "data");
    CopyDataFiles(w, fs::path(ZEL_SOURCE_DIR) / "examples");
    CopyDataFiles(w, fs::path(ZEL_SOURCE_DIR) / "fuzz" / "data");
    w.limits.lineLength = 4000;
    w.limits.lines = 5000;
    w.limits.characters = 400000;
    w.limits.listEntries = 100;
    w.limits.parameterSets = 10;
    w.limits.taskPoints = 100;
    w.limits.runPoints = 100;
    return w;
  }();
  return ws;
}

// Removes whatever the run left besides the kept files.
void CleanWorkspace(const Workspace& ws) {
  std::error_code ec;
  std::vector<fs::path> left;
  for (const fs::directory_entry& entry : fs::directory_iterator(ws.dir, ec))
    if (!ws.kept.count(entry.path().filename())) left.push_back(entry.path());
  for (const fs::path& path : left) fs::remove_all(path, ec);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  SetUpWorkspace();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Workspace& ws = SetUpWorkspace();
  if (chdir(ws.dir.c_str()) != 0) Fail("cannot enter the working directory");
  {
    std::ofstream deck(kDeckName, std::ios::binary | std::ios::trunc);
    deck.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    if (!deck) Fail("cannot write the deck");
  }
  DiscardBuffer discard;
  std::ostream info(&discard), status(&discard);
  const int code = zel::RunProgram({kDeckName, kOutputName}, (ws.dir / "zel.ini").string(), info, status,
                                   ws.limits);
  // Every run ends in order: 0 or the number of a fatal error with its message.
  if (code != 0 && zel::ErrorMessage(code) == zel::ErrorMessage(0)) Fail("exit code " + std::to_string(code));
  CleanWorkspace(ws);
  if (fchdir(ws.home) != 0) Fail("cannot return to the starting directory");
  return 0;
}
