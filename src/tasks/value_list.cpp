#include "tasks/value_list.h"

#include <cmath>
#include <vector>

#include "input/line_store.h"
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

// Reads numbers one after another: from the current line, then from the
// following lines that begin with a number (each such line read from is
// consumed). The first number that cannot be read ends the list.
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
    sc_.ReadReal();
    if (sc_.error && next_ != end_) {
      sc_.SetLine(*next_);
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

 private:
  Scanner sc_;
  It next_, end_;
  int consumed_ = 0;
  bool ended_ = false;
};

// Appends one entry; a list longer than the limit stops the run (error 3).
void Append(ValueList& out, const ComplexItem& item, const DeckLimits& limits, const std::string& stmt) {
  if (out.items.size() >= limits.listEntries)
    FatalErrorAtLine(3, stmt, "more than " + std::to_string(limits.listEntries) + " entries in one list");
  out.items.push_back(item);
}

// LIST or CLIST entries from a number reader. The first entry must read; a
// CLIST entry without its imaginary part is an error.
template <typename It>
void ReadNumbers(NumberReader<It>& reader, bool complex, ValueList& out, const DeckLimits& limits,
                 const std::string& stmt) {
  bool first = true;
  for (;;) {
    ComplexItem item;
    if (!reader.Next(item.re)) {
      if (first) FatalErrorAtLine(3, stmt, "the list has no first number");
      return;
    }
    if (complex && !reader.Next(item.im))
      FatalErrorAtLine(3, stmt, "a complex list needs an imaginary part after every real part");
    Append(out, item, limits, stmt);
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
      if (sc.error) FatalErrorAtLine(3, line);
      GenerateLog(start, sc.real, out, input.limits, line);
      return stmt;
    }
    case ListForm::kLin: {
      sc.ReadReal();
      const double start = sc.real;
      sc.ReadReal();
      const double stop = sc.real;
      sc.ReadReal();
      if (sc.error) FatalErrorAtLine(3, line);
      GenerateLin(start, stop, sc.real, out, input.limits, line);
      return stmt;
    }
    case ListForm::kList:
    case ListForm::kClist: {
      const bool complex = form == ListForm::kClist;
      out.isComplex = complex;
      NumberReader<LineIter> reader(line, sc.end, std::next(stmt), lines.end());
      ReadNumbers(reader, complex, out, input.limits, line);
      return std::next(stmt, reader.consumed());
    }
    case ListForm::kFile:
    case ListForm::kCfile: {
      const bool complex = form == ListForm::kCfile;
      out.isComplex = complex;
      const std::string name = TakeDataFileName(line, sc.end);
      if (name == "NULL") FatalErrorAtLine(3, line);
      const std::vector<std::string> data = ReadDataFile(input, logs, name);
      if (data.empty()) FatalErrorAtLine(3, line);
      using DataIter = std::vector<std::string>::const_iterator;
      NumberReader<DataIter> reader(data.front(), 1, data.begin() + 1, data.end());
      ReadNumbers(reader, complex, out, input.limits, line);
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
