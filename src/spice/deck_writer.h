// The zel deck of a flattened SPICE netlist.
//
// The deck holds the same circuit in zel's elements and one task per
// response, named after its SPICE expression:
//   1. nodes: ground is 0, the other nodes are numbered 1, 2, ... in order of
//      first use; a voltage source that carries no AC signal and whose
//      current nothing senses is a short in small-signal analysis, so its
//      two nodes become one;
//   2. a voltage source that is driven, sensed by F or H, or whose current
//      is asked for becomes a chain of parts between its nodes: the drive,
//      one short per F or H sensing it (the control port of that F or H),
//      and a short port whose current i(vx) is (a V element of zel, shorted
//      in every cofactor);
//   3. one AC source of magnitude 1 and phase 0 is zel's excitation port (V,
//      or I with its nodes exchanged, since a zel I port drives its current
//      into its first node); any other drive is made of controlled sources
//      fed from a 1 V port at a node of its own: a V source of magnitude
//      A and phase 0 an E of gain A, with a phase a G of complex
//      transconductance and a nullor, an I source a G of complex
//      transconductance A·e^(jφ);
//   4. a coupling K is built around its inductors (an inductor, a sensor H
//      of its current, an E per coupling adding jωM times the other
//      winding's current from an inductor of value M), so that the
//      sensitivity to an inductor keeps M fixed, as SPICE's does;
//   5. each response is a "$TF name=DL.../DM..." of two cofactors, the shorts
//      of the current ports added to both;
//   6. names that zel would read as keywords (VAR TUN GEN MOD PAR, and LOG
//      LIN for lines) get a "_" after their first letter; comments at the
//      head of the deck map nodes and renamed elements to the netlist's
//      names.
// A circuit that needs more than 200 nodes, zel's expansions of E, F, H,
// couplings and lines included, is refused (error 47, located).
#pragma once

#include <string>

#include "base/messages.h"
#include "spice/netlist.h"

namespace zel::spice {

std::string WriteDeck(const Netlist& netlist, Logs& logs);

}  // namespace zel::spice
