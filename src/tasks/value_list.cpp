#include "tasks/value_list.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "input/line_store.h"
#include "input/places.h"
#include "input/reading_warnings.h"
#include "input/scanner.h"
#include "input/statement.h"
#include "base/messages.h"

namespace zel {

namespace {

enum class ListForm { kLog, kLin, kList, kClist, kFile, kCfile, kEmpty };

struct FormKeyword {
  const char* text;
  ListForm form;
};

constexpr FormKeyword kFrequencyForms[] = {
    {"LOG", ListForm::kLog}, {"LIN", ListForm::kLin}, {"LIST", ListForm::kList}, {"FILE", ListForm::kFile}};
constexpr FormKeyword kValueForms[] = {{"LOG", ListForm::kLog},     {"LIN", ListForm::kLin},
                                       {"CLIST", ListForm::kClist}, {"LIST", ListForm::kList},
                                       {"CFILE", ListForm::kCfile}, {"FILE", ListForm::kFile}};

std::string FirstWord(const std::string& words) { return words.substr(0, words.find_first_of(" \t")); }

// Reads numbers one after another: from the current line, then from the
// following lines that begin with a number (each such line read from is
// consumed). The first number that cannot be read ends the list. Lines are
// counted from 0, the current line; the reader keeps what it passed over
// unread: words with digits on a line (a comment after "!" aside), and the
// line where the list ended.
template <typename It>
class NumberReader {
 public:
  NumberReader(const std::string& current, int from, It next, It end) : next_(next), end_(end) {
    sc_.SetLine(current);
    sc_.end = from;
  }

  bool Next(double& value) {
    if (ended_) return false;
    sc_.error = false;
    const int from = sc_.end;
    sc_.ReadReal();
    NotePassedOver(from, sc_.error ? sc_.Length() + 1 : sc_.start);
    if (sc_.error && next_ != end_) {
      sc_.SetLine(*next_);
      ++line_;
      sc_.error = false;
      const int p = sc_.SkipTo(kPrintableLo, kVisibleHi, 1);
      const char c = sc_.At(p);
      if (!sc_.error && c >= '+' && c <= '9') {
        sc_.ReadReal();
        if (!sc_.error) ++next_, ++consumed_;
      } else {
        sc_.error = true;
      }
    }
    if (sc_.error) {
      ended_ = true;
      return false;
    }
    value = sc_.real;
    return true;
  }

  int consumed() const { return consumed_; }
  // The line the reader is at (0: the current line it started with), its text.
  int line() const { return line_; }
  const std::string& text() const { return sc_.line; }
  // Once the list has ended: the first word of the line where it ended, from
  // where reading stopped ("" for a blank rest).
  std::string StopWord() const {
    const std::string rest = TrimmedLine(sc_.Rest(line_ > consumed_ ? 1 : std::min(sc_.start, sc_.end)));
    return FirstWord(rest);
  }
  // The first words passed over that hold digits, their line and its text;
  // how many lines had such words.
  const std::string& passedOver() const { return passedOver_; }
  int passedOverLine() const { return passedOverLine_; }
  const std::string& passedOverText() const { return passedOverText_; }
  int passedOverCount() const { return passedOverCount_; }

 private:
  void NotePassedOver(int first, int last) {
    const std::string words = TrimmedLine(sc_.Text(first, last));
    if (words.empty() || words[0] == '!' || words.find_first_of("0123456789") == std::string::npos) return;
    if (passedOverCount_++ > 0) return;
    passedOver_ = words.substr(0, words.find('!'));
    passedOver_ = TrimmedLine(passedOver_).substr(0, 40);
    passedOverLine_ = line_;
    passedOverText_ = sc_.line;
  }

  Scanner sc_;
  It next_, end_;
  int consumed_ = 0;
  int line_ = 0;
  bool ended_ = false;
  std::string passedOver_;
  int passedOverLine_ = 0;
  std::string passedOverText_;
  int passedOverCount_ = 0;
};

// Where the lines of a list stand: the statement and its continuation lines
// in the deck, or the lines of a data file (counted from its first line).
struct ListPlaces {
  InputLines& input;
  Logs& logs;
  const std::string& stmt;
  const std::string* dataFile = nullptr;         // the data file as the statement names it
  const std::vector<std::string>* data = nullptr;  // its lines

