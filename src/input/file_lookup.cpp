/*
 * Turns a file name from a deck into the name to open, and passes each name read on to the run's
 * file record if there is one.
 */
#include "input/file_lookup.h"

#include <filesystem>

#include "base/messages.h"
#include "base/run_files.h"

namespace zel {

std::string LocateDeckFile(const std::string& name, const FileLookup& lookup, Logs& logs) {
  if (name.empty() || name.front() == '/') return name;
  std::error_code ec;
  if (std::filesystem::exists(name, ec)) return name;
  const auto slash = lookup.deckName.rfind('/');
  if (slash == std::string::npos) return name;
  const std::string beside = lookup.deckName.substr(0, slash + 1) + name;
  // When neither place has the file, the caller gets the name as written, so its open error speaks
  // of that.
  if (!std::filesystem::exists(beside, ec)) return name;
  logs.PostInfo("FOUND BESIDE THE DECK:" + beside);
  return beside;
}

void NoteFileRead(const std::string& name, const FileLookup& lookup, Logs& logs) {
  if (lookup.files != nullptr) lookup.files->NoteRead(name, logs);
}

}  // namespace zel
