/*
 * Pins down the exact wording of numbered messages and the way Logs carries lines to its two
 * streams. String streams stand in for the real outputs, so a test can compare the bytes written
 * with the lines the logs still hold. Progress lines may be held back for a while, which makes the
 * order of posting, flushing and destruction matter. Fatal errors travel as exceptions that carry
 * a number and sometimes the input line.
 */
#include "base/messages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

namespace zel {
namespace {

TEST(Messages, NumberedTexts) {
  // Numbers below ten are padded to two digits, so 3 gives the prefix "03:".
  EXPECT_EQ(ErrorMessage(3), "03:ERROR IN DATA FILE");
  EXPECT_EQ(ErrorMessage(7), "07:LIBRARY ERROR- DEFINITION  NOT FOUND");  // two blanks
  EXPECT_EQ(ErrorMessage(27), "27:MOD FQ F=0.0 or Q=0.0 ");              // a trailing blank
  EXPECT_EQ(ErrorMessage(30), "30:NO CONECTION AT NODE");
  EXPECT_EQ(ErrorMessage(44), "44:NO MATCHING ELEMENT FOR MOD IN LET");
  EXPECT_EQ(ErrorMessage(45), "45:$GR - NO REAL SOLUTION, THE CIRCUIT CANNOT OSCILLATE");
  EXPECT_EQ(ErrorMessage(46), "46:STRICT - A WARNING ENDS THE RUN");
  EXPECT_EQ(ErrorMessage(47), "47:NETLIST CONSTRUCT NOT SUPPORTED");
  // A number outside the table gets the fallback text without a numeric prefix; 47 still has a
  // text, 48 and 0 do not.
  EXPECT_EQ(ErrorMessage(48), "STRANGE ERROR NUMBER");
  EXPECT_EQ(ErrorMessage(0), "STRANGE ERROR NUMBER");
}

TEST(Messages, StartupCategories) {
  EXPECT_EQ(StartupErrorLine(1), "FILE CAN NOT BE OPENED");
  EXPECT_EQ(StartupErrorLine(5), "CONFIG ERROR ");
  EXPECT_EQ(StartupErrorLine(9), "STRANGE ERROR");
}

TEST(Messages, LogsKeepTheOrderOfPosting) {
  std::stringstream info, status;
  Logs logs(info, status);
  logs.PostInfo("one");
  logs.PostStatus("two");
  logs.PostInfo("three");
  EXPECT_EQ(info.str(), "one\nthree\n");
  EXPECT_EQ(status.str(), "two\n");
  EXPECT_EQ(logs.InfoLines(), (std::vector<std::string>{"one", "three"}));
}

// Progress lines posted in quick succession may be written together, but
// every line reaches the stream, none after a line of either log posted
// later (one stream takes both logs here, as 2>&1 would), and the last ones
// when the logs go away.
TEST(Messages, HeldProgressLinesKeepTheirPlace) {
  // Declared outside the inner block because the destructor of the logs still writes to this
  // stream, and the result is read after that.
  std::stringstream both;
  std::string expected;
  {
    Logs logs(both, both);
    int n = 0;
    auto progress = [&](int count) {
      for (int i = 0; i < count; ++i) {
        ++n;
        const std::string line = "COMPUTING:D" + std::to_string(n) + "   PROGRESS:" + std::to_string(n) + " OF 2000";
        logs.PostProgress(line);
        expected += line + "\n";
      }
    };
    progress(1);
    EXPECT_EQ(both.str(), expected);  // the first line goes out at once
    progress(700);
    logs.PostInfo("CLOSING:deck.out");
    expected += "CLOSING:deck.out\n";
    EXPECT_EQ(both.str(), expected);
    progress(600);
    logs.Warning({"deck.in", 3}, "node 4 has a single connection");
    expected += "deck.in:3: warning: node 4 has a single connection\n";
    EXPECT_EQ(both.str(), expected);
    progress(500);
    // No other line follows this batch, so Flush alone has to bring out what is held.
    logs.Flush();
    EXPECT_EQ(both.str(), expected);
    progress(199);
    logs.PostStatus("03:ERROR IN DATA FILE");
    expected += "03:ERROR IN DATA FILE\n";
    EXPECT_EQ(both.str(), expected);
    // Nothing is posted or flushed after these three lines; leaving the block must write them.
    progress(3);
  }
  EXPECT_EQ(both.str(), expected);
}

TEST(Messages, LogsKeepOnlyTheirTail) {
  // Every line reaches the stream; the logs hold the last kLogTail lines only.
  std::stringstream info, status;
  Logs logs(info, status);
  const std::size_t posted = 3 * Logs::kLogTail;
  for (std::size_t i = 1; i <= posted; ++i) logs.PostStatus("COMPUTING:" + std::to_string(i));
  const std::vector<std::string> tail = logs.StatusLines();
  ASSERT_EQ(tail.size(), Logs::kLogTail);
  // With a tail of 100, for example, 300 lines would be posted and the oldest one kept would be
  // 300 - 100 + 1 = 201.
  EXPECT_EQ(tail.front(), "COMPUTING:" + std::to_string(posted - Logs::kLogTail + 1));
  EXPECT_EQ(tail.back(), "COMPUTING:" + std::to_string(posted));
  const std::string all = status.str();
  EXPECT_EQ(std::count(all.begin(), all.end(), '\n'), static_cast<long>(posted));
}

TEST(Messages, WarningsAndLocatedErrorsTakeTheCompilersForm) {
  std::stringstream info, status;
  Logs logs(info, status);
  logs.Warning({"deck.in", 4}, "'1meg' reads 1e-3 (m is milli); mega is 'M'");
  logs.Warning({"part.inc", 0}, "file ends without a newline");
  logs.LocatedError({"", 0}, "no input file named");
  EXPECT_EQ(status.str(),
            "deck.in:4: warning: '1meg' reads 1e-3 (m is milli); mega is 'M'\n"
            "part.inc: warning: file ends without a newline\n"
            "zel: error: no input file named\n");
  // The located error is written to the same stream but does not count as a warning.
  EXPECT_EQ(logs.warningCount(), 2);
}

TEST(Messages, StrictModeMakesTheFirstWarningFatal) {
  std::stringstream info, status;
  Logs logs(info, status);
  logs.SetStrict(true);
  try {
    logs.Warning({"deck.in", 7}, "tokens nothing reads: 'k'");
    FAIL() << "no error";
  } catch (const FatalErrorException& e) {
    EXPECT_EQ(e.number(), 46);
  }
  // The warning is written before the exception leaves, so the user still sees which one ended the
  // run.
  EXPECT_EQ(status.str(), "deck.in:7: warning: tokens nothing reads: 'k'\n");
}

TEST(Messages, FatalErrorCarriesNumberAndLine) {
  try {
    FatalErrorAtLine(17, "PX1 1 0  ");
  } catch (const FatalErrorException& e) {
    EXPECT_EQ(e.number(), 17);
    // The line comes back with its trailing blanks, untrimmed.
    EXPECT_EQ(e.line().value(), "PX1 1 0  ");
  }
  try {
    FatalError(9);
  } catch (const FatalErrorException& e) {
    EXPECT_EQ(e.number(), 9);
    EXPECT_FALSE(e.line().has_value());
  }
}

}  // namespace
}  // namespace zel
