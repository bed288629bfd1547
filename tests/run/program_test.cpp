// End-to-end runs of the built zel: exit codes, logs and output files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;
using zeltest::ReadFile;
using zeltest::RunResult;
using zeltest::RunZel;
using zeltest::SplitLines;
using zeltest::TempDir;

// A temporary directory holding a copy of tests/data/run.
class ProgramTest : public ::testing::Test {
 protected:
  // Google Test builds a new fixture for each test, so each one works on its own copies: runs may
  // write beside their decks and leave the source data as it was. The .expected files are copied
  // along with the decks, but ExpectGolden does not read these copies.
  void SetUp() override {
    for (const auto& entry : fs::directory_iterator(std::string(ZEL_TEST_DATA) + "/run"))
      fs::copy(entry.path(), dir.path() + "/" + entry.path().filename().string());
  }
  // The temporary directory is the working directory of the run, so tests pass bare file names.
  // The expected log lines depend on this: they begin with "error_let.in:7:", not with a full path
  // that would change from run to run.
  RunResult Run(const std::vector<std::string>& args) { return RunZel(args, dir.path()); }
  // Takes a bare name too. With one argument zel names the output after the deck, x.in giving
  // x.out; with two, the second argument is the name to ask for here.
  std::string Output(const std::string& name) { return ReadFile(dir.File(name)); }
  TempDir dir;
};

// Compares a run's output with tests/data/run/<deck>.expected (DATE and TIME
// masked). With ZEL_UPDATE_GOLDEN=1 the expected file is rewritten instead.
void ExpectGolden(const std::string& deck, const std::string& output) {
  // Points into the source tree and not at the copy in the temporary directory, so that an update
  // outlives the test.
  const std::string expectedPath = std::string(ZEL_TEST_DATA) + "/run/" + deck + ".expected";
  // Masked ahead of the branch because both paths need it: the stored file must hold the masked
  // form, as it is not masked again when it is read for the comparison.
  const std::string masked = zeltest::MaskDateTime(output);
  // Only the presence of the variable counts, so ZEL_UPDATE_GOLDEN=0 rewrites the files as well.
  // In this mode nothing is compared, and the changed files have to be looked over by hand.
  if (std::getenv("ZEL_UPDATE_GOLDEN") != nullptr) {
    // Binary mode keeps the line ends exactly as the run wrote them. The unnamed stream is closed
    // at the end of this statement.
    std::ofstream(expectedPath, std::ios::binary) << masked;
    return;
  }
  EXPECT_EQ(masked, ReadFile(expectedPath)) << "golden file " << expectedPath;
}

