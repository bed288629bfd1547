// The report page of a run with --plot: one self-contained HTML file.
//
// The page holds the run's outcome, its warnings and errors, links to the
// output and data files, and under one heading per task its pictures,
// each inline as a data: URL (SVG or PNG), so that the page shows them
// without any other file and loads nothing from a network. A picture that
// was not drawn is replaced by a line saying why; its data and script are
// still linked. Links are relative to the page's directory.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace zel {

// One picture of the page.
struct ReportPicture {
  std::string caption;        // what it shows
  std::string content;        // the picture file's bytes; empty when not drawn
  bool png = false;           // PNG, else SVG
  std::string missing;        // why it was not drawn
  std::string pictureLink;    // the picture file, relative to the page
  std::string dataLink;       // its data file
  std::string scriptLink;     // its gnuplot script
};

// The pictures under one task heading.
struct ReportSection {
  std::string heading;        // "1.0.0 NO_NAME"
  std::vector<ReportPicture> pictures;
};

// A link of the page's file list.
struct ReportLink {
  std::string text;           // what is linked
  std::string href;           // relative to the page
};

struct ReportPage {
  std::string inputName;               // the deck as named on the command line
  std::string outcome;                 // "completed" or the error message
  bool failed = false;                 // the run ended with an error
  std::vector<std::string> messages;   // the run's warnings and errors
  std::vector<std::string> notes;      // about the pictures (gnuplot missing, ...)
  std::vector<ReportLink> links;       // the output and data files
  std::vector<ReportSection> sections;
};

// The page as HTML.
void WriteReportPage(std::ostream& out, const ReportPage& page);

// `path` as a relative URL: every byte outside the unreserved characters and
// "/" percent-encoded.
std::string UrlPath(const std::string& path);

// Text with &, <, >, " and ' replaced by their character references.
std::string HtmlEscaped(const std::string& text);

// The bytes in base64.
std::string Base64(const std::string& bytes);

}  // namespace zel
