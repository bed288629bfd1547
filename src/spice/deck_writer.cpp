#include "spice/deck_writer.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <complex>
#include <map>
#include <set>
#include <sstream>

namespace zel::spice {

namespace {

constexpr int kMaxNodes = 200;
constexpr std::size_t kNameRoom = 24;  // zel keeps 32 characters; its expansions add prefixes

[[noreturn]] void Refuse(Logs& logs, const SourcePlace& place, const std::string& text) {
  logs.LocatedError(place, text);
  FatalError(47);
}

// The shortest text that reads back as the same double.
std::string Number(double v) {
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, v);
  return std::string(buffer, result.ptr);
}

// Words that zel finds anywhere in an element line and reads as a keyword.
constexpr const char* kKeywords[] = {"var", "tun", "gen", "mod", "par", "log", "lin"};

// The zel name of an element: its name from the inside out ("x1.x2.r1"
// becomes "r1.x2.x1"), keywords broken by a "_".
std::string ZelName(const NetElement& e) {
  std::string name = e.insideOut;
  for (const char* keyword : kKeywords) {
    for (std::size_t p = 0; (p = name.find(keyword, p)) != std::string::npos;) {
      name.insert(p + 1, "_");
      p += 2;
    }
  }
  return name;
}

class DeckWriter {
 public:
  DeckWriter(const Netlist& net, Logs& logs) : net_(net), logs_(logs) {}

  std::string Write() {
    const SourcePlace file{net_.file, 0};
    if (!net_.ac && net_.sensitivities.empty())
      Refuse(logs_, file, "no '.ac' analysis: zel computes AC responses only");
    PlanSources();
    Names();
    std::ostringstream body;
    EmitElements(body);
    std::ostringstream tasks;
    EmitTasks(tasks);
    std::ostringstream deck;
    deck << "* " << net_.title << "\n";
    deck << "* zel deck of the SPICE netlist " << net_.file << " (names in lower case)\n";
    if (std::any_of(net_.elements.begin(), net_.elements.end(),
                    [](const NetElement& e) { return e.name.find('.') != std::string::npos; }))
      deck << "* the element e of the subcircuit instance x2 placed in x1 is e.x2.x1\n";
    deck << "* nodes:\n";
    for (const auto& [number, names] : nodeNames_) deck << "*   " << number << " = " << names << "\n";
    for (const std::string& note : notes_) deck << "* " << note << "\n";
    deck << body.str() << "$END\n" << tasks.str();
    return deck.str();
  }

 private:
  // What becomes of each V and I source: drive, sense shorts, current port.
  struct SourcePlan {
    bool drive = false;
    std::vector<std::size_t> senses;  // F and H elements sensing it
    bool measured = false;
    std::pair<int, int> measure{-1, -1};  // the nodes of its current port
  };

  void PlanSources() {
    std::map<std::string, std::size_t> index;
    for (std::size_t i = 0; i < net_.elements.size(); ++i) index[net_.elements[i].name] = i;
    for (std::size_t i = 0; i < net_.elements.size(); ++i) {
      const NetElement& e = net_.elements[i];
      if ((e.letter == 'v' || e.letter == 'i') && e.ac) {
        plans_[i].drive = true;
        drives_.push_back(i);
      }
      if (e.letter == 'f' || e.letter == 'h') plans_[index.at(e.control)].senses.push_back(i);
    }
    const auto measure = [&](const Response& r) {
      if (r.kind == 'i') plans_[index.at(r.a)].measured = true;
    };
    for (const Response& r : net_.responses) measure(r);
    for (const Sensitivity& s : net_.sensitivities) measure(s.output);
    const SourcePlace where = net_.ac ? net_.ac->place : net_.sensitivities.front().sweep.place;
    if (drives_.empty()) Refuse(logs_, where, "no source with an AC magnitude: every response would be 0");
    const NetElement& first = net_.elements[drives_.front()];
    native_ = drives_.size() == 1 && first.acMagnitude == 1 && first.acPhase == 0;
    // Union of the nodes of every voltage source that is no part of the
    // small-signal circuit but its short.
    for (std::size_t i = 0; i < net_.elements.size(); ++i) {
      const NetElement& e = net_.elements[i];
      const SourcePlan& p = plans_[i];
      if (e.letter == 'v' && !p.drive && p.senses.empty() && !p.measured) Join(e.nodes[0], e.nodes[1]);
    }
  }

  std::string Find(const std::string& n) {
    auto it = parent_.find(n);
    if (it == parent_.end() || it->second == n) return n;
    return it->second = Find(it->second);
  }
  void Join(const std::string& a, const std::string& b) {
    std::string ra = Find(a), rb = Find(b);
    if (ra == rb) return;
    if (rb == "0") std::swap(ra, rb);  // ground stays the root
    parent_[rb] = ra;
    parent_[ra] = ra;
  }

