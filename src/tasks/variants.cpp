/*
 * Reads a task's declaration lines into lists that circuit elements point at, expands elements
 * with a resonance model into generated companion lines, and later rewrites element values in
 * place. ApplyDeclarations first reads the statements, then computes the TUN values from the trim
 * lists, and links elements last, because the links point into the task's own lists. ExpandModels
 * names companions lp., cp. or rp. plus the element's name; UpdateModels and ApplyLets find them
 * again by those names, so the generated lines must have become elements before either meets a MOD
 * element. The F and Q stored in an element let a LET recompute its companions.
 */
#include "tasks/variants.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <unordered_set>

#include "base/constants.h"
#include "base/messages.h"
#include "base/number_format.h"
#include "circuit/element_walk.h"
#include "circuit/sparam_blocks.h"
#include "input/line_store.h"
#include "input/places.h"
#include "input/scanner.h"
#include "input/statement.h"
#include "tasks/value_list.h"

namespace zel {

namespace {

constexpr char kTunForm[] = "$TUN reads `$TUN name trim LIN offset slope`: the value is offset + slope * trim";

// The two names are taken by word position, the numbers from behind LIN, which is searched in
// upper case so that `lin` works too. `$TUN t1 p LIN 5 2` gives offset 5 and slope 2, so a trim
// value of 3 becomes 11.
void ReadTunDeclaration(const std::string& line, Task& task) {
  TunDecl& tun = task.tunings.emplace_back();
  tun.line = line;
  tun.name = CutName(WordAfterStatement(line, 1));
  tun.trimName = CutName(WordAfterStatement(line, 2));
  const auto lin = UpperCase(line).find("LIN");
  if (lin == std::string::npos) FatalErrorAtLine(3, line, kTunForm);
  Scanner sc;
  sc.SetLine(line);
  // The index from find counts from 0 and is raised by 1 for the scanner; the offset is then read
  // from the position SkipTo returns.
  sc.end = sc.SkipTo(kBlank, kBlank, static_cast<int>(lin) + 1);
  sc.ReadReal();
  tun.offset = sc.real;
  sc.ReadReal();
  tun.slope = sc.real;
  if (sc.error) FatalErrorAtLine(3, line, kTunForm);
}

std::string CompanionLine(const std::string& name, int node1, int node2, double value) {
  return name + "    " + std::to_string(node1) + " " + std::to_string(node2) + "    " + FormatE23(value);
}

// Returns the first element with exactly this name, upper and lower case kept apart, or nullptr.
// The pointer leads into the list itself, so callers change the element through it.
template <typename Rec>
Rec* FindByName(std::deque<Rec>& list, const std::string& name) {
  for (Rec& e : list)
    if (e.name == name) return &e;
  return nullptr;
}

// Writes new companion values into the companion elements of a MOD element.
// A missing companion ends the run with `error`, showing `line` extended by
// "NO xx FOUND FOR name" for error 31.
void UpdateCompanions(Circuit& circuit, char letter, const std::string& name, double value, double f, double q,
                      int error, const std::string& line) {
  const ModelCompanions m = ComputeCompanions(letter, value, f, q);
  // Each setter below uses its pointer straight after calling fail, which relies on
  // FatalErrorAtLine not returning.
  auto fail = [&](const char* prefix) {
    FatalErrorAtLine(error, error == 31 ? line + "NO " + prefix + " FOUND FOR " + name : line);
  };
  auto setL = [&] {
    LRec* lp = FindByName(circuit.lList, "lp." + name);
    if (lp == nullptr) fail("lp");
    lp->value = m.l;
  };
  auto setC = [&] {
    RcRec* cp = FindByName(circuit.cList, "cp." + name);
    if (cp == nullptr) fail("cp");
    cp->value = m.c;
  };
  auto setR = [&] {
    RcRec* rp = FindByName(circuit.rList, "rp." + name);
    if (rp == nullptr) fail("rp");
    rp->value = m.r;
  };
  // Each pair must match the companions ExpandModelList generates for that letter; C takes the
  // default branch.
  switch (letter) {
    case 'R': setL(); setC(); break;
    case 'L': setR(); setC(); break;
    default: setR(); setL(); break;
  }
}

// Reads F and Q after position `from` of `line`; false when a read fails.
bool ReadModel(const std::string& line, int from, double& f, double& q) {
  // f and q are written even when a read fails, so callers must test the result before they use
  // them.
  Scanner sc;
  sc.SetLine(line);
  sc.end = from;
  sc.ReadReal();
  f = sc.real;
  sc.ReadReal();
  q = sc.real;
  return !sc.error;
}

template <typename Rec>
void ExpandModelList(std::deque<Rec>& list, char letter, Circuit& circuit, const TaskList& tasks,
                     std::vector<std::string>& generated) {
  for (Rec& e : list) {
    if (e.kind != VariantKind::kMod) continue;
    // Only the first task's declarations are searched here; the models of later tasks are applied
    // by UpdateModels.
    const std::string* model = nullptr;
    if (!tasks.empty()) {
      for (const std::string& line : tasks.front().declarations) {
        const std::string upper = UpperCase(line);
        if (upper.find("$MOD") != std::string::npos && upper.find("FQ") != std::string::npos &&
            line.find(e.ref) != std::string::npos) {
          model = &line;
          break;
        }
      }
    }
    if (model == nullptr) FatalErrorAtLine(26, e.line);
    Scanner sc;
    sc.SetLine(*model);
    const int at = static_cast<int>(model->find(e.ref)) + 1;
    double f = 0.0, q = 0.0;
    if (!ReadModel(*model, sc.SkipTo(kBlank, kBlank, at), f, q)) FatalErrorAtLine(26, e.line);
    // omega and Q both end up as divisors for every letter (for R, Q enters the capacitance
    // through the inductance), so a zero must stop here. The model's line is shown, not the
    // element's.
    if (f == 0.0 || q == 0.0) FatalErrorAtLine(27, *model);

    const ModelCompanions m = ComputeCompanions(letter, e.value, f, q);
    // Kept before node2 is moved, because the companions must still end at the element's original
    // second node.
    const int oldNode2 = e.node2;
    // The new node puts the companion in series with the element, while cp spans the original
    // pair. With highestNode 5, R1 between 1 and 2 becomes R1 1-6, lp.R1 6-2 and cp.R1 1-2.
    if (letter == 'R' || letter == 'L') {
      const int node = ++circuit.highestNode;
      e.node2 = node;
      if (letter == 'R') {
        generated.push_back(CompanionLine("lp." + e.name, node, oldNode2, m.l));
      } else {
        generated.push_back(CompanionLine("rp." + e.name, node, oldNode2, m.r));
      }
      generated.push_back(CompanionLine("cp." + e.name, e.node1, oldNode2, m.c));
    } else {
      // A capacitor gets both companions in series and so needs two nodes. With highestNode 5, C1
      // between 1 and 2 becomes C1 1-6, rp.C1 6-7 and lp.C1 7-2.
      const int m1 = circuit.highestNode + 1, m2 = circuit.highestNode + 2;
      circuit.highestNode += 2;
      e.node2 = m1;
      generated.push_back(CompanionLine("rp." + e.name, m1, m2, m.r));
      generated.push_back(CompanionLine("lp." + e.name, m2, oldNode2, m.l));
    }
    // ApplyLets passes these to UpdateCompanions when it changes the element's value.
    e.modelF = f;
    e.modelQ = q;
  }
}

// The element's own value and nodes stay as they are; only the stored F and Q and the companion
// values change. Elements that refer to another model are left alone.
template <typename Rec>
void UpdateModelList(std::deque<Rec>& list, char letter, Circuit& circuit, const std::string& model, double f,
                     double q, const std::string& line) {
  for (Rec& e : list) {
    if (e.kind != VariantKind::kMod || e.ref != model) continue;
    e.modelF = f;
    e.modelQ = q;
    UpdateCompanions(circuit, letter, e.name, e.value, f, q, 31, line);
  }
}

// Passes over elements that take their value from a declaration, so for setComplex such an element
// counts as not found and ends in error 43.
template <typename Rec>
Rec* FindPlain(std::deque<Rec>& list, const std::string& name) {
  for (Rec& e : list)
    if (e.name == name && e.kind == VariantKind::kPlain) return &e;
  return nullptr;
}

}  // namespace

// Q is the ratio of reactance to resistance at F, and the capacitance resonates with the
// inductance there. With omega 10 and Q 5, R = 2 gives l = 1 and c = 0.01; L = 1 gives r = 2 and c
// = 0.01; C = 0.01 gives l = 1 and r = 2, the same circuit each time. The field of the element's
// own kind stays 0. F and Q must not be 0, which ExpandModelList and UpdateModels check.
ModelCompanions ComputeCompanions(char letter, double value, double f, double q) {
  const double omega = AngularFrequency(f);
  ModelCompanions m;
  switch (letter) {
    case 'R':
      m.l = value * q / omega;
      m.c = 1.0 / (omega * omega * m.l);
      break;
    case 'L':
      m.r = omega * value / q;
      m.c = 1.0 / (omega * omega * value);
      break;
    default:  // C
      m.l = 1.0 / (omega * omega * value);
      m.r = omega * m.l / q;
      break;
  }
  return m;
}

void ApplyDeclarations(Task& task, Circuit& circuit, InputLines& input, Logs& logs, int& lastCofactorSequence) {
  for (auto it = task.declarations.cbegin(); it != task.declarations.cend(); ++it) {
    const std::string letters = StatementLetters(*it, 2);
    if (letters.empty()) continue;
    // One letter settles D and V, but TRIM and TUN share the T and need two. Statements that match
    // no branch, such as $MOD, are passed over.
    if (letters[0] == 'D') {
      ParseCofactor(*it, task.cofactorDefs, lastCofactorSequence, *it);
    } else if (letters[0] == 'V') {
      VarModel& model = task.varModels.emplace_back();
      model.name = StatementName(*it);
      model.line = *it;
      // Moving the iterator to the last line the list consumed keeps its continuation lines from
      // being taken for statements; the loop then steps to the line after it.
      it = ReadValueList(ListStatement::kVar, task.declarations, it, model.values, input, logs);
      model.isComplex = model.values.isComplex;
    } else if (letters == "TR") {
      TrimParameter& trim = task.trims.emplace_back();
      trim.name = StatementName(*it);
      trim.line = *it;
      it = ReadValueList(ListStatement::kTrim, task.declarations, it, trim.values, input, logs);
    } else if (letters == "TU") {
      ReadTunDeclaration(*it, task);
    }
  }

  // A separate pass after reading, so a $TUN may stand before the $TRIM it names. The first trim
  // of that name is used.
  for (TunDecl& tun : task.tunings) {
    const TrimParameter* trim = nullptr;
    for (const TrimParameter& t : task.trims)
      if (t.name == tun.trimName) {
        trim = &t;
        break;
      }
    if (trim == nullptr) FatalErrorAtLine(11, tun.line);
    // The list ends up with one entry per trim value, in the trim's order: offset 5 and slope 2
    // turn 1, 2, 3 into 7, 9, 11.
    tun.values.items.clear();
    for (const ComplexItem& t : trim->values.items) tun.values.items.push_back({tun.slope * t.re + tun.offset, 0.0});
  }

  // The links are pointers to entries of std::list, which stay valid while the list grows but not
  // after an entry is removed, so the task must keep its lists as long as the elements use them.
  TunedElementWalk(circuit, [&](char, std::size_t, auto& e) { LinkByName(e, e.tunLink, task.tunings, 14); });
  // A B element's G elements take the VAR lists of its $MAT block: without
  // the block the user's B line is the one to name.
  for (const BRec& b : circuit.bList) {
    // The list of the first G element stands for the whole block: for block F1 the name looked for
    // is GMAT11.F1.
    const bool declared = std::any_of(task.varModels.begin(), task.varModels.end(),
                                      [&b](const VarModel& m) { return m.name == "GMAT11." + b.blockName; });
    if (declared) continue;
    const std::string generated = BlockElementLinesOf(b).front();
    // The suggested statement counts ports as nodes less one, so a B element with three nodes is
    // told to add S2P.
    throw FatalErrorException(12, generated)
        .WithPlaceLine(b.line)
        .WithReason(b.name + " refers to the block " + b.blockName + ", but no $MAT statement of task " +
                    std::to_string(task.number) + " reads it: add `$MAT S" + std::to_string(b.nodeCount - 1) + "P " +
                    b.blockName + " file`");
  }
  // Runs after the block check, so that an undeclared block is reported with the B line and not
  // through one of its G elements.
  ElementWalk(circuit, [&](char, std::size_t, auto& e) {
    if (e.kind == VariantKind::kVar) LinkByName(e, e.varLink, task.varModels, 12);
  });
  // A list no element refers to changes nothing.
  const std::unordered_set<std::string> referred = ListsReferred(circuit, VariantKind::kVar);
  for (const VarModel& model : task.varModels) {
    if (referred.count(model.name) == 0)
      WarnAtLine(input, logs, model.line,
                 "no element refers to $VAR " + model.name + " (an element takes it as `C1 2 0 VAR " + model.name +
                     "`): the list is not used");
  }
}

// Each call continues from the highestNode the one before left, so this order fixes both the node
// numbers and the order of the generated lines. Expanded elements keep the kind kMod, so a second
// call would expand them again.
void ExpandModels(Circuit& circuit, const TaskList& tasks, std::vector<std::string>& generated) {
  ExpandModelList(circuit.rList, 'R', circuit, tasks, generated);
  ExpandModelList(circuit.lList, 'L', circuit, tasks, generated);
  ExpandModelList(circuit.cList, 'C', circuit, tasks, generated);
}

// Lines are applied in order, so of two models with the same name the later one holds. A model no
// element refers to changes nothing.
void UpdateModels(const Task& task, Circuit& circuit) {
  for (const std::string& line : task.declarations) {
    const std::string upper = UpperCase(line);
    if (upper.find("$MOD") == std::string::npos || upper.find("FQ") == std::string::npos) continue;
    Scanner sc;
    sc.SetLine(line);
    // Leaves the scanner on the model's name: in `$MOD FQ m1 1e9 50` that is m1, and ReadModel
    // goes on from its end.
    PastWords(sc, 2);
    const std::string model = sc.error ? std::string() : CutName(sc.Text(sc.start, sc.end));
    double f = 0.0, q = 0.0;
    if (sc.error || !ReadModel(line, sc.end, f, q) || f == 0.0 || q == 0.0) FatalErrorAtLine(32, line);
    UpdateModelList(circuit.rList, 'R', circuit, model, f, q, line);
    UpdateModelList(circuit.lList, 'L', circuit, model, f, q, line);
    UpdateModelList(circuit.cList, 'C', circuit, model, f, q, line);
  }
}

// Works in two passes, so a malformed $LET ends the run before any element has changed. If two
// commands name the same element, the later one holds.
void ApplyLets(Task& task, Circuit& circuit) {
  task.lets.clear();
  for (const std::string& line : task.commands) {
    if (StatementLetters(line, 2) != "LE") continue;
    LetEntry& let = task.lets.emplace_back();
    let.line = line;
    let.name = CutName(WordAfterStatement(line, 1));
    Scanner sc;
    sc.SetLine(line);
    PastWords(sc, 1);
    sc.ReadReal();
    if (sc.error) FatalErrorAtLine(3, line, "$LET reads an element's name and its value: `$LET R1 2k` (or re im)");
    let.re = sc.real;
    sc.ReadReal();
    // The second number is optional, so a failed read here marks a real value and is no error:
    // `$LET Y1 2 3` gives 2 + 3j, `$LET Y1 2` gives 2 with im 0.
    let.isComplex = !sc.error;
    let.im = let.isComplex ? sc.real : 0.0;
  }

  for (const LetEntry& let : task.lets) {
    // The name's first letter selects the list, in either case. The cast to unsigned char is
    // needed because toupper is undefined for negative char values.
    const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(let.name.empty() ? ' ' : let.name[0])));
    auto setComplex = [&](auto& list) {
      auto* e = FindPlain(list, let.name);
      if (e == nullptr) FatalErrorAtLine(43, let.line);
      e->re = let.re;
      e->im = let.im;
    };
    // Unlike setComplex this accepts MOD elements, whose companions depend on the value and must
    // be recomputed with it; a companion that is not found ends in error 44.
    auto setValue = [&](auto& list) {
      auto* e = FindByName(list, let.name);
      if (e == nullptr) FatalErrorAtLine(43, let.line);
      e->value = let.re;
      if (e->kind == VariantKind::kMod)
        UpdateCompanions(circuit, letter, e->name, e->value, e->modelF, e->modelQ, 44, let.line);
    };
    switch (letter) {
      case 'Y': setComplex(circuit.yList); break;
      case 'G': setComplex(circuit.gList); break;
      case 'Z': setComplex(circuit.zList); break;
      case 'R': setValue(circuit.rList); break;
      case 'C': setValue(circuit.cList); break;
      case 'L': setValue(circuit.lList); break;
      default: break;
    }
  }
}

}  // namespace zel