TEST_F(ProgramTest, ExampleDeckRunsToTheEnd) {
  // fs::copy without options throws when the target exists, so an example must not have the name
  // of a file in tests/data/run.
  fs::copy(std::string(ZEL_EXAMPLES) + "/rc_lowpass.in", dir.File("rc_lowpass.in"));
  const RunResult r = Run({"rc_lowpass.in"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(SplitLines(r.info).back(), "*** THIS IS THE END ***");
  EXPECT_EQ(SplitLines(r.status).back(), "*** THIS IS THE END ***");
  const auto out = SplitLines(Output("rc_lowpass.out"));
  ASSERT_GE(out.size(), 5u);
  // The two blanks at the end belong to the expected text: the listing repeats a deck line with
  // two blanks added. FatalErrorsEndTheRunInOrder relies on the same rule.
  EXPECT_EQ(out.front(), "* RLC low-pass: voltage at node 3 over the voltage at node 1  ");
  EXPECT_EQ(out.back(), "******************************     ZEL 8_D     ******************************");
}

TEST_F(ProgramTest, ConverterExamplesGiveTheirClosedForms) {
  struct ExampleCase {
    const char* deck;
    std::vector<std::string> lines;  // in this order
  };
  // The figures of the last two decks hang together. t + C0 falls as 1/f^2, so t = 90.579 at 1.5
  // MHz and 18.528 at 2.5 MHz give C0 = 22, in units of 1p. With CS = t the ratio is (22 + 90.579)
  // / 90.579 = 1.24288; times 2^2 - 1 = 3 it gives the 3.7286 of h= 2, times 8 the 9.9431 of h= 3
  // and times 15 the 18.643 of h= 4.
  const ExampleCase cases[] = {
      // The bridge condition at 1591.55 Hz: RX = 1 / (w^2 (R1 + RL) C1 C2).
      {"wien_rconv",
       {"SOLUTION IS PROBABLE - TRUE", "RX= 9.0909091E+0003", "RX SENS OF [R1]",
        "F= 1.5915494E+0003     S=-9.0909091E-0001"}},
      // t = (1 / (w^2 L1) - C0) / 1p at 1.5 MHz; RG = -R1.
      {"lc_sensor_sconv",
       {"SOLUTION IS PROBABLE - TRUE", "t= 9.0579093E+0001     RG=-1.0000000E+0004", "t SENS OF [L1]",
        "F= 2.0000000E+0006     S=-1.5323559E+0000"}},
      // AH = -(k^2 - 1) (C0 + CS) / CS of the tank at 1.5 MHz and 2.5 MHz.
      {"lc_sensor_distortion",
       {"de/e=SUM(AH*hu^2)", "FREQUENCY= 1.5000000E+0006   t= 9.0579093E+0001", "h= 2         AH=-3.7286450E+0000",
        "h= 3         AH=-9.9430532E+0000", "h= 4         AH=-1.8643225E+0001",
        "FREQUENCY= 2.5000000E+0006   t= 1.8528473E+0001", "h= 2         AH=-6.5620851E+0000"}},
  };
  for (const ExampleCase& c : cases) {
    SCOPED_TRACE(c.deck);
    fs::copy(std::string(ZEL_EXAMPLES) + "/" + c.deck + ".in", dir.File(std::string(c.deck) + ".in"));
    const RunResult r = Run({std::string(c.deck) + ".in"});
    EXPECT_EQ(r.exitCode, 0) << r.status;
    const std::string out = Output(std::string(c.deck) + ".out");
    std::size_t at = 0;
    for (const std::string& line : c.lines) {
      SCOPED_TRACE(line);
      // Each search starts where the previous line was found, which enforces the order while
      // allowing other text in between. It starts at the match and not behind it, so listing the
      // same line twice in a row would not demand two occurrences.
      at = out.find(line, at);
      // ASSERT leaves the whole test body, so after one missing line the remaining decks are not
      // run.
      ASSERT_NE(at, std::string::npos);
    }
  }
}

TEST_F(ProgramTest, ProbeExampleGivesOneTransferFunctionPerProbe) {
  fs::copy(std::string(ZEL_EXAMPLES) + "/probes_amplifier.in", dir.File("probes_amplifier.in"));
  const RunResult r = Run({"probes_amplifier.in"});
  EXPECT_EQ(r.exitCode, 0) << r.status;
  const std::string out = Output("probes_amplifier.out");
  std::size_t at = 0;
  // Headers and functions alternate, and the search only moves forward. K_Vout_Vin must therefore
  // come after the header of 1.0.1 and before a header of 1.0.2; a function printed under the
  // wrong task fails.
  for (const char* line : {"RESULTS OF TASK:1.0.1 amplifier  ", "TF=K_Vout_Vin  FREQ= 1.0000000E+0003",
                           "RESULTS OF TASK:1.0.2 amplifier  ", "TF=N_Iload_Vin  FREQ= 1.0000000E+0003",
                           "RESULTS OF TASK:1.0.3 amplifier  ", "TF=Z_Zamp  FREQ= 1.0000000E+0003"}) {
    SCOPED_TRACE(line);
    at = out.find(line, at);
    ASSERT_NE(at, std::string::npos);
  }
}

TEST_F(ProgramTest, CompleteRunLogsInOrder) {
  const RunResult r = Run({"warning_single_connection.in", "result.txt"});
  EXPECT_EQ(r.exitCode, 0);
  // The info log is compared as a whole, so a message added to a normal run needs its entry here.
  // The deck's single connection at node 3 is only reported, and the exit code stays 0.
  const std::vector<std::string> expected = {
      "ZEL runs as ZelThread",
      "CLOSING:warning_single_connection.in",
      "EXPAND_SEPARATED_COMMANDS",
      "LISTING DATA",
      "ONE CONNECTION IN NODE: 3 ",
      "CALCULATING COFFACTORS FOR 1 DISCRETE FREQUENCY POINTS",
      "CLOSING:result.txt",  // checkpoint before the general results
      "WRITING RESULTS",
      "CLOSING:result.txt",  // checkpoint after them
      "CLOSING:result.txt",  // the end of the run
      "*** THIS IS THE END ***",
  };
  auto info = SplitLines(r.info);
  // This line depends on whether the run finds a configuration file, so it is dropped if present.
  // It is accepted only as the first line; anywhere else the comparison fails.
  if (!info.empty() && info.front() == "NO CONFIG FILE - USING DEFAULTS") info.erase(info.begin());
  EXPECT_EQ(info, expected);
  ExpectGolden("warning_single_connection", Output("result.txt"));
}

TEST_F(ProgramTest, IncludesAndSeparatedCommandsInTheListing) {
  const RunResult r = Run({"separated_and_included.in"});
  EXPECT_EQ(r.exitCode, 0);
  // Searching for both lines as one string requires them to be adjacent: the included file is
  // closed before anything else is logged.
  EXPECT_NE(r.info.find("READING DATA :separated_part.inc\nCLOSING:separated_part.inc\n"), std::string::npos);
  ExpectGolden("separated_and_included", Output("separated_and_included.out"));
}

// The code is checked twice: as the exit code, and as the two-digit number that opens the last
// status line, so 9 goes with "09:".
struct ErrorCase {
  const char* deck;
  int code;
  std::vector<std::string> status;  // the status log: offending line, message
};

TEST_F(ProgramTest, FatalErrorsEndTheRunInOrder) {
  // The usual order is the located message, the offending line with its two added blanks, then the
  // numbered message. Errors that belong to no single line, such as an empty frequency list, leave
  // out the middle part. Unequal PAR lists show both lines, joined by "<>".
  const ErrorCase cases[] = {
      {"error_no_end",
       9,
       {"error_no_end.in:3: warning: '$FREQ LIST 1k' before $END is skipped: task statements follow the end statement",
        "error_no_end.in:4: warning: '$RUN' before $END is skipped: task statements follow the end statement",
        "error_no_end.in:4: error: no $END statement: the circuit's lines end with $END, and the tasks follow it",
        "09:NO $END STATEMENT"}},
      {"error_bad_element",
       3,
       {"error_bad_element.in:3: error: the line ends before its last field; R lines read R<name> node1 node2 value "
        "(or VAR ref, TUN ref, PAR ref, value MOD ref, GEN)",
        "R2 1 0  ", "03:ERROR IN DATA FILE"}},
      {"error_probe_type",
       17,
       {"error_probe_type.in:3: error: the letters after P name no probe (PU, PV, PI, PJ, PZ, PTU, PTV, PTI, PTJ, "
        "PTN, PTM)",
        "PXout 1 0  ", "17:PROBE TYPE UNKNOWN"}},
      {"error_node_201",
       29,
       {"error_node_201.in:3: error: node 201 of R2 is outside the node numbers 0 to 200",
        "!ERROR - WRONG NODE NUMBER: 201 IN COMPONENT R2 ",
        "29:INVALID NODE NUMBER"}},
      {"error_node_gap",
       30,
       {"error_node_gap.in:3: error: no element is connected to node 2, though R2 names node 3: number the nodes from "
        "0 up without gaps",
        "NO CONNECTION IN NODE: 2 ", "30:NO CONECTION AT NODE"}},
      {"error_missing_include",
       2,
       {"error_missing_include.in:2: error: cannot open 'no_such_file.inc': no such file", "02:CANNOT OPEN DATA FILE"}},
      {"error_format",
       25,
       {"error_format.in:6: error: $FORMAT names none of DB, MP, RI", "$FORMAT  ", "25:$FORMAT - NOTHING RECOGNIZED"}},
      {"error_par_lengths",
       33,
       {"error_par_lengths.in:7: error: $PAR b has 4 values, $PAR a has 3 values: the PAR lists of a task run in "
        "step and need as many values each",
        "$PAR b LIST 1 2 3 4  <>$PAR a LIST 1 2 3  ", "33:UNEQUAL NUMBER OF PAR VALUES"}},
      {"error_par_unmatched",
       34,
       {"error_par_unmatched.in:2: error: no $PAR list of the task has the name this element refers to",
        "R1 1 0 PAR a  ", "34:NO MATCHING PAR FOR COMPONENT"}},
      {"error_let",
       43,
       {"error_let.in:7: error: no element has the name this $LET statement names", "$LET Y1 2m  ",
        "43:NO MATCHING ELEMENT FOR LET"}},
      {"error_no_freq",
       35,
       {"error_no_freq.in:5: error: task 1 has no frequency points: give it a $FREQ list (or a $MAT block, whose "
        "frequencies it takes)",
        "35:EMPTY FREQ LIST"}},
      {"error_var_unmatched",
       12,
       {"error_var_unmatched.in:3: error: no $VAR list of the task has the name this element refers to",
        "C1 1 0 VAR cv  ", "12:NO MATCHING MODEL FOR VAR ELEMENT"}},
      {"error_mod_root",
       26,
       {"error_mod_root.in:2: error: no $MOD model of the first task has the name this element refers to",
        "R1 1 0 10k MOD m1  ", "26:NO MATCHING $MOD FOR COMPONENT IN ROOT TASK"}},
      {"error_coupling",
       28,
       {"error_coupling.in:5: error: no L element has the name this K line couples", "K1 L1 LX 0.5  ",
        "28:NO MATCHING L FOR K"}},
  };
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.deck);
    const std::string deck = std::string(c.deck) + ".in";
    const std::string out = std::string(c.deck) + ".out";
    const RunResult r = Run({deck});
    EXPECT_EQ(r.exitCode, c.code);
    // Compares the full status log, so an additional warning fails the case too.
    EXPECT_EQ(SplitLines(r.status), c.status);
    const auto info = SplitLines(r.info);
    // Guards the end() - 3 below, which needs at least three lines.
    ASSERT_GE(info.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(info.end() - 3, info.end()),
              (std::vector<std::string>{"CLOSING:" + out, "Error exit - Clean up", "ZelThread killed"}));
    // The output holds what was written before the error, closed and complete.
    const std::string written = Output(out);
    if (c.code == 2) {
      EXPECT_EQ(written, "");  // the include fails before the listing
    } else {
      // The deck's first line is already in the output when the error strikes, which shows that
      // the listing is written before these errors are raised.
      EXPECT_EQ(SplitLines(written).front(), SplitLines(ReadFile(dir.File(deck))).front() + "  ");
    }
  }
}