  // The place of line `line`, whose text is `text`.
  SourcePlace At(int line, const std::string& text) const {
    return dataFile != nullptr ? SourcePlace{*dataFile, line + 1} : FindPlace(input, text);
  }
  // Error 3: a data file's errors at its own line, the line shown; a list
  // of the deck at its statement.
  [[noreturn]] void Fail(int line, const std::string& why) const {
    if (data != nullptr) {
      const std::size_t at = std::min(static_cast<std::size_t>(line), data->size() - 1);
      FatalErrorAtPlace(3, SourcePlace{*dataFile, static_cast<int>(at) + 1}, why, (*data)[at]);
    }
    FatalErrorAtLine(3, stmt, why);
  }
};

// Appends one entry; a list longer than the limit stops the run (error 3
// at `line` of the list).
void Append(ValueList& out, const ComplexItem& item, const DeckLimits& limits, const ListPlaces& where, int line) {
  if (out.items.size() >= limits.listEntries)
    where.Fail(line, "more than " + std::to_string(limits.listEntries) + " entries in one list");
  out.items.push_back(item);
}

// A number as a warning quotes it.
std::string ShortNumber(double value) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%g", value);
  return buffer;
}

// The same for the points of LOG and LIN lists.
void Append(ValueList& out, const ComplexItem& item, const DeckLimits& limits, const std::string& stmt) {
  if (out.items.size() >= limits.listEntries)
    FatalErrorAtLine(3, stmt, "more than " + std::to_string(limits.listEntries) + " entries in one list");
  out.items.push_back(item);
}

// Warns of numbers the list passed over: words with digits it did not read
// on a line, and, in a data file, numbers on the lines after the one that
// ended the list (a list goes on only over lines that begin with a number).
template <typename It>
void WarnUnread(const NumberReader<It>& reader, const ListPlaces& where) {
  if (reader.passedOverCount() > 0) {
    const int more = reader.passedOverCount() - 1;
    WarnOnce(where.input, where.logs, where.At(reader.passedOverLine(), reader.passedOverText()),
             "'" + reader.passedOver() + "' is not read: '" + FirstWord(reader.passedOver()) +
                 "' is no number, and the numbers of a line end at it" +
                 (more > 0 ? " (and " + std::to_string(more) + " more lines pass over words with digits)" : ""));
  }
  const std::vector<std::string>* data = where.data;
  if (data == nullptr) return;
  const std::size_t stop = static_cast<std::size_t>(reader.line());
  if (static_cast<int>(stop) == reader.consumed()) return;  // the list ended on a line it read from
  std::size_t numbers = 0;
  for (std::size_t i = stop; i < data->size(); ++i) {
    const std::string line = TrimmedLine((*data)[i]);
    if (!line.empty() && line[0] != '!' && line.find_first_of("0123456789") != std::string::npos) ++numbers;
  }
  if (numbers == 0) return;
  const std::string word = reader.StopWord();
  WarnOnce(where.input, where.logs, where.At(static_cast<int>(stop), (*data)[stop]),
           (word.empty() ? std::string("a blank line") : "'" + word + "'") + " ends the list: " +
               (numbers == 1 ? std::string("the line with numbers after it is not read")
                             : "the " + std::to_string(numbers) + " lines with numbers after it are not read") +
               " (a list goes on only over lines that begin with a number)");
}

// LIST or CLIST entries from a number reader. The first entry must read; a
// CLIST entry without its imaginary part is an error.
template <typename It>
void ReadNumbers(NumberReader<It>& reader, bool complex, ValueList& out, const DeckLimits& limits,
                 const ListPlaces& where) {
  bool first = true;
  for (;;) {
    ComplexItem item;
    if (!reader.Next(item.re)) {
      if (first) {
        const std::string word = reader.StopWord();
        where.Fail(reader.line(), word.empty() ? "the list has no first number"
                                : "the list has no first number: it ends at '" + word + "'");
      }
      WarnUnread(reader, where);
      return;
    }
    const int line = reader.line();
    if (complex && !reader.Next(item.im)) where.Fail(line, "a complex list needs an imaginary part after every real part");
    Append(out, item, limits, where, line);
    first = false;
  }
}

// A list that would never reach its stop is rejected: a start of zero or
// below, a start or stop that is no finite number, or a point that is none.
void GenerateLog(double start, double stop, ValueList& out, const DeckLimits& limits, const std::string& stmt) {
  if (!(start > 0.0) || !std::isfinite(start) || !std::isfinite(stop))
    FatalErrorAtLine(3, stmt, "LOG needs a start above 0 and a finite stop");
  double decade = 1.0;
  for (;;) {
    for (int m = 1; m <= 9; ++m) {
      const double point = start * m * decade;
      if (!std::isfinite(point)) FatalErrorAtLine(3, stmt);
      Append(out, {point, 0.0}, limits, stmt);
      if (point >= stop) return;
    }
    decade *= 10.0;
  }
}

// Rejected as never reaching the stop: a step against the direction of the
// stop, a zero step below the stop, a start, stop, step or point that is no
// finite number, and a step too small to change the point it is added to.
void GenerateLin(double start, double stop, double step, ValueList& out, const DeckLimits& limits,
                 const std::string& stmt) {
  if (!std::isfinite(start) || !std::isfinite(stop) || !std::isfinite(step)) FatalErrorAtLine(3, stmt);
  if ((step < 0.0 && stop > start) || (step > 0.0 && stop < start) || (step == 0.0 && stop > start))
    FatalErrorAtLine(3, stmt, "the LIN step never reaches the stop");
  double x = start - step;
  do {
    const double previous = x;
    x = x + step;
    if (!std::isfinite(x) || (!out.items.empty() && x == previous)) FatalErrorAtLine(3, stmt);
    Append(out, {x, 0.0}, limits, stmt);
  } while (!(x >= stop));
}

template <std::size_t N>
ListForm FindForm(const std::string& line, const FormKeyword (&order)[N]) {
  const std::string upper = UpperCase(line);
  for (const FormKeyword& k : order)
    if (upper.find(k.text) != std::string::npos) return k.form;
  FatalErrorAtLine(3, line, "no list form: LOG, LIN, LIST or FILE (VAR and PAR lists also CLIST, CFILE)");
}

// The word that holds the form keyword FindForm took, when the keyword is
// not a word of its own (a name, a file name or a comment holding LOG or
// LIN); empty otherwise.
template <std::size_t N>
std::string EmbeddingWord(const std::string& line, const FormKeyword (&order)[N]) {
  const std::string upper = UpperCase(line);
  for (const FormKeyword& k : order) {
    const std::size_t at = upper.find(k.text);
    if (at == std::string::npos) continue;
    const std::size_t end = at + std::string(k.text).size();
    auto inWord = [&](std::size_t i) { return i < line.size() && line[i] != ' ' && line[i] != '\t'; };
    if ((at == 0 || !inWord(at - 1)) && !inWord(end)) return "";
    std::size_t a = at, b = end;
    while (a > 0 && inWord(a - 1)) --a;
    while (inWord(b)) ++b;
    return std::string(k.text) + "\n" + line.substr(a, b - a);
  }
  return "";
}

ListForm TrimForm(const std::string& line) {
  const std::string word = UpperCase(WordAfterStatement(line, 2));
  if (word.empty() || word[0] != 'L') FatalErrorAtLine(3, line);
  if (word.size() > 1 && word[1] == 'I') {
    if (word.size() > 2 && word[2] == 'N') return ListForm::kLin;
    if (word.size() > 2 && word[2] == 'S') return ListForm::kList;
    FatalErrorAtLine(3, line);
  }
  if (word.size() > 1 && word[1] == 'O') return ListForm::kLog;
  return ListForm::kEmpty;
}

}  // namespace