  // The node number of a netlist node; numbers are given in order of use.
  int Node(const std::string& name) {
    const std::string root = Find(name);
    if (root == "0") {
      if (name != "0") Describe(0, name);
      return 0;
    }
    auto it = numbers_.find(root);
    if (it == numbers_.end()) it = numbers_.emplace(root, NewNode()).first;
    Describe(it->second, name);
    return it->second;
  }
  int NewNode() { return ++highest_; }
  void Describe(int number, const std::string& name) {
    std::string& names = nodeNames_[number];
    if (described_.insert(name).second) names += (names.empty() ? "" : " ") + name;
  }

  // Zel names for every element, unique and short enough.
  void Names() {
    std::set<std::string> taken;
    for (const NetElement& e : net_.elements) {
      std::string name = ZelName(e);
      if (name.size() > kNameRoom) name = name.substr(0, kNameRoom - 4) + "~" + std::to_string(names_.size());
      while (!taken.insert(Upper(name)).second) name += "_";
      if (name != e.insideOut) notes_.push_back("renamed: " + name + " is " + e.name);
      names_.push_back(name);
    }
  }
  static std::string Upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
  }

  // Counts the nodes zel's expansions will add, and refuses past 200.
  void Expansion(int added, const SourcePlace& place) {
    expansionNodes_ += added;
    CheckNodes(place);
  }
  void CheckNodes(const SourcePlace& place) {
    if (highest_ + expansionNodes_ > kMaxNodes)
      Refuse(logs_, place, "the circuit needs more than 200 nodes (" + std::to_string(highest_) +
                               " nodes and " + std::to_string(expansionNodes_) +
                               " for controlled sources, couplings and lines so far)");
  }

  void EmitElements(std::ostream& out) {
    if (!native_) {
      driveNode_ = NewNode();
      nodeNames_[driveNode_] = "(the 1 V port that feeds the AC sources)";
      out << "Vdrive " << driveNode_ << " 0\n";
    }
    PlanCouplings();
    for (std::size_t i = 0; i < net_.elements.size(); ++i) {
      const NetElement& e = net_.elements[i];
      const std::string& name = names_[i];
      const auto n = [&](std::size_t k) { return std::to_string(Node(e.nodes[k])); };
      switch (e.letter) {
        case 'l':
          if (couplings_.count(i)) {
            CoupledInductor(out, i);
            break;
          }
          [[fallthrough]];
        case 'r':
        case 'c':
          out << name << " " << n(0) << " " << n(1) << " " << Number(e.value) << "\n";
          break;
        case 'g':
        case 'e':
          out << name << " " << n(0) << " " << n(1) << " " << n(2) << " " << n(3) << " " << Number(e.value) << "\n";
          if (e.letter == 'e') Expansion(1, e.place);
          break;
        case 'f':
        case 'h':
          sensePorts_[i];  // filled when the source's chain is written
          pending_.push_back(i);
          break;
        case 'k': break;  // written with the coupled inductors

        case 't': Line(out, e, name); break;
        case 'v': VoltageSource(out, i); break;
        case 'i': CurrentSource(out, i); break;
        default: break;
      }
      CheckNodes(e.place);
    }
    // The mutual inductances: an inductor of value M fed by the current of
    // one winding gives the voltage that the E in the other adds.
    for (const Coupling& c : kList_) {
      const NetElement& k = net_.elements[c.k];
      for (int side = 0; side < 2; ++side) {
        const std::size_t from = c.l[side];
        std::string tag = names_[c.k] + "." + names_[from];
        if (tag.size() > kNameRoom) tag = names_[c.k] + "." + std::to_string(side + 1);
        out << "G" << tag << " 0 " << c.m[side] << " " << senseNode_.at(from) << " 0 1\n";
        out << "L" << tag << " " << c.m[side] << " 0 " << Number(c.mutual) << "\n";
      }
      notes_.push_back(names_[c.k] + ": M = " + Number(c.mutual) + " between " + names_[c.l[0]] + " and " +
                       names_[c.l[1]] + " (k = " + Number(k.value) + "), made of G" + names_[c.k] +
                       ".*, L" + names_[c.k] + ".* and E" + names_[c.k] + ".*");
    }
    // F and H last: their control ports are known once every chain is made.
    for (std::size_t i : pending_) {
      const NetElement& e = net_.elements[i];
      const auto [a, b] = sensePorts_.at(i);
      out << names_[i] << " " << Node(e.nodes[0]) << " " << Node(e.nodes[1]) << " " << a << " " << b << " "
          << Number(e.value) << "\n";
      Expansion(e.letter == 'f' ? 1 : 2, e.place);
    }
  }