TEST_F(ProgramTest, FatalErrorAfterTheBannerKeepsTheBanner) {
  const RunResult r = Run({"error_format.in"});
  EXPECT_EQ(r.exitCode, 25);
  const auto out = SplitLines(Output("error_format.out"));
  ASSERT_FALSE(out.empty());
  // The banner is third from the end because two more lines follow it, the last being the time.
  // The $FORMAT error stops the run there, before any results.
  EXPECT_EQ(out[out.size() - 3], "******************************     ZEL 8_D     ******************************");
  // Only the label is compared, since the time itself differs in each run.
  EXPECT_EQ(out.back().substr(0, 5), "TIME:");
}

TEST_F(ProgramTest, UnsolvableConverterIsAFailure) {
  // A $GR equation without real roots ends the run as a fatal error (not as
  // a success): its text on the status log and in the output, then error 45.
  const RunResult r = Run({"error_rconv_delta.in"});
  EXPECT_EQ(r.exitCode, 45);
  const auto status = SplitLines(r.status);
  ASSERT_GE(status.size(), 3u);
  // Only the tail is fixed here; earlier status lines may vary without failing the test.
  EXPECT_EQ(std::vector<std::string>(status.end() - 3, status.end()),
            (std::vector<std::string>{"PARABOLIC EQUATION FOR $GR CANNOT BE SOLVED - DELTA<0",
                                      "error_rconv_delta.in:10: error: the oscillation condition of $GR has no real "
                                      "solution (its discriminant is below 0): the circuit cannot oscillate with "
                                      "these two generators",
                                      "45:$GR - NO REAL SOLUTION, THE CIRCUIT CANNOT OSCILLATE"}));
  const auto info = SplitLines(r.info);
  ASSERT_GE(info.size(), 3u);
  EXPECT_EQ(std::vector<std::string>(info.end() - 3, info.end()),
            (std::vector<std::string>{"CLOSING:error_rconv_delta.out", "Error exit - Clean up", "ZelThread killed"}));
  const auto out = SplitLines(Output("error_rconv_delta.out"));
  ASSERT_GE(out.size(), 2u);
  EXPECT_EQ(std::vector<std::string>(out.end() - 2, out.end()),
            (std::vector<std::string>{"", "PARABOLIC EQUATION FOR $GR CANNOT BE SOLVED - DELTA<0"}));
  // The converter examples expect this text on success, so it must not appear when there is no
  // solution.
  EXPECT_EQ(Output("error_rconv_delta.out").find("SOLUTION IS PROBABLE"), std::string::npos);
}

