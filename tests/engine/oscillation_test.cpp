// Oscillation frequencies of converter tasks ($MEAS AT value) against the
// closed forms of a Wien-bridge and an LC oscillator.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "base/messages.h"
#include "engine/oscillation.h"
#include "support/deck_run.h"
#include "support/test_support.h"

namespace zel {
namespace {

using zeltest::DeckRun;

constexpr double kTwoPi = 6.283185307179586;

// The Wien bridge of the shipped example: the bridge resistor RX and the
// transconductance GY solved by $GR. With RX fixed the circuit oscillates at
// w^2 = 1 / ((R1 + RL) RX C1 C2); there the bridge passes 1/3 of the output
// and GY must make up the loss: GY = (1 + RL/R1 ... ) as the RCONV solution
// at that frequency says.
std::string WienDeck(const std::string& frequencies, const std::string& meas) {
  return "* Wien bridge\nR1 3 2 10k\nC1 2 1 10n\nC2 1 0 10n\nRX 1 0 GEN\nRL 3 0 1k\nGY 3 0 1 0 GEN\n$END\n"
         "$TN Wien bridge\n" + frequencies + "\n$GR RX GY\n" + meas + "\n$RUN\n";
}

// The LC oscillator of the shipped example read by a capacitive sensor CS =
// t pF; with t fixed the tank resonates at 1/(2 pi sqrt(L1 (C0 + CS))) and
// the generator RG must cancel the loss R1: RG = -R1.
std::string SensorDeck(const std::string& frequencies, const std::string& trims, const std::string& meas) {
  return "* LC sensor\nL1 1 0 100u\nC0 1 0 22p\nR1 1 0 10k\nCS 1 0 TUN cs\nRG 1 0 GEN\n$END\n$TN capacitive sensor\n" +
         frequencies + "\n" + trims + "\n$TUN cs t LIN 0 1p\n$GS t RG 1e-9 20\n" + meas + "\n$RUN\n";
}

TEST(Oscillation, ClosedForms) {
  struct Case {
    const char* what;
    std::string deck;
    double frequency;  // the closed form
    double y;          // what the remaining generator supplies, siemens (0: not checked)
    bool refined;
  };
  const double fWien = 1e4 / kTwoPi;
  const double fTank = 1.0 / (kTwoPi * std::sqrt(100e-6 * (22e-12 + 50e-12)));
  const Case cases[] = {
      {"Wien bridge, RX fixed, a LOG grid around the frequency",
       WienDeck("$FREQ LOG 100 100k 5", "$MEAS AT 9090.909090909091"), fWien, 0.0, true},
      {"Wien bridge, RX given with a scale letter and a tight tolerance",
       WienDeck("$FREQ LIN 1k 2k 150", "$MEAS AT 9.090909090909091k TOL 1e-13"), fWien, 0.0, true},
      {"LC sensor, t fixed at 50 pF: the tank's resonance, RG = -R1",
       SensorDeck("$FREQ LIN 1.5MEG 2.5MEG 0.25MEG", "$TRIM t LIST 90 60 40 30 20", "$MEAS AT 50"), fTank, -1e-4, true},
      {"LC sensor with a VAR element: read between the points",
       "* LC sensor\nL1 1 0 100u\nC0 1 0 VAR c0\nR1 1 0 10k\nCS 1 0 TUN cs\nRG 1 0 GEN\n$END\n"
       "$FREQ LIST 1.8MEG 1.9MEG\n$VAR c0 LIST 22p 22p\n$TRIM t LIST 50 50\n$TUN cs t LIN 0 1p\n"
       "$GS t RG 1e-9 20\n$MEAS AT 50\n$RUN\n",
       fTank, -1e-4, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DeckRun run(c.deck);
    const OscillationResults& r = run.ctx().oscillations;
    ASSERT_EQ(r.items.size(), 1u) << run.Output();
    const Oscillation& o = r.items[0];
    EXPECT_EQ(o.refined, c.refined);
    EXPECT_EQ(r.refined, c.refined);
    const double tol = c.refined ? 2e-9 : o.accuracy;
    EXPECT_NEAR(o.frequency, c.frequency, tol * c.frequency) << run.Output();
    if (c.refined) {
      EXPECT_LE(o.accuracy, r.tolerance);
    }
    if (c.y != 0.0 && c.refined) {
      EXPECT_NEAR(o.y, c.y, 1e-6 * std::fabs(c.y));
    }
    EXPECT_NE(run.Output().find("OSCILLATION 1   F="), std::string::npos);
  }
}

TEST(Oscillation, TheGeneratorMatchesTheConverterSolutionAtThatFrequency) {
  // At a point where RCONV solved RX = 9090.9..., the measured GY is the
  // RCONV solution's GY there.
  const double fWien = 1e4 / kTwoPi;
  DeckRun run(WienDeck("$FREQ LIST 1k 1591.5494309189535 2.5k", "$MEAS AT 9090.909090909091"));
  const OscillationResults& r = run.ctx().oscillations;
  ASSERT_EQ(r.items.size(), 1u) << run.Output();
  const ValuePair& solved = run.ctx().converter.rconvResults.at(1);
  EXPECT_NEAR(1.0 / solved.first, 9090.909090909091, 1e-6);
  EXPECT_NEAR(r.items[0].frequency, fWien, 1e-9 * fWien);
  EXPECT_NEAR(r.items[0].y, solved.second, 1e-7 * std::fabs(solved.second));
  // The section follows the converter's own results.
  const std::string out = run.Output();
  const std::size_t section = out.find("MEASUREMENTS OF TASK:1.0.0 Wien bridge");
  ASSERT_NE(section, std::string::npos) << out;
  EXPECT_NE(out.find("OSCILLATION WITH RX= ", section), std::string::npos) << out;
  EXPECT_NE(out.find("GY=", section), std::string::npos);
}

TEST(Oscillation, NoOscillationInTheBand) {
  DeckRun run(WienDeck("$FREQ LIN 3k 5k 1k", "$MEAS AT 9090.909090909091"));
  EXPECT_TRUE(run.ctx().oscillations.items.empty());
  EXPECT_NE(run.Output().find("NO OSCILLATION IN THE BAND"), std::string::npos) << run.Output();
}

TEST(Oscillation, WarningsAndErrorsOfTheCommand) {
  {
    DeckRun run(WienDeck("$FREQ LIN 1k 2k 500", "$MEAS"));
    EXPECT_NE(run.Status().find("deck.in:12: warning: $MEAS in a converter task measures where the circuit "
                                "oscillates"),
              std::string::npos)
        << run.Status();
    EXPECT_EQ(run.Output().find("OSCILLATION WITH"), std::string::npos);
  }
  using Case = std::pair<const char*, const char*>;  // the command, the warning it gets
  for (const auto& [meas, warning] :
       {Case{"$MEAS AT 9.09k -6", "deck.in:12: warning: $MEAS in a converter task reads only AT and TOL"},
        Case{"$MEAS AT 0", "deck.in:12: warning: $MEAS AT 0 makes the resistor RX a short"}}) {
    DeckRun run(WienDeck("$FREQ LIN 1k 2k 500", meas));
    EXPECT_NE(run.Status().find(warning), std::string::npos) << run.Status();
  }
  {
    DeckRun run("* RC\nR1 1 2 1k\nC1 2 0 1u\n$END\n$FREQ LOG 10 10k\n$TF DL(1+0)(2+0)/DM(1+0)(1+0)\n$MEAS AT 5\n$RUN\n");
    EXPECT_NE(run.Status().find("deck.in:7: warning: $MEAS AT is read only in a converter task"), std::string::npos)
        << run.Status();
  }
  for (const char* bad : {"$MEAS AT", "$MEAS AT 9.09x", "$MEAS AT k5"}) {
    SCOPED_TRACE(bad);
    try {
      DeckRun run(WienDeck("$FREQ LIN 1k 2k 500", bad));
      ADD_FAILURE() << "no error";
    } catch (const FatalErrorException& e) {
      EXPECT_EQ(e.number(), 3);
    }
  }
}

}  // namespace
}  // namespace zel
