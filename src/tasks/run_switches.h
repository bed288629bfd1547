// The switches that a task's commands set and the analysis and the writers
// read. Some hold for one task, others for the rest of the run once set.
#pragma once

namespace zel {

// Switches that the task commands set and the analysis and writers read.
struct RunSwitches {
  bool tf = false;         // the task computes transfer functions ($TF); per task
  bool sens = false;       // sensitivities are wanted ($SENS); per task
  bool tol = false;        // tolerances and Monte Carlo ($TOL); per task
  bool conv = false;       // the task analyses a generative converter ($G); per task
  bool gs = false;         // the converter is of the SCONV kind ($GS); per run
  bool h = false;          // converter distortion analysis ($H); per task
  bool mcad = false;       // Mathcad data files ($MCAD); per run
  bool val = false;        // the Mathcad parameter-value file ($MCAD ... VAL); per run
  bool raw = false;        // nutmeg raw file ($RAW); per run
  bool trace = false;      // trace listings and general results ($TRACE); per run
  bool formatDb = false;   // TF results carry a dB line ($FORMAT DB); per run
  bool formatMp = true;    // TF results carry a magnitude/phase line; per run
  bool formatRi = true;    // TF results carry a real/imaginary line; per run
};

}  // namespace zel