  // Couplings. SPICE's sensitivities of coupled inductors keep M fixed, so
  // the coupling is built around each inductor rather than from its value:
  // the inductor L from a to a new node, then a sensor H of its current
  // (V(h) = i), then for each coupling an E that adds jωM times the other
  // winding's current, taken from an inductor of value M fed by that
  // current through a G. Dots at the first nodes, as in SPICE.
  struct Coupling {
    std::size_t k = 0;     // the K element
    std::size_t l[2]{};    // its two inductors
    double mutual = 0;     // M = k sqrt(L1 L2)
    int m[2]{};            // V(m[s]) = jωM times the current of l[s]
  };

  void PlanCouplings() {
    for (std::size_t i = 0; i < net_.elements.size(); ++i) {
      const NetElement& e = net_.elements[i];
      if (e.letter != 'k') continue;
      Coupling c;
      c.k = i;
      c.l[0] = Index(e.control);
      c.l[1] = Index(e.control2);
      c.mutual = e.value * std::sqrt(net_.elements[c.l[0]].value * net_.elements[c.l[1]].value);
      for (int side = 0; side < 2; ++side) couplings_[c.l[side]].push_back(kList_.size());
      kList_.push_back(c);
    }
  }

  void CoupledInductor(std::ostream& out, std::size_t i) {
    const NetElement& e = net_.elements[i];
    const int a = Node(e.nodes[0]), b = Node(e.nodes[1]);
    const std::vector<std::size_t>& mine = couplings_.at(i);
    // a -L- c[0] -H- c[1] -E- c[2] ... -E- b
    std::vector<int> chain;
    for (std::size_t k = 0; k <= mine.size(); ++k) {
      chain.push_back(NewNode());
      nodeNames_[chain.back()] = "(in the coupling of " + e.name + ")";
    }
    chain.push_back(b);
    const int sense = NewNode();
    nodeNames_[sense] = "(the current of " + e.name + ")";
    senseNode_[i] = sense;
    out << names_[i] << " " << a << " " << chain[0] << " " << Number(e.value) << "\n";
    out << "H" << names_[i] << " " << sense << " 0 " << chain[0] << " " << chain[1] << " 1\n";
    Expansion(2, e.place);
    for (std::size_t k = 0; k < mine.size(); ++k) {
      Coupling& c = kList_[mine[k]];
      for (int& m : c.m)
        if (m == 0) {
          m = NewNode();
          nodeNames_[m] = "(jwM times a current of " + net_.elements[c.k].name + ")";
        }
      const int other = c.l[0] == i ? 1 : 0;
      std::string tag = names_[c.k] + "." + names_[i];
      if (tag.size() > kNameRoom) tag = names_[c.k] + "." + std::to_string(2 - other);
      out << "E" << tag << " " << chain[k + 1] << " " << chain[k + 2] << " "
          << c.m[other] << " 0 1\n";
      Expansion(1, e.place);
    }
  }

  std::size_t Index(const std::string& spiceName) const {
    for (std::size_t i = 0; i < net_.elements.size(); ++i)
      if (net_.elements[i].name == spiceName) return i;
    return 0;
  }

  void Line(std::ostream& out, const NetElement& e, const std::string& name) {
    const int a = Node(e.nodes[0]), ref1 = Node(e.nodes[1]), b = Node(e.nodes[2]), ref2 = Node(e.nodes[3]);
    if (ref1 == ref2) {
      out << name << " " << a << " " << b << " " << ref1 << " " << Number(e.z0) << " " << Number(e.delay) << "\n";
      return;
    }
    // Port 2 has a reference of its own: the line ends in an ideal 1:1
    // transformer, as the two ports of a SPICE line are isolated.
    const int m = NewNode();
    nodeNames_[m] = "(port 2 of " + e.name + " before its 1:1 transformer)";
    out << name << " " << a << " " << m << " " << ref1 << " " << Number(e.z0) << " " << Number(e.delay) << "\n";
    out << "N" << name << " " << m << " " << ref1 << " " << b << " " << ref2 << " 1\n";
    notes_.push_back("N" + name + ": ideal 1:1 transformer isolating port 2 of " + e.name);
    Expansion(3, e.place);
  }

