// Runs the whole analysis of a deck in the test process and keeps the run
// context, so that a test can read the computed cofactors and result lists.
#pragma once

#include <gtest/gtest.h>

#include <complex>
#include <memory>
#include <sstream>
#include <string>

#include "run/run_context.h"
#include "run/run_driver.h"
#include "support/test_support.h"

namespace zeltest {

class DeckRun {
 public:
  // Analyses `deck` (lines separated by "\n"); FatalErrorException passes through.
  explicit DeckRun(const std::string& deck) : ctx_(std::make_unique<zel::RunContext>(info_, status_)) {
    ctx_->inputName = dir_.Write("deck.in", deck);
    ctx_->inputFile.open(ctx_->inputName, std::ios::binary);
    ctx_->output.Create(dir_.File("deck.out"));
    zel::RunAnalysis(*ctx_);
  }
  zel::RunContext& ctx() { return *ctx_; }
  zel::Task& task(int n = 1) { return *std::next(ctx_->tasks.begin(), n - 1); }
  // The value of the task's cofactor definition `name` at point `point`.
  std::complex<double> Cofactor(const std::string& name, std::size_t point, int taskNumber = 1) {
    for (const zel::CofactorDef& def : task(taskNumber).cofactorDefs)
      if (def.name == name) return {zel::PlainRe(def.results.at(point)), zel::PlainIm(def.results.at(point))};
    ADD_FAILURE() << "no cofactor " << name;
    return {};
  }
  std::string Output() { return ReadFile(dir_.File("deck.out")); }
  std::string Info() const { return info_.str(); }
  std::string Status() const { return status_.str(); }

 private:
  TempDir dir_;
  std::stringstream info_, status_;
  std::unique_ptr<zel::RunContext> ctx_;
};

}  // namespace zeltest
