// The files of one run: those it reads and those it writes.
//
// No file the run writes may be one it reads, and no two files it writes
// may be one file. Every file read is noted (NoteRead) and every file to be
// written is staged (Stage) before anything is written to it; each call
// compares the file with all noted before it, by identity (device and
// inode: another spelling, ./name, a link) and, for a file not yet there,
// by its place (the real directory and the name). A clash is error 4 with
// a status-log line naming both files, and marks the run so that nothing
// it staged is put in place (Clashed).
//
// A staged file is written under a temporary name in its own directory,
// ".NAME.zel-PID-N.tmp", and renamed to its name when the run ends
// (PutInPlace): two runs at once never write into one file, and a run that
// is stopped leaves the earlier result in place until it puts its own
// there. Discard removes the temporary files instead. A name that is not a
// regular file (the null device, a terminal, a pipe) is written directly.
// The first file staged in a directory removes the temporary files there
// whose run is no longer alive (one killed outright).
//
// Use:
//   RunFiles files;
//   files.NoteRead("deck.in", logs);
//   std::FILE* f = std::fopen(files.Stage("deck.out", logs).c_str(), "w");
//   ... write, close (reopen the staged name for appending as needed) ...
//   files.PutInPlace(logs);   // or Discard() after a clash
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zel {

class Logs;

class RunFiles {
 public:
  RunFiles() = default;
  RunFiles(const RunFiles&) = delete;
  RunFiles& operator=(const RunFiles&) = delete;
  ~RunFiles();  // removes temporary files not yet put in place

  // A file the run reads. Error 4 when it is a file the run writes.
  void NoteRead(const std::string& name, Logs& logs);
  // The name to write the file `name` under (a temporary name, or `name`
  // itself when it is no regular file). Error 4 when it is a file the run
  // reads or one it already writes; error 4 when the temporary file cannot
  // be created. The temporary file is created empty.
  std::string Stage(const std::string& name, Logs& logs);
  // The name a file staged before is written under; `name` when it was not staged.
  std::string StagedName(const std::string& name) const;

  // Renames every staged file to its name, in the order staged. False,
  // with a status-log line naming the file, when a rename fails; the files
  // not yet renamed are then removed.
  bool PutInPlace(Logs& logs);
  // Removes every temporary file; nothing is put in place.
  void Discard();

  // True once a clash was found: the run must put nothing in place.
  bool Clashed() const { return clashed_; }
  // True when the run read or writes the file `name` (by identity).
  bool Reads(const std::string& name) const;
  // The names of the files staged so far (as named), in order.
  std::vector<std::string> StagedNames() const;

 private:
  struct Identity {
    std::uint64_t device = 0, inode = 0;
    bool regular = false;  // an existing regular file
  };
  struct Entry {
    std::string name;      // as the run names it
    std::string place;     // real directory + "/" + file part
    Identity identity;     // of the file as it was when noted
    std::string temporary; // written files: the name written under ("" when direct)
    std::string target;    // written files: the file renamed to (a link followed)
  };

  [[noreturn]] void Clash(const std::string& file, const std::string& text, Logs& logs);

  std::vector<Entry> reads_;
  std::vector<Entry> writes_;
  std::vector<std::string> cleaned_;  // directories rid of the temporary files of dead runs
  int nextTemporary_ = 0;
  bool clashed_ = false;
};

}  // namespace zel
