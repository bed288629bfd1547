/*
 * Finds the element values at which a circuit with a generator balances, and the sensitivities of
 * that solution. In both methods a preparation replaces the task's cofactor definitions, and the
 * later steps pick these by position, so their order is binding. The first method solves a
 * quadratic at each frequency from four finished cofactors. The second runs its own sweeps inside
 * a Newton search that moves a trim parameter until the transfer function is real. ConverterState
 * carries the command, solutions and sensitivities between the steps, and a follow-up task may be
 * inserted once a solution exists.
 */
#include "engine/converter.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cctype>
#include <cmath>
#include <complex>
#include <iterator>
#include <list>
#include <type_traits>

#include "base/messages.h"
#include "circuit/element_walk.h"
#include "engine/cofactor.h"
#include "input/scanner.h"

namespace zel {

namespace {

using Complex = std::complex<double>;

// The place of the first GEN element named `name` in `list`, or the list's size.
template <typename Rec>
std::size_t FindGen(const std::deque<Rec>& list, const std::string& name) {
  // Name and variant must both match, so an element of the same name but another variant is passed
  // over; among duplicates the first wins.
  for (std::size_t i = 0; i < list.size(); ++i)
    if (list[i].name == name && list[i].kind == VariantKind::kGen) return i;
  return list.size();
}

// The GEN element named `token`, looked up by its first letter: any letter
// but G, R, Y is error 3, no GEN element of that name error 15.
GeneratorElement FindGenerator(const Circuit& circuit, const std::string& token, const std::string& line) {
  // An empty token gets a blank as its letter and so ends in the default branch with error 3. The
  // index stored by `fill` is a place in the list of that letter only, so letter and index belong
  // together.
  GeneratorElement g;
  g.name = CutName(token);
  g.letter = static_cast<char>(std::toupper(static_cast<unsigned char>(token.empty() ? ' ' : token[0])));
  auto fill = [&](const auto& list) {
    g.index = FindGen(list, g.name);
    if (g.index == list.size())
      FatalErrorAtLine(15, line, "no " + std::string(1, g.letter) + " element named " + g.name +
                                     " has the variant GEN (a generator is declared as " + std::string(1, g.letter) +
                                     "<name> <nodes> GEN)");
    const auto& e = list[g.index];
    g.node1 = e.node1;
    g.node2 = e.node2;
    g.groups = MergeGroups(e);
  };
  switch (g.letter) {
    case 'G': fill(circuit.gList); break;
    case 'R': fill(circuit.rList); break;
    case 'Y': fill(circuit.yList); break;
    default:
      FatalErrorAtLine(3, line, "'" + token + "' is no generator: a generator is a G, R or Y element of the variant GEN");
  }
  // The solved x enters the equations as an admittance, so for an R element FollowUpOf has to take
  // its reciprocal.
  g.reciprocal = g.letter == 'R';
  return g;
}

// A preparation replaces the command's values and the solution; the
// follow-up tasks and the sensitivity lists stay.
void ResetConverter(ConverterState& conv, const std::string& command) {
  // evaluationsLeft is left alone here, so the Newton searches of later commands draw on what
  // earlier ones left of the budget.
  conv.command = command;
  conv.x = GeneratorElement{};
  conv.y = GeneratorElement{};
  conv.trimName.clear();
  conv.tolerance = 0.0;
  conv.iterationLimit = 0;
  conv.solutionProbable = true;
  conv.rconvResults.clear();
  conv.sconvResults.clear();
  conv.sconvTf.clear();
  conv.newtonTrace.clear();
  conv.followUps = 0;
}

// Replaces the task's definitions by `texts`, recorded in order at the head
// of its declarations; `tags` (if any) gives the element of each text.
void ReplaceDefinitions(Task& task, const std::vector<std::string>& texts, int& lastSequence,
                        const std::vector<ElementTag>& tags = {}) {
  // The old definitions go first, so the new ones start at the front of the list, where the
  // solvers look for them. The sequence numbers continue from lastSequence instead of starting
  // again. A tag list shorter than `texts` leaves the remaining definitions without an element.
  task.cofactorDefs.clear();
  for (std::size_t i = 0; i < texts.size(); ++i) {
    ParseCofactor(texts[i], task.cofactorDefs, lastSequence, texts[i]);
    if (i < tags.size()) task.cofactorDefs.back().element = tags[i];
  }
  task.declarations.insert(task.declarations.begin(), texts.begin(), texts.end());
}

// Re((c + x e) / (a + x b)).
double Ratio(double x, const CofactorValue& a, const CofactorValue& b, const CofactorValue& c,
             const CofactorValue& e) {
  // The quotient is formed with the conjugate of the denominator: (1 + 2j) / (1 + 1j) gives (1 +
  // 2) / 2 = 1.5. At a root x of the quadratic the imaginary part vanishes, so this real part is
  // then the whole ratio.
  const double cr = c.re + x * e.re, ci = c.im + x * e.im;
  const double ar = a.re + x * b.re, ai = a.im + x * b.im;
  return (cr * ar + ci * ai) / (ar * ar + ai * ai);
}

// Both ratios negative: the root whose ratio lies within 0.001 .. 1e9 in
// magnitude when only one does, otherwise the positive one.
double RootWithinBounds(double t1, double t2, double r1, double r2) {
  // The two tests differ only for a magnitude exactly on a bound, which is neither inside nor
  // beyond. With r1 = -2 and r2 = -5e9 the path goes through kP2 to t1; with the two exchanged it
  // goes through kP2 to t2. Both inside, both outside, or one exactly on a bound with the other
  // inside lead to kP3.
  auto outside = [](double r) { return std::fabs(r) >= 1e9 || std::fabs(r) <= 0.001; };
  auto beyond = [](double r) { return std::fabs(r) > 1e9 || std::fabs(r) < 0.001; };
  enum class Step { kP1, kP2, kP3 };
  Step step = Step::kP1;  // P0
  if (!outside(r1) && beyond(r2)) step = Step::kP2;
  if (step == Step::kP1) {
    if (outside(r2)) {
      step = Step::kP3;
    } else {
      step = beyond(r1) ? Step::kP2 : Step::kP3;
    }
  }
  if (step == Step::kP2) {
    if (outside(r1)) return t2;
    if (beyond(r2)) return t1;
    return t2;
  }
  return t1 > 0 ? t1 : t2;  // P3
}

// The root x of O x^2 + U x + V = 0 at one point; clears `probable` when the
// choice is ambiguous.
double ChooseRoot(double o, double u, double v, double delta, const CofactorValue& a, const CofactorValue& b,
                  const CofactorValue& c, const CofactorValue& e, bool& probable) {
  // Without the square term the equation is linear. Without the constant term one root is 0, and
  // the other one is taken.
  if (o == 0.0) return -v / u;
  if (v == 0.0) return -u / o;
  const double root = std::sqrt(delta);
  const double t1 = (root - u) / (2 * o);
  const double t2 = (-u - root) / (2 * o);
  const double r1 = Ratio(t1, a, b, c, e);
  const double r2 = Ratio(t2, a, b, c, e);
  // Just one negative ratio settles the choice, because SolveRconv forms y as -1 / ratio: ratios
  // of -0.5 and 0.2 would give y = 2 and y = -5, and the positive one is wanted. `probable` is
  // left untouched in this case.
  if ((r1 < 0) != (r2 < 0)) return r1 < 0 ? t1 : t2;
  probable = false;
  // Approximate roots for the case that 4 O V is small against U^2. With O = 1, U = 1000 and V = 1
  // they are -0.001 and -1000. The sign of U decides which of them belongs to t1, so that each
  // root is compared with its own approximation.
  const double a1 = u > 0 ? -v / u : -u / o;
  const double a2 = u > 0 ? -u / o : -v / u;
  const bool c1 = std::fabs(t1 / a1 - 1) < 0.001;
  const bool c2 = std::fabs(t2 / a2 - 1) < 0.001;
  // A root within 0.1 percent of its approximation shows that the two roots lie far apart. Since
  // both ratios have the same sign by now, this applies only when both are negative, and t1 has
  // precedence.
  if ((c1 && r1 < 0) || (c2 && r2 < 0)) return (c1 && r1 < 0) ? t1 : t2;
  // Equal signs make this the case of two ratios that are not negative. Roots of opposite sign
  // give the positive one, others t1.
  if (r1 >= 0 || r2 >= 0) {
    if (t1 * t2 >= 0) return t1;
    return t1 > 0 ? t1 : t2;
  }
  return RootWithinBounds(t1, t2, r1, r2);
}

// The value of `def` at point `i` (0 + 0j past its end).
CofactorValue At(const CofactorDef& def, std::size_t i) {
  return i < def.results.size() ? def.results[i] : CofactorValue{};
}

// The four cofactors of a point as plain doubles for the quadratic. Values
// within 2^-120 .. 2^120 are taken as they are (their products of four stay
// inside the double range). Otherwise all four are multiplied by one power
// of two that brings the largest to about 1: O, U and V are products of two
// cofactors each and the root and the ratios are quotients of equal
// degree, so a common factor changes none of them.
void CommonScale(CofactorValue* v, int count) {
  bool plain = true;
  for (int i = 0; i < count; ++i) plain = plain && WithinPlainRange(v[i], 120);
  if (plain) return;
  // LONG_MIN marks that no usable value was found. Zeros and non-finite values do not count
  // towards the largest exponent, and if there is nothing else the values stay as they are.
  long top = LONG_MIN;
  for (int i = 0; i < count; ++i) {
    const ScaledComplex x = Normalized(v[i]);
    if ((x.re != 0.0 || x.im != 0.0) && std::isfinite(x.re) && std::isfinite(x.im)) top = std::max(top, long{x.scale});
  }
  if (top == LONG_MIN) return;
  for (int i = 0; i < count; ++i) {
    const ScaledComplex x = Normalized(v[i]);
    // Exponents 400 and 390 give shifts of 0 and -10. The floor of -2000 keeps the shift within an
    // int, and a value of about 1 shifted that far is already 0 as a double.
    const long shift = std::max(long{x.scale} - top, -2000L);
    v[i] = {std::ldexp(x.re, static_cast<int>(shift)), std::ldexp(x.im, static_cast<int>(shift)), 0};
  }
}

// Visits the elements in ElementWalk order (GEN elements passed over) that
// have a pair of derivative definitions, each with its pair.
template <typename Visit>
void WalkElements(const Circuit& c, const DerivativePairs& pairs, Visit&& visit) {
  ElementWalk(c, [&](char letter, std::size_t index, const auto& e) {
    if (e.kind == VariantKind::kGen) return;
    const DerivativePairs::Pair pair = pairs.Find(letter, index);
    if (pair.Complete()) visit(letter, e, *pair.numerator, *pair.denominator);
  });
}

// Visits the TUN elements (Y, G, R, C, L) that have a pair of derivative
// definitions (PrepareSconv made them), each with its pair.
template <typename Visit>
void WalkTunedElements(const Circuit& c, const DerivativePairs& pairs, Visit&& visit) {
  TunedElementWalk(c, [&](char letter, std::size_t index, const auto& e) {
    const DerivativePairs::Pair pair = pairs.Find(letter, index);
    if (pair.Complete()) visit(letter, e, *pair.numerator, *pair.denominator);
  });
}

// The type test is made at compile time, so for a ZRec the access to tunLink is not even
// instantiated. Elements of other variants also give null, which callers have to test.
template <typename Rec>
const TunDecl* TunOf(const Rec& e) {
  if constexpr (std::is_same_v<Rec, ZRec>) {
    return nullptr;
  } else {
    return e.kind == VariantKind::kTun ? e.tunLink : nullptr;
  }
}

// The TUN declarations tuned by the trim parameter `trim`, checked to hold
// an entry for each of `points` points (error 3, the statement shown).
std::vector<TunDecl*> TunedBy(Task& task, const TrimParameter& trim, std::size_t points) {
  if (trim.values.items.size() < points)
    FatalErrorAtLine(3, trim.line, "the trim parameter " + trim.name + " has " + std::to_string(trim.values.items.size()) +
                                       " values for " + std::to_string(points) + " points: it needs one value a point");
  // The pointers lead into task.tunings, so they hold only while that container is not changed.
  // RunNewton writes the tuned values through them.
  std::vector<TunDecl*> tuned;
  for (TunDecl& tun : task.tunings) {
    if (tun.trimName != trim.name) continue;
    if (tun.values.items.size() < points)
      FatalErrorAtLine(3, tun.line, "the tuned element " + tun.name + " has " + std::to_string(tun.values.items.size()) +
                                        " values for " + std::to_string(points) + " points: it needs one value a point");
    tuned.push_back(&tun);
  }
  return tuned;
}

// The total is the sequence number of the last definition, so the list must not be empty.
std::string ComputingLine(const CofactorDef& def, const Task& task) {
  return "COMPUTING:" + def.name + "   PROGRESS:" + std::to_string(def.sequence) + " OF " +
         std::to_string(task.cofactorDefs.back().sequence);
}

}  // namespace

// The four definitions are read back by SolveRconv in just this order as a, b, c and e. Both
// generators are looked up before the definitions are replaced, as their groups make up the texts;
// DYX joins the groups of both.
void PrepareRconv(Task& task, ConverterState& conv, int& lastSequence, Circuit& circuit, Logs& logs) {
  logs.PostInfo("PREPARING GENERATIVE CONVERTER ANALYSIS ");
  const RconvCommand command = ReadRconvCommand(task);
  ResetConverter(conv, command.line);
  conv.x = FindGenerator(circuit, command.first, command.line);
  conv.y = FindGenerator(circuit, command.second, command.line);
  ReplaceDefinitions(task,
                     {"D   (0+0)(0+0)", "DX  " + conv.x.groups, "DY  " + conv.y.groups,
                      "DYX " + conv.x.groups + "," + conv.y.groups},
                     lastSequence);
}

ConverterFollowUp FollowUpOf(const ConverterState& conv, bool sconv) {
  ConverterFollowUp f;
  f.command = conv.command;
  f.sconv = sconv;
  f.yGroups = conv.y.groups;
  f.yNode1 = conv.y.node1;
  f.yNode2 = conv.y.node2;
  if (sconv) return f;
  f.x = {conv.x.letter, conv.x.index, conv.x.name};
  f.xGroups = conv.x.groups;
  f.xValues.reserve(conv.rconvResults.size());
  for (const ValuePair& r : conv.rconvResults) f.xValues.push_back(conv.x.reciprocal ? 1 / r.first : r.first);
  return f;
}

double DiscriminantRounding(const CofactorValue& a, const CofactorValue& b, const CofactorValue& c,
                            const CofactorValue& e) {
  // The sums of the magnitudes of the products that make O, U and V: their
  // rounding errors are at most a few units of the last place of these.
  const double oBar = std::fabs(b.re * e.im) + std::fabs(e.re * b.im);
  const double uBar = std::fabs(a.re * e.im) + std::fabs(e.re * a.im) + std::fabs(b.re * c.im) + std::fabs(c.re * b.im);
  const double vBar = std::fabs(a.re * c.im) + std::fabs(c.re * a.im);
  // The bound is built from sums of magnitudes because O, U and V may be small through
  // cancellation while their rounding errors are not. The discriminant U^2 - 4 O V inherits errors
  // in proportion to both of its terms, so they are added here and not subtracted.
  return kDiscriminantUlps * 0x1p-53 * (uBar * uBar + 4 * oBar * vBar);
}

// Returns false at the first point without a real x, with the results of the points before it
// kept. With fewer than four definitions it returns true and leaves the results empty.
bool SolveRconv(const Task& task, ConverterState& conv) {
  conv.solutionProbable = true;
  conv.rconvResults.clear();
  if (task.cofactorDefs.size() < 4) return true;
  auto def = task.cofactorDefs.begin();
  const CofactorDef& dA = *def++;
  const CofactorDef& dB = *def++;
  const CofactorDef& dC = *def++;
  const CofactorDef& dE = *def;
  conv.rconvResults.reserve(task.frequencies.size());
  for (std::size_t i = 0; i < task.frequencies.size(); ++i) {
    CofactorValue point[4] = {At(dA, i), At(dB, i), At(dC, i), At(dE, i)};
    // Has to come before the products below, which could overflow or vanish with the raw values.
    // DiscriminantRounding gets the same scaled values, so its bound fits this discriminant.
    CommonScale(point, 4);
    const CofactorValue &a = point[0], &b = point[1], &c = point[2], &e = point[3];
    // The imaginary part of (c + x e) times the conjugate of (a + x b), sorted by powers of x; its
    // zeros make the ratio real. For a = 1, b = j, c = -4j, e = -1 this gives O = 1, U = 0, V = -4
    // and the roots 2 and -2.
    const double o = b.re * e.im - e.re * b.im;
    const double u = a.re * e.im - e.re * a.im + b.re * c.im - c.re * b.im;
    const double v = a.re * c.im - c.re * a.im;
    double delta = u * u - 4 * o * v;
    // At a double root rounding alone can push the discriminant below 0, which would wrongly count
    // as no solution.
    if (delta < 0 && -delta <= DiscriminantRounding(a, b, c, e)) delta = 0.0;  // a double root
    if (delta < 0) return false;
    // The flag is only ever cleared, so one ambiguous point marks the whole solution.
    const double x = ChooseRoot(o, u, v, delta, a, b, c, e, conv.solutionProbable);
    // y balances a + x b + y (c + x e) = 0. In the example above x = 2 has the ratio -2 and gives
    // y = 0.5, while x = -2 has the ratio 2 and is passed over.
    const double y = -1 / Ratio(x, a, b, c, e);
    conv.rconvResults.push_back({x, y});
  }
  return true;
}

// Sets up the transfer function whose numerator DL has the groups of y and whose denominator is
// DM, then a derivative of each for every tuned element. The x generator stays empty, since the
// trim parameter takes its place as the unknown.
void PrepareSconv(Task& task, ConverterState& conv, TfCommand& tf, int& lastSequence, Circuit& circuit,
                  int maxIterations, Logs& logs) {
  logs.PostInfo("PREPARING SCONV - CONVERTER WITH SENSORS ANALYSIS");
  const SconvCommand command = ReadSconvCommand(task, maxIterations);
  ResetConverter(conv, command.line);
  conv.trimName = command.trimName;
  conv.tolerance = command.tolerance;
  conv.iterationLimit = command.iterationLimit;
  conv.y = FindGenerator(circuit, command.generator, command.line);

  tf.numeratorGroups = conv.y.groups;
  tf.denominatorGroups = "(0+0)(0+0)";
  std::vector<std::string> texts = {"DL " + conv.y.groups, "DM (0+0)(0+0)"};
  // DL and DM belong to no element, so their two blank tags only keep tags and texts in step. Each
  // tuned element adds two of both; two elements make six definitions, and DerivativePairs later
  // finds a pair by letter and index.
  std::vector<ElementTag> tags(2);  // the element of each text
  TunedElementWalk(circuit, [&](char letter, std::size_t index, const auto& e) {
    const std::string merge = MergeGroups(e);
    texts.push_back(DerivativeText("DL.", e.name, tf.numeratorGroups, merge));
    texts.push_back(DerivativeText("DM.", e.name, tf.denominatorGroups, merge));
    tags.insert(tags.end(), 2, ElementTag{letter, index});
  });
  ReplaceDefinitions(task, texts, lastSequence, tags);
}

// Searches at each frequency for the trim value tau that makes the transfer function T real. An
// evaluation sets the element values, sweeps all cofactors at that one frequency, and forms T and
// its derivative. The tau accepted last stays in the trim parameter and the tuned elements, so
// what runs afterwards sees the solution.
void RunNewton(Task& task, Circuit& circuit, AdmittanceMatrix& matrix, ConverterState& conv, TfState& tfState,
               bool trace, Logs& logs) {
  const std::size_t n = task.frequencies.size();
  conv.solutionProbable = true;
  conv.sconvResults.clear();
  conv.sconvTf.clear();
  conv.newtonTrace.clear();
  if (task.trims.empty() || task.cofactorDefs.size() < 2) return;
  TrimParameter& trim = task.trims.front();
  // Checks the lengths of the value lists before any sweep, since the loop indexes them by point.
  const std::vector<TunDecl*> tuned = TunedBy(task, trim, n);
  PrepareCofactors(task, circuit, logs);
  conv.sconvResults.reserve(n);
  conv.sconvTf.reserve(n);
  for (CofactorDef& def : task.cofactorDefs) def.results.reserve(1);
  tfState.elementTerm.assign(1, ValuePair{});
  // The sweeps and the transfer function work on lists of frequencies; here the list holds the
  // current point only, which is why results are read at index 0.
  std::vector<double> one(1);
  const CofactorDef& num = task.cofactorDefs.front();
  const CofactorDef& den = *std::next(task.cofactorDefs.begin());
  const DerivativePairs pairs(task.cofactorDefs);

  logs.progress().Expect(n);
  for (std::size_t p = 0; p < n; ++p) {
    if (p > 0) logs.progress().Advance();
    one[0] = task.frequencies[p];
    // The declared value of the trim parameter at this point is the starting value of the search.
    double tau = trim.values.items[p].re;
    for (int i = 1;; ++i) {
      // The budget is tested before it is spent, and it is shared by all points, so one slow point
      // leaves less for the others.
      if (conv.evaluationsLeft == 0)
        FatalErrorAtLine(3, conv.command,
                         "the Newton searches of the run reached their limit of evaluations (points times "
                         "iterations); lower the iteration limit or the number of points");
      --conv.evaluationsLeft;
      // Evaluate T at tau.
      trim.values.items[p] = {tau, 0.0};
      // The elements follow tau by their own offset and slope, and LoadPointValues must come after
      // this so that the circuit takes up the new values before the sweep.
      for (TunDecl* tun : tuned) tun->values.items[p] = {tun->offset + tun->slope * tau, 0.0};
      LoadPointValues(circuit, p);
      for (CofactorDef& def : task.cofactorDefs) {
        // Old results have to go, or index 0 would not belong to the current tau.
        def.results.clear();
        logs.PostProgress(ComputingLine(def, task));
        SweepCofactor(def, one, circuit, matrix);
      }
      ComputeTransferFunction(one, num, den, nullptr, tfState);
      const Complex t(tfState.rect[0].first, tfState.rect[0].second);

      // dT/dtau, summed over the TUN elements of the trim parameter.
      Complex g(0.0, 0.0);
      WalkTunedElements(circuit, pairs, [&](char letter, const auto& e, const CofactorDef& dl, const CofactorDef& dm) {
        const TunDecl* tun = TunOf(e);
        // Tuned elements of other trim parameters have derivative pairs too, but they do not move
        // with this tau.
        if (tun == nullptr || tun->trimName != trim.name) return;
        // The frequency list has one entry but the element's values have one per point, so p is
        // passed separately.
        ElementTermOf(letter, e, one, tfState, p);
        ComputeSensitivity(one, false, dl, dm, num, den, tfState);
        const Complex product = t * Complex(tfState.sens[0].first, tfState.sens[0].second);
        // The sensitivity is relative to the element value v = offset + slope * tau, so dT/dtau =
        // T * S * slope / v. With T = 2, S = 0.5, slope 3, offset 4 and tau 2, v is 10 and the
        // element adds 0.3.
        const double denominator = tau * tun->slope + tun->offset;
        g += Complex(product.real() * tun->slope / denominator, product.imag() * tun->slope / denominator);
      });
      // A Newton step on Im T = 0. As tau is real, the derivative of Im T is the imaginary part of
      // g: from tau = 1 with Im T = 0.2 and Im g = 0.5 it goes to 0.6.
      const double tauNew = tau - t.imag() / g.imag();
      // Only now may the results go, since the sensitivities above read them.
      for (CofactorDef& def : task.cofactorDefs) def.results.clear();

      // Accepted when real enough after a second evaluation, at the limit,
      // or when the step leads to no number (a zero derivative).
      const bool met = std::fabs(t.imag()) < std::fabs(t.real()) * conv.tolerance;
      // The count is compared after an evaluation, so a limit of 5 allows six of them and a limit
      // of 0 just one.
      const bool done = (met && i > 1) || i > conv.iterationLimit || !std::isfinite(tauNew);
      // Unlike the strict test for `met`, this one accepts equality, so an exactly real T with a
      // tolerance of 0 runs to the limit yet stays probable. The negation also catches a T that is
      // not a number.
      if (done && !(std::fabs(t.imag()) <= std::fabs(t.real()) * conv.tolerance)) conv.solutionProbable = false;
      logs.PostInfo("GS-FREQ#:" + std::to_string(p + 1) + " OF " + std::to_string(n) + " -ITERATION #:" +
                    std::to_string(i) + (done ? "- PASS" : "- FAIL"));
      if (trace) conv.newtonTrace.push_back({i == 1, one[0], i, done, tau, tauNew, t.real(), t.imag()});
      if (done) {
        // Records tau and not tauNew, because T was evaluated at tau and the two must belong
        // together.
        conv.sconvResults.push_back({tau, -1 / t.real()});
        conv.sconvTf.push_back({t.real(), t.imag()});
        break;
      }
      tau = tauNew;
    }
  }
}

// Call it after the solution, as FollowUpOf copies the results. The count of follow-ups goes along
// with the insertion and rises only when a task was really inserted.
void PrepareConverterSensitivity(TaskList& tasks, Task& current, ConverterState& conv, const RunSwitches& switches,
                                 bool sconv, Logs& logs) {
  logs.PostInfo(sconv ? "PREPARING SCONV CONVERTER SENSITIVITY ANALYSIS"
                      : "PREPARING RCONV CONVERTER SENSITIVITY ANALYSIS");
  if (InsertSensitivityTask(tasks, current, conv.followUps, FollowUpOf(conv, sconv), switches) != nullptr)
    ++conv.followUps;
}

// Works from finished cofactors in two walks: the first takes the sensitivity of the element
// standing for x, the second those of the remaining elements. The first two definitions must be
// numerator and denominator; with fewer than two the function returns with empty blocks.
void ComputeGrSensitivities(const Task& task, const Circuit& circuit, ConverterState& conv, TfState& tfState) {
  const std::vector<double>& points = task.frequencies;
  conv.sensHeading = conv.x.name;
  conv.trimSensitivity = false;
  conv.sensBlocks.clear();
  tfState.elementTerm.assign(points.size(), ValuePair{});
  if (task.cofactorDefs.size() < 2) return;
  const CofactorDef& num = task.cofactorDefs.front();
  const CofactorDef& den = *std::next(task.cofactorDefs.begin());
  // The element type is read from the first letter of the name, and an empty name fails the test
  // below.
  const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(conv.x.name.empty() ? ' ' : conv.x.name[0])));
  if (letter != 'R' && letter != 'G' && letter != 'Y')
    FatalErrorAtLine(3, conv.command, "the converter's element " + conv.x.name + " is no R, G or Y element");
  auto isReference = [&](const auto& e) { return e.kind == VariantKind::kVar && e.ref == conv.x.name; };

  const DerivativePairs pairs(task.cofactorDefs);
  bool found = false;
  // GEN elements are passed over in this walk, so x itself is not found; a VAR element of the same
  // letter that refers to it takes its place. If several do, the last one visited remains in
  // referenceSens.
  WalkElements(circuit, pairs, [&](char l, const auto& e, const CofactorDef& p, const CofactorDef& q) {
    if (l != letter || !isReference(e)) return;
    ElementTermOf(l, e, points, tfState);
    ComputeSensitivity(points, false, p, q, num, den, tfState);
    conv.referenceSens = tfState.sens;
    found = true;
  });
  if (!found)
    FatalErrorAtLine(3, conv.command, "no element of the variant VAR refers to " + conv.x.name +
                                          ": the converter's sensitivities need one");

  WalkElements(circuit, pairs, [&](char l, const auto& e, const CofactorDef& p, const CofactorDef& q) {
    // The reference already has its own result and must not appear among the blocks as well. C and
    // L elements are kept whatever they refer to.
    if (l != 'C' && l != 'L' && isReference(e)) return;
    ElementTermOf(l, e, points, tfState);
    ComputeSensitivity(points, false, p, q, num, den, tfState);
    // tfState.sens is overwritten for each element, so the block takes its copy before the walk
    // goes on.
    conv.sensBlocks.push_back({e.name, l, tfState.sens});
  });
}