TEST_F(ProgramTest, MissingInputIsAStartUpError) {
  const RunResult r = Run({"no_such_deck.in"});
  EXPECT_EQ(r.exitCode, 1);
  const auto info = SplitLines(r.info);
  ASSERT_GE(info.size(), 3u);
  EXPECT_EQ(std::vector<std::string>(info.end() - 3, info.end()),
            (std::vector<std::string>{"FILE CAN NOT BE OPENED", "Error exit - Clean up", "ZelThread killed"}));
  // A deck that cannot be opened must not leave an empty output behind.
  EXPECT_FALSE(zeltest::FileExists(dir.File("no_such_deck.out")));
  // A directory cannot be read as a deck either.
  fs::create_directories(dir.File("decks.d"));
  EXPECT_EQ(Run({"decks.d"}).exitCode, 1);
}

TEST_F(ProgramTest, OutputThatCannotBeCreated) {
  // CompleteRunLogsInOrder runs this same deck with exit code 0, so the failure can only come from
  // the output path.
  const RunResult r = Run({"warning_single_connection.in", "no/such/dir/x.out"});
  EXPECT_EQ(r.exitCode, 4);
  EXPECT_EQ(SplitLines(r.status),
            (std::vector<std::string>{"no/such/dir/x.out: error: cannot create the output: its folder no/such/dir does "
                                      "not exist",
                                      "04:CANNOT OPEN OUTPUT FILE"}));
}

