// Names of the files written beside the main output.
//
// The Mathcad data files and the raw files lie in a directory of their own
// (MCADDIR, RAWDIR of zel.ini) under the directory of the main output file
// and are named after the output file: with the output /w/filter.out and
// the directory "_m", the suffix "m1" gives /w/_m/filter.m1. The base is
// the output's file part up to and including its first "." (a.b.out gives
// "a."), or the whole file part and a "." when it has none.
//
// Names are kept whole: a long name is never cut, so that two data files
// can never end up under one name.
#pragma once

#include <string>
#include <vector>

namespace zel {

// The directory part of `name`, up to and including its last "/" ("" when none).
std::string DirectoryPart(const std::string& name);

// The file part of `name`, after its last "/".
std::string FilePart(const std::string& name);

// The base of the files named after the output file `outputName`.
std::string DataFileBase(const std::string& outputName);

// The directory of the data files: the output's directory part followed by
// `dir`. Empty when both are empty (the current directory).
std::string DataDirectory(const std::string& outputName, const std::string& dir);

// The full name of a data file: DataDirectory, "/", the base and `suffix`
// (without the "/" when the directory is empty).
std::string DataFileName(const std::string& outputName, const std::string& dir, const std::string& suffix);

// The files of the directory DataDirectory(outputName, dir) that bear the
// names given to this output's data files: the base, one of `letters`, a
// number without leading zeros (filter.m0, filter.m12, filter.r3), and
// whose first line is what such a file begins with (a raw file's title, an
// index entry, a row of numbers, a value). Sorted by name.
std::vector<std::string> DataFilesOf(const std::string& outputName, const std::string& dir,
                                     const std::string& letters);

// Creates the directory (and missing parents) unless it exists. False when
// it cannot be created; true for the empty name (the current directory).
bool EnsureDirectory(const std::string& dir);

}  // namespace zel
