/*
 * Writes the results page of a run as a single HTML document: outcome and notes, navigation,
 * messages, file links, then the pictures by task. Pictures are embedded as base64 data, so they
 * show without their files, while the links still need the files beside the page. Text passes
 * through HtmlEscaped, and link targets through UrlPath first.
 */
#include "output/report_page.h"

#include <cstdio>
#include <ostream>

namespace zel {

namespace {

// The class names failed, ok and missing are used literally by the functions below and must be
// changed together with them.
constexpr const char* kStyle =
    "body{font-family:sans-serif;margin:1.5em auto;max-width:960px;color:#111;background:#fff}"
    "h1{font-size:1.5em;border-bottom:2px solid #446;padding-bottom:.2em}"
    "h2{font-size:1.2em;margin-top:1.6em;border-bottom:1px solid #aab}"
    "figure{margin:1em 0}img{max-width:100%;height:auto;border:1px solid #ddd}"
    "figcaption{font-size:.9em;color:#333}pre{background:#f6f6f6;padding:.5em;overflow-x:auto}"
    ".failed{color:#a00;font-weight:bold}.ok{color:#060}.missing{color:#a00}"
    "nav a{margin-right:1em}";

void Messages(std::ostream& out, const ReportPage& page) {
  out << "<h2>Warnings and errors</h2>\n";
  if (page.messages.empty()) {
    out << "<p>None.</p>\n";
    return;
  }
  out << "<pre>";
  // Inside pre the line ends are kept, so each message stays on its own line; escaping is still
  // needed there.
  for (const std::string& line : page.messages) out << HtmlEscaped(line) << "\n";
  out << "</pre>\n";
}

void Links(std::ostream& out, const ReportPage& page) {
  out << "<h2>Files</h2>\n<ul>\n";
  for (const ReportLink& link : page.links)
    out << "<li><a href=\"" << HtmlEscaped(UrlPath(link.href)) << "\">" << HtmlEscaped(link.text) << "</a></li>\n";
  out << "</ul>\n";
}

void Picture(std::ostream& out, const ReportPicture& picture) {
  out << "<figure>\n";
  // Empty content is the sign that no picture was drawn. The reason then takes its place and the
  // picture link is dropped, but the data and script links remain.
  if (picture.content.empty()) {
    out << "<p class=\"missing\">Picture not drawn: " << HtmlEscaped(picture.missing) << "</p>\n";
  } else {
    out << "<img alt=\"" << HtmlEscaped(picture.caption) << "\" src=\"data:"
        << (picture.png ? "image/png" : "image/svg+xml") << ";base64," << Base64(picture.content) << "\">\n";
  }
  out << "<figcaption>" << HtmlEscaped(picture.caption);
  if (!picture.content.empty())
    out << " &middot; <a href=\"" << HtmlEscaped(UrlPath(picture.pictureLink)) << "\">picture</a>";
  out << " &middot; <a href=\"" << HtmlEscaped(UrlPath(picture.dataLink)) << "\">data</a>"
      << " &middot; <a href=\"" << HtmlEscaped(UrlPath(picture.scriptLink)) << "\">gnuplot script</a>"
      << "</figcaption>\n</figure>\n";
}

}  // namespace

// Works in one pass over the input, so the ampersand of an inserted entity is not escaped again:
// a<b becomes a&lt;b. Both quote characters are replaced, which makes the result usable inside
// attribute values.
std::string HtmlEscaped(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

// Encodes byte by byte, so a UTF-8 character becomes several escapes: the bytes C3 A9 give %C3%A9.
// The slash stays as the path separator, and a percent sign in a file name becomes %25.
std::string UrlPath(const std::string& path) {
  std::string out;
  for (const char ch : path) {
    // Where char is signed, a byte above 127 would be negative and print as more than two hex
    // digits.
    const unsigned char c = static_cast<unsigned char>(ch);
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                       c == '_' || c == '.' || c == '~' || c == '/';
    if (plain) {
      out += ch;
    } else {
      // Room for the percent sign, two digits and the terminating zero.
      char buffer[4];
      std::snprintf(buffer, sizeof buffer, "%%%02X", c);
      out += buffer;
    }
  }
  return out;
}

std::string Base64(const std::string& bytes) {
  static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  // Each group of up to three bytes gives four characters, so the size is rounded up to whole
  // groups.
  out.reserve((bytes.size() + 2) / 3 * 4);
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    const std::size_t n = bytes.size() - i;
    // Packs three bytes into 24 bits, with zeros for those beyond the end. The single byte 0x41
    // gives v=0x410000, the digits 16 and 16, and so "QQ==".
    const unsigned v = static_cast<unsigned char>(bytes[i]) << 16 |
                       (n > 1 ? static_cast<unsigned char>(bytes[i + 1]) << 8 : 0u) |
                       (n > 2 ? static_cast<unsigned char>(bytes[i + 2]) : 0u);
    out += kDigits[v >> 18 & 63];
    out += kDigits[v >> 12 & 63];
    // Padding depends on the bytes left, not on their value, so real zero bytes still encode as A.
    out += n > 1 ? kDigits[v >> 6 & 63] : '=';
    out += n > 2 ? kDigits[v & 63] : '=';
  }
  return out;
}

void WriteReportPage(std::ostream& out, const ReportPage& page) {
  out << "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      << "<title>zel: " << HtmlEscaped(page.inputName) << "</title>\n"
      << "<style>" << kStyle << "</style>\n</head>\n<body>\n"
      << "<h1>zel results: " << HtmlEscaped(page.inputName) << "</h1>\n"
      << "<p class=\"" << (page.failed ? "failed" : "ok") << "\">Run " << HtmlEscaped(page.outcome) << "</p>\n";
  for (const std::string& note : page.notes) out << "<p class=\"missing\">" << HtmlEscaped(note) << "</p>\n";
  if (!page.sections.empty()) {
    out << "<nav>";
    // The anchors use the section's index, not its heading, so repeated headings keep separate
    // targets. This loop and the one writing the sections must count alike, both from 0.
    for (std::size_t k = 0; k < page.sections.size(); ++k)
      out << "<a href=\"#task" << k << "\">" << HtmlEscaped(page.sections[k].heading) << "</a>";
    out << "</nav>\n";
  }
  Messages(out, page);
  Links(out, page);
  for (std::size_t k = 0; k < page.sections.size(); ++k) {
    const ReportSection& section = page.sections[k];
    out << "<h2 id=\"task" << k << "\">Task " << HtmlEscaped(section.heading) << "</h2>\n";
    for (const ReportPicture& picture : section.pictures) Picture(out, picture);
  }
  out << "</body>\n</html>\n";
}

}  // namespace zel
