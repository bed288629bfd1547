// Checks that a call ends the run with a given fatal error.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "base/messages.h"

namespace zeltest {

// Runs `call`; expects FatalErrorException with `number` and, when given,
// the offending line `line`.
template <typename Call>
void ExpectFatal(Call call, int number, std::optional<std::string> line = std::nullopt) {
  try {
    call();
    ADD_FAILURE() << "expected fatal error " << number;
  } catch (const zel::FatalErrorException& e) {
    EXPECT_EQ(e.number(), number);
    if (line) {
      EXPECT_EQ(e.line().value_or("<no line>"), *line);
    }
  }
}

}  // namespace zeltest