  // The chain of a voltage source from its + node to its - node.
  void VoltageSource(std::ostream& out, std::size_t i) {
    const NetElement& e = net_.elements[i];
    SourcePlan& p = plans_[i];
    const std::size_t parts = (p.drive ? 1 : 0) + p.senses.size() + (p.measured ? 1 : 0);
    if (parts == 0) return;  // a short: its nodes are one
    std::vector<int> chain{Node(e.nodes[0])};
    for (std::size_t k = 1; k < parts; ++k) {
      chain.push_back(NewNode());
      nodeNames_[chain.back()] = "(inside " + e.name + ")";
    }
    chain.push_back(Node(e.nodes[1]));
    std::size_t k = 0;
    const std::string& name = names_[i];
    if (p.drive) {
      const int a = chain[k], b = chain[k + 1];
      ++k;
      if (native_) {
        driveGroup_ = "(" + std::to_string(a) + "+" + std::to_string(b) + ")";
        out << name << " " << a << " " << b << "\n";
      } else if (e.acPhase == 0) {
        out << "E" << name << " " << a << " " << b << " " << driveNode_ << " 0 " << Number(e.acMagnitude) << "\n";
        notes_.push_back("E" + name + ": the AC signal of " + e.name + ", " + Number(e.acMagnitude) + " times Vdrive");
        Expansion(1, e.place);
      } else {
        const std::complex<double> s = std::polar(e.acMagnitude, e.acPhase * 3.14159265358979323846 / 180);
        const int m = NewNode();
        nodeNames_[m] = "(inside the AC signal of " + e.name + ")";
        out << "G" << name << " " << m << " " << b << " " << driveNode_ << " 0 " << Number(s.real() * 0.001) << " "
            << Number(s.imag() * 0.001) << "\n";
        out << "Gi" << name << " " << a << " " << m << " " << a << " " << m << " 0.001\n";
        out << "A" << name << " " << a << " " << b << " " << b << " " << m << "\n";
        notes_.push_back("G" + name + ", Gi" + name + ", A" + name + ": the AC signal of " + e.name + ", " +
                         Number(e.acMagnitude) + " at " + Number(e.acPhase) + " degrees times Vdrive");
      }
    }
    for (std::size_t f : p.senses) {
      sensePorts_[f] = {chain[k], chain[k + 1]};
      ++k;
    }
    if (p.measured) {
      p.measure = {chain[k], chain[k + 1]};
      out << (native_ && p.drive ? "Vi" : "") << name << " " << chain[k] << " " << chain[k + 1] << "\n";
      if (native_ && p.drive) notes_.push_back("Vi" + name + ": the short through which i(" + e.name + ") flows");
      measures_.push_back(i);
    }
  }

  void CurrentSource(std::ostream& out, std::size_t i) {
    const NetElement& e = net_.elements[i];
    if (!plans_[i].drive) {
      notes_.push_back(e.name + ": no AC signal, left open");
      return;
    }
    const int plus = Node(e.nodes[0]), minus = Node(e.nodes[1]);
    if (native_) {
      // A zel I port drives its current into its first node; the SPICE
      // source drives it out of its + node into its - node.
      driveGroup_ = "(" + std::to_string(minus) + "+" + std::to_string(plus) + ")";
      currentDrive_ = true;
      out << names_[i] << " " << minus << " " << plus << "\n";
      notes_.push_back(names_[i] + ": the SPICE nodes exchanged (a zel I port drives its first node)");
      return;
    }
    const std::complex<double> s = std::polar(e.acMagnitude, e.acPhase * 3.14159265358979323846 / 180);
    out << "G" << names_[i] << " " << plus << " " << minus << " " << driveNode_ << " 0 " << Number(s.real()) << " "
        << Number(s.imag()) << "\n";
    notes_.push_back("G" + names_[i] + ": the AC current of " + e.name + " times Vdrive");
  }

  // ------------------------------------------------------------ tasks

  static std::string Group(int a, int b) { return "(" + std::to_string(a) + "+" + std::to_string(b) + ")"; }

  // The shorts of every current port but `except`.
  std::string Shorts(std::size_t except) const {
    std::string s;
    for (std::size_t i : measures_) {
      if (i == except) continue;
      const auto [a, b] = plans_.at(i).measure;
      s += "," + Group(a, b) + Group(a, b);
    }
    return s;
  }

