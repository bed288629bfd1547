// A SPICE AC netlist read and flattened: what the deck writer translates.
//
// Names are lower case (SPICE compares names without regard to case).
// Elements of subcircuit instances carry the instance path in their names
// and internal nodes, the way ngspice flattens them: the element r1 of the
// instance x2 inside x1 is "x1.x2.r1", its internal node n3 "x1.x2.n3".
// Ground is the node "0" ("gnd" is read as "0").
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/messages.h"

namespace zel::spice {

// One element of the flattened circuit.
struct NetElement {
  char letter = 0;                 // r c l g e f h k t v i (lower case)
  std::string name;                // flattened SPICE name: "r1", "x1.r1"
  std::string insideOut;           // the same from the inside out, as zel names copies: "r1.x1"
  std::vector<std::string> nodes;  // flattened node names in line order
  double value = 0;                // R C L in ohms, farads, henries; gain of G E F H; k of K
  std::string control;             // F H: the controlling V source; K: the first inductor
  std::string control2;            // K: the second inductor
  bool ac = false;                 // V I: an AC magnitude is given (and is not 0)
  double acMagnitude = 0;          // V I
  double acPhase = 0;              // V I: degrees
  double z0 = 0;                   // T: characteristic impedance in ohms
  double delay = 0;                // T: one-way delay in seconds
  SourcePlace place;               // the line of the netlist it comes from
};

// A response to compute: a voltage v(a) or v(a,b), or the current i(vx)
// through a voltage source (from its + node through it to its - node).
struct Response {
  char kind = 'v';    // 'v' or 'i'
  std::string a, b;   // nodes (b empty: ground), or a the V source
  std::string text;   // the name given to the result: "v(out)", "v(a,b)", "i(vx)"
  bool decibels = false;  // a dB form (vdb, idb) was asked for
  SourcePlace place;
};

// A frequency sweep with the points ngspice computes for it.
struct Sweep {
  std::string text;            // "dec 10 1 1meg"
  std::vector<double> points;  // in hertz
  SourcePlace place;
};

// A sensitivity request (.sens OUTPUT ac ...).
struct Sensitivity {
  Response output;
  Sweep sweep;
};

struct Netlist {
  std::string file;                      // the netlist as named on the command line
  std::string title;                     // its first line
  std::vector<NetElement> elements;      // flattened, in netlist order
  std::optional<Sweep> ac;               // the .ac sweep
  std::vector<Response> responses;       // .print ac, .plot ac, .save, in order, each once
  std::vector<Sensitivity> sensitivities;
  std::vector<std::string> filesRead;    // the netlist and every file it includes
};

// Reads the netlist file `path` with its .include and .lib files (names
// relative to the directory of the file naming them) and flattens its
// subcircuits. A construct the translation cannot hold ends the run with a
// located error and error 47; a malformed line with error 3; a file that
// cannot be read with error 2. Warnings (ignored statements) go to `logs`.
Netlist ReadNetlist(const std::string& path, Logs& logs);

// The points ngspice 39 computes for ".ac TYPE n f1 f2" (TYPE dec, oct or
// lin) with the relative tolerance `reltol`; empty for an unknown type.
std::vector<double> SweepPoints(const std::string& type, int n, double f1, double f2, double reltol = 1e-3);

}  // namespace zel::spice
