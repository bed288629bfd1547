// Element records and the seventeen circuit lists.
//
// One record per element line, appended to the list of its letter in the
// order of parsing (user lines, then library expansions, then generated
// lines). Records are never removed during a run; the lists are deques so
// that references to records (the Y0 element of a transfer function, the
// declaration links) stay valid while lists grow. Node numbers are not
// range-checked here (topology.h does it).
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <string>

namespace zel {

struct TunDecl;
struct VarModel;
struct ParList;

// The variant of an element: how it gets its value.
enum class VariantKind : std::uint8_t {
  kPlain = 0,  // the value on the line
  kVar = 1,    // a value per frequency point from a $VAR list
  kTun = 2,    // a value per frequency point from a $TUN declaration
  kGen = 3,    // solved by the converter analysis; kept out of the matrix
  kMod = 4,    // the value on the line plus a self-resonance model ($MOD FQ)
  kPar = 5,    // a value per parameter set from a $PAR list
};

// The fields every valued element (R, C, L, G, Y, Z) has.
struct ValuedElement {
  std::string name;
  VariantKind kind = VariantKind::kPlain;
  std::string line;              // the element line as parsed
  std::string ref;               // declaration or model name after VAR/TUN/MOD/PAR
  VarModel* varLink = nullptr;   // matched VAR model of the current task
  ParList* parLink = nullptr;    // matched PAR list of the current task
};

// A valued element that may also be tuned (all but Z).
struct TunableElement : ValuedElement {
  TunDecl* tunLink = nullptr;    // matched TUN declaration of the current task
};

// R and C: resistor (ohms), capacitor (farads).
struct RcRec : TunableElement {
  int node1 = 0, node2 = 0;
  double value = 0.0;
  double modelF = 0.0;           // FQ model frequency (MOD elements), hertz
  double modelQ = 0.0;           // FQ model quality factor (MOD elements)
};

// L: inductor (henries).
struct LRec : TunableElement {
  int node1 = 0, node2 = 0;
  int couplingNode = 0;  // node carrying the inductor's current (coupling expansion)
  double value = 0.0;
  double modelF = 0.0;
  double modelQ = 0.0;
};

// G: voltage-controlled current source; current between node1 and node2,
// controlled by the voltage between node3 and node4 (siemens, complex).
struct GRec : TunableElement {
  int node1 = 0, node2 = 0, node3 = 0, node4 = 0;
  double re = 0.0, im = 0.0;
};

// Y: two-terminal admittance (siemens, complex, independent of frequency).
struct YRec : TunableElement {
  int node1 = 0, node2 = 0;
  double re = 0.0, im = 0.0;
};

// Z: two-terminal impedance (ohms, complex, independent of frequency); no TUN form.
struct ZRec : ValuedElement {
  int node1 = 0, node2 = 0;
  double re = 0.0, im = 0.0;
};

// A: nullor; output port (norator) node1-node2, input port (nullator) node3-node4.
struct ARec {
  int node1 = 0, node2 = 0, node3 = 0, node4 = 0;
  std::string name;
  std::string line;
};

// E, F, H, N: controlled sources and the ideal transformer; output port
// node1-node2, controlling port node3-node4.
struct CsRec {
  int node1 = 0, node2 = 0, node3 = 0, node4 = 0;
  std::string name;
  double value = 0.0;
  std::string line;
};

// V, I: excitation ports.
struct SrcRec {
  int node1 = 0, node2 = 0;
  std::string name;
  std::string line;
};

// What a probe asks for (the letters after its P).
enum class ProbeKind : std::uint8_t {
  kVoltage = 0,           // PU, PV
  kCurrent = 1,           // PI, PJ
  kImpedance = 2,         // PZ
  kVoltageTransfer = 3,   // PTU, PTV
  kCurrentTransfer = 4,   // PTI, PTJ
  kTransferN = 5,         // PTN
  kTransferM = 6,         // PTM
};

// P: probe; node3 and node4 are 0 for the one-port kinds.
struct PRec {
  int node1 = 0, node2 = 0, node3 = 0, node4 = 0;
  std::string name;  // the word without its P (and without the T of transfer kinds)
  ProbeKind probeKind = ProbeKind::kVoltage;
  std::string line;
};

// K: magnetic coupling of two inductors.
struct KRec {
  double coupling = 0.0;
  std::string name;
  std::string line;
  std::string inductor1;  // name of the first coupled L element
  std::string inductor2;  // name of the second coupled L element
};

// T: lossless transmission line; port 1, port 2, common reference.
struct TRec {
  int node1 = 0, node2 = 0, node3 = 0;
  std::string name;
  double z0 = 0.0;     // characteristic impedance, ohms
  double delay = 0.0;  // one-way delay, seconds
  std::string line;
};

// B: multiport described by an S-parameter block.
struct BRec {
  std::string name;
  int nodeCount = 2;                 // 2..10; the last node is the common reference
  std::array<int, 10> nodes{};       // only the first nodeCount are meaningful
  std::string blockName;             // the $MAT block it is connected to
  std::string line;
};

// The circuit: one list per element letter and the highest node in use.
struct Circuit {
  std::deque<RcRec> rList;  // R
  std::deque<RcRec> cList;  // C
  std::deque<LRec> lList;   // L
  std::deque<GRec> gList;   // G
  std::deque<YRec> yList;   // Y
  std::deque<ZRec> zList;   // Z
  std::deque<ARec> aList;   // A
  std::deque<CsRec> eList;  // E
  std::deque<CsRec> fList;  // F
  std::deque<CsRec> hList;  // H
  std::deque<CsRec> nList;  // N
  std::deque<SrcRec> vList; // V
  std::deque<SrcRec> iList; // I
  std::deque<PRec> pList;   // P
  std::deque<KRec> kList;   // K
  std::deque<TRec> tList;   // T
  std::deque<BRec> bList;   // B
  int highestNode = 0;      // the largest node number in use
};

}  // namespace zel