TEST_F(ProgramTest, FailedWritesEndTheRunWithError6) {
  // Every write to /dev/full fails: the run must not report success.
  const RunResult r = Run({"warning_single_connection.in", "/dev/full"});
  EXPECT_EQ(r.exitCode, 6);
  EXPECT_EQ(SplitLines(r.status).back(), "06:CANNOT CLOSE OUTPUT FILE");
  // A complete run ends its info log with this line, so its absence shows that the failed write
  // was noticed before success was announced.
  EXPECT_EQ(r.info.find("*** THIS IS THE END ***"), std::string::npos);
}

TEST_F(ProgramTest, CrLfAndLfDecksGiveTheSameOutput) {
  std::string lf = ReadFile(dir.File("warning_single_connection.in"));
  std::string crlf;
  // Puts a carriage return before each line feed, "a\n" becoming "a\r\n". This presumes that the
  // stored deck has plain LF line ends.
  for (char c : lf) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  dir.Write("crlf.in", crlf);
  dir.Write("lf.in", lf);
  ASSERT_EQ(Run({"crlf.in"}).exitCode, 0);
  ASSERT_EQ(Run({"lf.in"}).exitCode, 0);
  // The two decks have different names, so the comparison also requires that the output does not
  // contain the deck's file name.
  EXPECT_EQ(zeltest::MaskDateTime(Output("crlf.out")), zeltest::MaskDateTime(Output("lf.out")));
}

TEST_F(ProgramTest, HelpAndVersionStartNoRun) {
  const RunResult help = Run({"--help"});
  EXPECT_EQ(help.exitCode, 0);
  // Help that was asked for goes to the info log with exit code 0. The same usage text goes to the
  // status log with exit code 1 when the arguments are missing, as NoArgumentIsACancelledStart
  // checks.
  EXPECT_NE(help.info.find("usage: zel"), std::string::npos);
  const RunResult version = Run({"--version"});
  EXPECT_EQ(version.exitCode, 0);
  EXPECT_NE(version.info.find("ZEL 8_D"), std::string::npos);
}

TEST_F(ProgramTest, NoArgumentIsACancelledStart) {
  const RunResult r = Run({});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.status.find("usage: zel"), std::string::npos);
  // The same three closing lines as for a deck that does not exist, here searched as one string so
  // that nothing may come between them.
  EXPECT_NE(r.info.find("FILE CAN NOT BE OPENED\nError exit - Clean up\nZelThread killed\n"), std::string::npos);
}

}  // namespace
