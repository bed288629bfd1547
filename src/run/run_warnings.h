// Warnings of a run that need its context: nodes with no path to node 0,
// result points with a zero denominator or a value that is not finite,
// transmission lines at a multiple of half a wavelength; and the places of
// the lines the run generates for probes. A warning never changes a result.
#pragma once

#include "run/run_context.h"

namespace zel {

// Each group of nodes that no element joins to node 0, at the line of an
// element of the group.
void WarnFloatingGroups(RunContext& ctx);

// Element names that an earlier element has too, and elements that join a
// node to itself, at the element's own line.
void WarnElementRemarks(RunContext& ctx);

// The points of a transfer function whose denominator is 0 (printed as
// 1e18) or whose value is not finite: once per task, at its $TF command,
// with the count and the likely cause.
void WarnSingularPoints(RunContext& ctx, const Task& task);

// Cofactor values of a task that are not finite: once per task.
void WarnNonFiniteCofactors(RunContext& ctx, const Task& task);

// Sensitivities that are not finite (a transfer function of 0, a zero
// denominator, a zero-valued element): once per task, at its $SENS command,
// with the count and the likely cause.
void WarnNonFiniteSensitivities(RunContext& ctx, const Task& task, const std::vector<SensBlock>& blocks);

// The T lines whose sin θ is within rounding of 0 at a point of the task,
// once per line, naming the first such frequency; the generated model lists
// are placed at the T line.
void WarnSwampingLines(RunContext& ctx, const Task& task);

// The library files' lines: literals that look like another notation and
// SPICE device lines (D, Q, J, M) that the expansion skips, at the library
// file's line; the expanded element lines are placed at the lines they are
// copied from, for their warnings and errors.
void WarnLibraryLines(RunContext& ctx);

// Each probe's transfer functions (one, or one per V and I port) stand for
// its P line.
void RegisterProbePlaces(RunContext& ctx);

}  // namespace zel