std::string StatementName(const std::string& line) { return CutName(WordAfterStatement(line, 1)); }

LineIter ReadValueList(ListStatement kind, const std::list<std::string>& lines, LineIter stmt, ValueList& out,
                       InputLines& input, Logs& logs) {
  const std::string& line = *stmt;
  ListForm form = ListForm::kEmpty;
  int wordsBefore = 2;  // where the numbers start
  switch (kind) {
    case ListStatement::kFrequency:
      form = FindForm(line, kFrequencyForms);
      wordsBefore = 1;
      break;
    case ListStatement::kVar:
    case ListStatement::kPar:
      form = FindForm(line, kValueForms);
      break;
    case ListStatement::kTrim:
      form = TrimForm(line);
      break;
  }
  // The form is the first keyword found anywhere in the line, in a name too.
  if (kind != ListStatement::kTrim) {
    const std::string embedded = kind == ListStatement::kFrequency ? EmbeddingWord(line, kFrequencyForms)
                                                                   : EmbeddingWord(line, kValueForms);
    if (!embedded.empty()) {
      const std::string keyword = embedded.substr(0, embedded.find('\n'));
      WarnAtLine(input, logs, line,
                 "the list is read as " + keyword + ", from '" + embedded.substr(embedded.find('\n') + 1) +
                     "': the form is the first of LOG, LIN, CLIST, LIST, CFILE, FILE found anywhere in the line, "
                     "names and comments included; rename what holds " + keyword);
    }
  }
  Scanner sc;
  sc.SetLine(line);
  sc.end = PastWords(sc, wordsBefore);
  sc.error = false;

  switch (form) {
    case ListForm::kEmpty:
      return stmt;
    case ListForm::kLog: {
      sc.ReadReal();
      const double start = sc.real;
      sc.ReadReal();
      if (sc.error) FatalErrorAtLine(3, line, "LOG reads two numbers, a start and a stop");
      if (sc.real < start && start > 0.0)
        WarnAtLine(input, logs, line,
                   "LOG reads a start and a stop, and the stop " + ShortNumber(sc.real) + " is below the start " +
                       ShortNumber(start) + ": the list is the start alone");
      GenerateLog(start, sc.real, out, input.limits, line);
      return stmt;
    }
    case ListForm::kLin: {
      sc.ReadReal();
      const double start = sc.real;
      sc.ReadReal();
      const double stop = sc.real;
      sc.ReadReal();
      if (sc.error) FatalErrorAtLine(3, line, "LIN reads three numbers, a start, a stop and a step");
      const double step = sc.real;
      if (std::isfinite(step) && std::fabs(step) > std::fabs(stop - start) && stop != start &&
          (step > 0.0) == (stop > start))
        WarnAtLine(input, logs, line,
                   "LIN reads a start, a stop and a step, and the step " + ShortNumber(step) +
                       " is larger than the span from " + ShortNumber(start) + " to " + ShortNumber(stop) +
                       ": the list is " + ShortNumber(start) + " and " + ShortNumber(start + step) +
                       " (SPICE's LIN gives the number of points first; here the step comes last)");
      GenerateLin(start, stop, step, out, input.limits, line);
      return stmt;
    }
    case ListForm::kList:
    case ListForm::kClist: {
      const bool complex = form == ListForm::kClist;
      out.isComplex = complex;
      NumberReader<LineIter> reader(line, sc.end, std::next(stmt), lines.end());
      ReadNumbers(reader, complex, out, input.limits, ListPlaces{input, logs, line});
      return std::next(stmt, reader.consumed());
    }
    case ListForm::kFile:
    case ListForm::kCfile: {
      const bool complex = form == ListForm::kCfile;
      out.isComplex = complex;
      const std::string name = TakeDataFileName(line, sc.end);
      if (name == "NULL") FatalErrorAtLine(3, line, complex ? "CFILE needs the name of a data file" : "FILE needs the name of a data file");
      const std::vector<std::string> data = ReadDataFile(input, logs, name);
      if (data.empty()) FatalErrorAtPlace(3, SourcePlace{name, 0}, "the data file is empty: the list needs numbers", line);
      for (std::size_t i = 0; i < data.size(); ++i)
        if (TrimmedLine(data[i]).rfind('!', 0) != 0)
          WarnLiterals(input, logs, data[i], SourcePlace{name, static_cast<int>(i) + 1});
      using DataIter = std::vector<std::string>::const_iterator;
      NumberReader<DataIter> reader(data.front(), 1, data.begin() + 1, data.end());
      ReadNumbers(reader, complex, out, input.limits, ListPlaces{input, logs, line, &name, &data});
      return stmt;
    }
  }
  return stmt;
}

void BuildFrequencies(Task& task, InputLines& input, Logs& logs) {
  std::vector<double> before;
  before.swap(task.frequencies);
  for (auto it = task.declarations.cbegin(); it != task.declarations.cend(); ++it) {
    if (StatementLetters(*it, 1) != "F") continue;
    ValueList points;
    const std::string& stmt = *it;
    it = ReadValueList(ListStatement::kFrequency, task.declarations, it, points, input, logs);
    if (points.items.size() > input.limits.listEntries - task.frequencies.size()) FatalErrorAtLine(3, stmt);
    for (const ComplexItem& point : points.items) task.frequencies.push_back(point.re);
  }
  task.frequencies.insert(task.frequencies.end(), before.begin(), before.end());
}

}  // namespace zel
