#include "tasks/probes.h"

#include "base/messages.h"

namespace zel {

namespace {

std::string Port(int a, int b) { return "(" + std::to_string(a) + "+" + std::to_string(b) + ")"; }

// A short between nodes a and b, as a further group of a cofactor.
std::string Short(int a, int b) { return "," + Port(a, b) + Port(a, b); }

// How a probe's own ports enter one of its cofactors.
enum class Self {
  kNone,         // nothing
  kAsOthers,     // like the ports of the other probes
  kShortP,       // its port node1-node2 shorted
  kShortQ,       // its port node3-node4 shorted
};

// The current-measuring ports of a probe of another kind: shorted.
std::string ProbeShorts(const PRec& q) {
  switch (q.probeKind) {
    case ProbeKind::kCurrent: return Short(q.node1, q.node2);
    case ProbeKind::kCurrentTransfer: return Short(q.node1, q.node2) + Short(q.node3, q.node4);
    case ProbeKind::kTransferN: return Short(q.node1, q.node2);
    case ProbeKind::kTransferM: return Short(q.node3, q.node4);
    default: return "";
  }
}

// The groups every cofactor of `probe` carries after its first two: the
// shorted V ports (but the exciting one), then the probe ports.
std::string ExtraGroups(const Circuit& circuit, const PRec& probe, const SrcRec* exciting, Self self) {
  std::string groups;
  for (const SrcRec& v : circuit.vList)
    if (&v != exciting) groups += Short(v.node1, v.node2);
  for (const PRec& q : circuit.pList) {
    if (&q != &probe || self == Self::kAsOthers) {
      groups += ProbeShorts(q);
    } else if (self == Self::kShortP) {
      groups += Short(q.node1, q.node2);
    } else if (self == Self::kShortQ) {
      groups += Short(q.node3, q.node4);
    }
  }
  return groups;
}

// The row of the probe table for one probe kind and port kind.
struct ProbeForm {
  const char* prefix;
  Self numeratorSelf;
  Self denominatorSelf;
};

ProbeForm FormOf(ProbeKind kind, bool voltagePort) {
  switch (kind) {
    case ProbeKind::kVoltage: return {voltagePort ? "$TF K_" : "$TF M_", Self::kNone, Self::kNone};
    case ProbeKind::kCurrent: return {voltagePort ? "$TF N_" : "$TF K_", Self::kNone, Self::kNone};
    case ProbeKind::kImpedance: return {"$TF Z_", Self::kAsOthers, Self::kAsOthers};
    case ProbeKind::kVoltageTransfer: return {"$TF K_", Self::kAsOthers, Self::kAsOthers};
    case ProbeKind::kCurrentTransfer: return {"$TF K_", Self::kShortQ, Self::kShortP};
    case ProbeKind::kTransferN: return {"$TF N_", Self::kNone, Self::kAsOthers};
    case ProbeKind::kTransferM: return {"$TF M_", Self::kAsOthers, Self::kNone};
  }
  return {"$TF K_", Self::kNone, Self::kNone};
}

std::string Cut(const std::string& text, std::size_t length) { return text.substr(0, length); }

// The line of `probe` excited by `source` (a V port when `voltagePort`).
std::string SourceDefinition(const Circuit& circuit, const PRec& probe, const SrcRec& source, bool voltagePort) {
  const ProbeForm form = FormOf(probe.probeKind, voltagePort);
  const std::string s = Port(source.node1, source.node2);
  const std::string p = Port(probe.node1, probe.node2);
  const std::string q = Port(probe.node3, probe.node4);
  std::string denominator;
  switch (probe.probeKind) {
    case ProbeKind::kVoltage: denominator = voltagePort ? "DM" + s + s : "DM(0+0)(0+0)"; break;
    case ProbeKind::kCurrent: denominator = voltagePort ? "DM" + s + s + "," + p + p : "DM" + p + p; break;
    default: denominator = "DM" + s + q; break;
  }
  const SrcRec* exciting = voltagePort ? &source : nullptr;
  const std::string numerator = "DL" + s + p + ExtraGroups(circuit, probe, exciting, form.numeratorSelf);
  denominator += ExtraGroups(circuit, probe, exciting, form.denominatorSelf);
  std::string head = Cut(form.prefix + probe.name, 38);
  head = Cut(head + "_", 39);
  head = Cut(head + source.name, 71);
  head = Cut(head + "=", 72);
  return head + numerator + "/" + denominator + " ";
}

// The one line of an impedance probe.
std::string ImpedanceDefinition(const Circuit& circuit, const PRec& probe) {
  const std::string p = Port(probe.node1, probe.node2);
  const std::string extra = ExtraGroups(circuit, probe, nullptr, Self::kAsOthers);
  std::string head = Cut("$TF Z_" + probe.name, 38);
  head = Cut(head + "=", 39);
  return head + "DL" + p + p + extra + "/" + "DM(0+0)(0+0)" + extra + " ";
}

}  // namespace

std::vector<std::string> GenerateProbeDefinitions(const Circuit& circuit) {
  std::vector<std::string> definitions;
  for (const PRec& probe : circuit.pList) {
    if (probe.probeKind == ProbeKind::kImpedance) {
      definitions.push_back(ImpedanceDefinition(circuit, probe));
      continue;
    }
    for (const SrcRec& v : circuit.vList) definitions.push_back(SourceDefinition(circuit, probe, v, true));
    for (const SrcRec& i : circuit.iList) definitions.push_back(SourceDefinition(circuit, probe, i, false));
  }
  return definitions;
}

void CopyTaskForProbes(TaskList& tasks, const std::vector<std::string>& definitions, const DeckLimits& limits) {
  TaskList copies;
  std::size_t characters = 0;
  for (const Task& task : tasks) {
    std::size_t size = 0;
    for (const std::string& line : task.declarations) size += line.size();
    for (const std::string& line : task.commands) size += line.size();
    int copyNumber = 0;
    for (const std::string& definition : definitions) {
      characters += size + definition.size();
      if (characters > limits.characters)
        FatalErrorAtLine(3, definition,
                         "the copies of the tasks for the probes would hold more than " +
                             std::to_string(limits.characters) + " characters: use fewer probes or ports");
      Task& copy = copies.emplace_back();
      copy.declarations = task.declarations;
      copy.commands = task.commands;
      copy.commands.push_front(definition);
      copy.number = task.number;
      copy.parSetNumber = task.parSetNumber;
      copy.name = task.name;
      copy.copyNumber = ++copyNumber;
    }
  }
  tasks.swap(copies);
}

}  // namespace zel