  // "$TF name=DL.../DM..." of a response; empty (with a warning) when the
  // response is 0 or names a node the circuit does not hold.
  std::string Transfer(const Response& r) {
    const std::string drive = native_ ? driveGroup_ : Group(driveNode_, 0);
    std::string num, den;
    if (r.kind == 'i') {
      const std::size_t i = Index(r.a);
      const auto [a, b] = plans_.at(i).measure;
      const std::string m = Group(a, b);
      num = "DL" + drive + m + Shorts(i);
      den = (currentDrive_ ? "DM" + m + m : "DM" + drive + drive + "," + m + m) + Shorts(i);
    } else {
      const auto known = [this](const std::string& n) { return n.empty() || n == "0" || Find(n) == "0" || numbers_.count(Find(n)); };
      if (!known(r.a) || !known(r.b)) {
        logs_.Warning(r.place, "'" + r.text + "' skipped: the node is connected to nothing that carries AC");
        return "";
      }
      const int a = Node(r.a), b = r.b.empty() ? 0 : Node(r.b);
      if (a == b) {
        logs_.Warning(r.place, "'" + r.text + "' skipped: it is 0 in AC analysis (the nodes are joined by a DC source)");
        return "";
      }
      num = "DL" + drive + Group(a, b) + Shorts(net_.elements.size());
      den = (currentDrive_ ? "DM(0+0)(0+0)" : "DM" + drive + drive) + Shorts(net_.elements.size());
    }
    return "$TF " + r.text + "=" + num + "/" + den + "\n";
  }

  void Frequencies(std::ostream& out, const Sweep& sweep) {
    out << "* .ac " << sweep.text << ": " << sweep.points.size() << " points\n$FREQ LIST";
    for (std::size_t k = 0; k < sweep.points.size(); ++k) {
      if (k > 0 && k % 6 == 0) out << "\n";
      out << " " << Number(sweep.points[k]);
    }
    out << "\n";
  }

  // zel computes at most 10 000 000 points in a run: a netlist asking for
  // more is refused before its deck is written.
  void CheckWork(std::size_t tasks) {
    std::size_t points = 0;
    if (net_.ac) points += tasks * net_.ac->points.size();
    for (const Sensitivity& s : net_.sensitivities) points += s.sweep.points.size();
    if (points > 10000000)
      Refuse(logs_, net_.ac ? net_.ac->place : net_.sensitivities.front().sweep.place,
             "more than 10000000 frequency points over all responses");
  }

  void EmitTasks(std::ostream& out) {
    std::vector<Response> responses = net_.responses;
    if (responses.empty() && net_.ac) {
      // No output asked for: the voltage of every node of the top level.
      for (const auto& [number, names] : nodeNames_) {
        if (number == 0 || names.empty() || names[0] == '(' ) continue;
        const std::string node = names.substr(0, names.find(' '));
        if (node.find('.') != std::string::npos) continue;
        Response r;
        r.a = node;
        r.text = "v(" + node + ")";
        r.place = net_.ac->place;
        responses.push_back(r);
      }
    }
    CheckWork(responses.size());
    if (net_.ac) {
      for (const Response& r : responses) {
        const std::string tf = Transfer(r);
        if (tf.empty()) continue;
        out << "$TN " << r.text << "\n";
        Frequencies(out, *net_.ac);
        out << tf;
        out << (r.decibels ? "$FORMAT DB MP RI\n" : "$FORMAT MP RI\n");
        out << "$RAW\n$RUN\n";
      }
    }
    for (const Sensitivity& s : net_.sensitivities) {
      const std::string tf = Transfer(s.output);
      if (tf.empty()) continue;
      out << "$TN sensitivities of " << s.output.text << "\n";
      Frequencies(out, s.sweep);
      out << tf << "$SENS\n$RAW\n$RUN\n";
    }
  }

  const Netlist& net_;
  Logs& logs_;
  std::map<std::size_t, SourcePlan> plans_;
  std::vector<std::size_t> drives_;
  bool native_ = false;        // one source of AC 1: zel's own port
  bool currentDrive_ = false;  // that port is an I port
  std::string driveGroup_;     // the group of the driven port
  int driveNode_ = 0;          // the 1 V port's node when the drive is made of controlled sources
  std::map<std::string, std::string> parent_;
  std::map<std::string, int> numbers_;
  std::map<int, std::string> nodeNames_;
  std::set<std::string> described_;
  int highest_ = 0;
  int expansionNodes_ = 0;
  std::vector<std::string> names_;
  std::vector<std::string> notes_;
  std::map<std::size_t, std::pair<int, int>> sensePorts_;
  std::vector<std::size_t> pending_;
  std::vector<std::size_t> measures_;
  std::vector<Coupling> kList_;
  std::map<std::size_t, std::vector<std::size_t>> couplings_;  // inductor: its couplings in kList_
  std::map<std::size_t, int> senseNode_;                       // inductor: node holding its current
};

}  // namespace

std::string WriteDeck(const Netlist& netlist, Logs& logs) { return DeckWriter(netlist, logs).Write(); }

}  // namespace zel::spice