// The counterpart for the trim parameter: its sensitivity is gathered from the elements it tunes.
// trimSens is set to one zero per point before any return, so it has the full length even without
// a trim parameter or definitions.
void ComputeGsSensitivities(const Task& task, const Circuit& circuit, ConverterState& conv, TfState& tfState) {
  const std::vector<double>& points = task.frequencies;
  conv.trimSensitivity = true;
  conv.sensBlocks.clear();
  tfState.elementTerm.assign(points.size(), ValuePair{});
  conv.trimSens.assign(points.size(), ValuePair{});
  conv.sensHeading = task.trims.empty() ? std::string() : task.trims.front().name;
  if (task.cofactorDefs.size() < 2) return;
  const CofactorDef& num = task.cofactorDefs.front();
  const CofactorDef& den = *std::next(task.cofactorDefs.begin());
  const DerivativePairs pairs(task.cofactorDefs);

  if (!task.trims.empty()) {
    const TrimParameter& trim = task.trims.front();
    // Starts from the zeros set above and adds one contribution per element tuned by the first
    // trim parameter. The trim values and the declaration go along because each element follows
    // the parameter with its own offset and slope.
    WalkElements(circuit, pairs, [&](char l, const auto& e, const CofactorDef& p, const CofactorDef& q) {
      const TunDecl* tun = TunOf(e);
      if (tun == nullptr || tun->trimName != trim.name) return;
      ElementTermOf(l, e, points, tfState);
      ComputeSensitivity(points, false, p, q, num, den, tfState);
      AccumulateTrimSensitivity(conv.trimSens, tfState.sens, trim.values, *tun);
    });
  }
  // No element is skipped for being tuned, so one that has contributed to trimSens gets a block of
  // its own as well.
  WalkElements(circuit, pairs, [&](char l, const auto& e, const CofactorDef& p, const CofactorDef& q) {
    ElementTermOf(l, e, points, tfState);
    ComputeSensitivity(points, false, p, q, num, den, tfState);
    conv.sensBlocks.push_back({e.name, l, tfState.sens});
  });
}

}  // namespace zel
