/*
 * Each noted or staged name becomes an entry with its identity and place, and a match with an
 * entry it may not share a file with ends in Clash. Stage makes an empty temporary file beside the
 * target and returns the name to write to; PutInPlace later renames these files, or Discard
 * removes them. Both clear an entry's temporary name once it is dealt with, so the destructor's
 * Discard touches only what is still pending. The comparisons run only inside NoteRead and Stage,
 * so both must be called before the writing starts.
 */
#include "base/run_files.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "base/messages.h"

namespace zel {

namespace {

namespace fs = std::filesystem;

struct Found {
  bool exists = false;
  struct stat st {};
};

// stat follows links, so a link and the file it leads to give the same device and inode. Any
// failure of the call counts as a file that does not exist.
Found StatFile(const std::string& name) {
  Found f;
  f.exists = ::stat(name.c_str(), &f.st) == 0;
  return f;
}

// The real directory of `name` and its file part: one spelling for every
// way of naming a file that may not exist yet.
std::string PlaceOf(const std::string& name) {
  std::error_code ec;
  const fs::path path = fs::absolute(name, ec);
  if (ec) return name;
  // Links are resolved in the directory only; the last part stays as named, which is why Stage
  // passes a target whose link it has already followed.
  const fs::path dir = fs::weakly_canonical(path.parent_path(), ec);
  return ((ec ? path.parent_path() : dir) / path.filename()).lexically_normal().string();
}

// Removes the temporary files in `dir` that runs no longer alive left
// behind (a run killed outright cannot remove its own).
void RemoveOrphans(const fs::path& dir) {
  std::error_code ec;
  for (fs::directory_iterator it(dir.empty() ? fs::path(".") : dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string file = it->path().filename().string();
    const auto mark = file.rfind(".zel-");
    if (file.size() < 10 || file[0] != '.' || mark == std::string::npos || file.compare(file.size() - 4, 4, ".tmp") != 0)
      continue;
    // For ".deck.out.zel-1234-0.tmp" this takes "1234". Without a second dash the rest of the name
    // is taken, and the digit test below rejects it.
    const std::string pid = file.substr(mark + 5, file.find('-', mark + 5) - (mark + 5));
    if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos || pid.size() > 9) continue;
    // Signal 0 only probes for the process. A process of another user fails with EPERM, not ESRCH,
    // so its files stay.
    if (::kill(static_cast<pid_t>(std::stol(pid)), 0) != 0 && errno == ESRCH) fs::remove(it->path(), ec);
  }
}

}  // namespace

RunFiles::~RunFiles() { Discard(); }

void RunFiles::Clash(const std::string& file, const std::string& text, Logs& logs) {
  // Set before the error is raised, because FatalError does not return.
  clashed_ = true;
  logs.LocatedError(SourcePlace{file, 0}, text);
  FatalError(4);
}

void RunFiles::NoteRead(const std::string& name, Logs& logs) {
  const Found found = StatFile(name);
  if (!found.exists || !S_ISREG(found.st.st_mode)) return;
  Entry entry{name, PlaceOf(name), {found.st.st_dev, found.st.st_ino, true}, {}, {}};
  for (const Entry& w : writes_) {
    const bool same = (w.identity.regular && w.identity.device == entry.identity.device &&
                       w.identity.inode == entry.identity.inode) ||
                      w.place == entry.place;
    if (same) Clash(name, "the run reads this file and would overwrite it with " + w.name, logs);
  }
  for (const Entry& r : reads_)
    if (r.identity.device == entry.identity.device && r.identity.inode == entry.identity.inode) return;
  reads_.push_back(std::move(entry));
}

std::string RunFiles::Stage(const std::string& name, Logs& logs) {
  const Found found = StatFile(name);
  if (found.exists && !S_ISREG(found.st.st_mode)) return name;  // a device, a pipe: written directly

  // A link is followed: the file it leads to is replaced, the link stays.
  std::string target = name;
  struct stat link {};
  if (::lstat(name.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
    std::error_code ec;
    const fs::path real = fs::canonical(name, ec);
    if (!ec) target = real.string();
  }
  // The place is that of the followed target, so a link and its file compare equal. A file not yet
  // there keeps the default identity and is compared by place alone.
  Entry entry{name, PlaceOf(target), {}, {}, target};
  if (found.exists) entry.identity = {found.st.st_dev, found.st.st_ino, true};

  for (const Entry& r : reads_) {
    const bool same = (entry.identity.regular && r.identity.device == entry.identity.device &&
                       r.identity.inode == entry.identity.inode) ||
                      r.place == entry.place;
    if (same) Clash(name, "writing this file would overwrite " + r.name + ", which the run reads", logs);
  }
  for (const Entry& w : writes_) {
    // Both sides must be regular: two files not yet there both hold device 0 and inode 0 and would
    // otherwise pass for one file.
    const bool same = (entry.identity.regular && w.identity.regular && w.identity.device == entry.identity.device &&
                       w.identity.inode == entry.identity.inode) ||
                      w.place == entry.place;
    if (same) Clash(name, "the run already writes " + w.name + ", which is this same file", logs);
  }

  // The temporary file beside the target, with the target's permissions
  // when it exists. Where none can be made (a directory without write
  // permission), the file is written directly, as it always was.
  const fs::path path(target);
  if (std::find(cleaned_.begin(), cleaned_.end(), path.parent_path().string()) == cleaned_.end()) {
    RemoveOrphans(path.parent_path());
    cleaned_.push_back(path.parent_path().string());
  }
  // For out/deck.out in process 1234 the first name is out/.deck.out.zel-1234-0.tmp. It must lie
  // in the target's directory because rename cannot cross file systems.
  const std::string temporary =
      (path.parent_path() / ("." + path.filename().string() + ".zel-" + std::to_string(static_cast<long>(::getpid())) +
                             "-" + std::to_string(nextTemporary_++) + ".tmp"))
          .string();
  // O_EXCL makes the call fail rather than open a file or link that already has this name.
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd >= 0) {
    if (found.exists) ::fchmod(fd, found.st.st_mode & 07777);
    ::close(fd);
    entry.temporary = temporary;
  }
  // Recorded even when written directly, so that later names are still checked against it.
  writes_.push_back(entry);
  return entry.temporary.empty() ? name : entry.temporary;
}

// Matches the spelling given to Stage, not the identity: after staging "deck.out", "./deck.out"
// comes back unchanged.
std::string RunFiles::StagedName(const std::string& name) const {
  for (const Entry& w : writes_)
    if (w.name == name) return w.temporary.empty() ? name : w.temporary;
  return name;
}

bool RunFiles::PutInPlace(Logs& logs) {
  bool ok = true;
  for (Entry& w : writes_) {
    if (w.temporary.empty()) continue;
    // After one failed rename no other is tried. If the second of three fails, the first stays in
    // place and the other two temporary files are removed.
    if (ok && std::rename(w.temporary.c_str(), w.target.c_str()) != 0) {
      ok = false;
      logs.LocatedError(SourcePlace{w.name, 0},
                        std::string("cannot put the file in place: ") + std::strerror(errno));
    }
    if (!ok) std::remove(w.temporary.c_str());
    w.temporary.clear();
  }
  return ok;
}

void RunFiles::Discard() {
  for (Entry& w : writes_) {
    if (!w.temporary.empty()) std::remove(w.temporary.c_str());
    w.temporary.clear();
  }
}

bool RunFiles::Reads(const std::string& name) const {
  const Found found = StatFile(name);
  if (!found.exists) return false;
  for (const Entry& r : reads_)
    if (r.identity.device == found.st.st_dev && r.identity.inode == found.st.st_ino) return true;
  return false;
}

std::vector<std::string> RunFiles::StagedNames() const {
  std::vector<std::string> names;
  for (const Entry& w : writes_) names.push_back(w.name);
  return names;
}

}  // namespace zel
