// Where the files a deck names are found, and the note that the run reads them.
//
// A relative name of an included file, a library, a Touchstone or YRI
// file, or a FILE or CFILE list is taken relative to the working
// directory; when no such file is there, the same name beside the deck (in
// the deck's own directory) is taken instead, and the info log says so:
//   FOUND BESIDE THE DECK:examples/amp.s2p
// So `zel examples/sparam_amp.in` finds examples/amp.s2p from anywhere.
// A library not found either way is then tried under LIBPATH (zel.ini).
//
// Every file read is noted in the run's files (base/run_files.h): a file
// the run also writes is error 4.
#pragma once

#include <string>

namespace zel {

class Logs;
class RunFiles;

struct FileLookup {
  std::string deckName;       // the deck as named ("" : no second place to look)
  RunFiles* files = nullptr;  // the run's files (none in some tests)
};

// The name to open the file `name` under (see above).
std::string LocateDeckFile(const std::string& name, const FileLookup& lookup, Logs& logs);

// Notes `name` as a file the run reads; error 4 when the run writes it.
void NoteFileRead(const std::string& name, const FileLookup& lookup, Logs& logs);

}  // namespace zel
