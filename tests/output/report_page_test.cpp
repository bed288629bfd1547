// The pieces of the report page and of the pictures' measures: base64,
// escaping, the group delay and the ranking of the sensitivities.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "engine/response_measures.h"
#include "output/report_page.h"

namespace {

// The lengths 0 to 6 go twice through the three remainders: one byte left over gives two padding
// signs, two bytes give one, and a full group of three gives none.
TEST(ReportPage, Base64MatchesTheStandardVectors) {
  // RFC 4648, section 10.
  const std::pair<const char*, const char*> cases[] = {
      {"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
  };
  for (const auto& [text, expected] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(zel::Base64(text), expected);
  }
  // The length must be given, since the text would otherwise end at the zero byte. The 24 bits
  // split into 63, 63, 56 and 0, which are the signs /, /, 4 and A; bytes above 127 also show up a
  // wrong sign extension.
  EXPECT_EQ(zel::Base64(std::string("\xff\xfe\x00", 3)), "//4A");
}

TEST(ReportPage, TextAndLinksAreEscaped) {
  // The ampersand has to be replaced first or in a single pass, otherwise the one in &lt; would be
  // escaped again.
  EXPECT_EQ(zel::HtmlEscaped("R<1> & \"C'2\""), "R&lt;1&gt; &amp; &quot;C&#39;2&quot;");
  // Slashes and dots stay as they are, so the link still works as a relative path.
  EXPECT_EQ(zel::UrlPath("my deck.plots/t1_tf.dat"), "my%20deck.plots/t1_tf.dat");
  // Unescaped, # would start a fragment, ? a query and % an escape, and a colon in the first
  // segment could be read as the end of a scheme.
  EXPECT_EQ(zel::UrlPath("a#b?c:d%"), "a%23b%3Fc%3Ad%25");
}

TEST(ReportPage, ShowsPicturesInlineAndSaysWhyOneIsMissing) {
  zel::ReportPage page;
  page.inputName = "deck<1>.in";
  page.outcome = "completed (exit code 0).";
  page.messages = {"deck.in:3: warning: node 4 has a single connection"};
  page.links = {{"main output: deck.out", "deck.out"}};
  // Both pictures have their three file names, but the second has no SVG text, only the reason for
  // that.
  page.sections = {{"1.0.0 NO_NAME",
                    {{"drawn", "<svg/>", false, "", "p/a.svg", "p/a.dat", "p/a.gp"},
                     {"not drawn", "", false, "gnuplot was not found", "p/b.svg", "p/b.dat", "p/b.gp"}}}};
  std::ostringstream out;
  zel::WriteReportPage(out, page);
  const std::string html = out.str();
  EXPECT_NE(html.find("<title>zel: deck&lt;1&gt;.in</title>"), std::string::npos);
  // The picture is embedded as a data URL, so the page shows it without opening p/a.svg.
  EXPECT_NE(html.find("src=\"data:image/svg+xml;base64," + zel::Base64("<svg/>") + "\""), std::string::npos);
  EXPECT_NE(html.find("Picture not drawn: gnuplot was not found"), std::string::npos);
  // The data file stays linked even when its picture could not be drawn.
  EXPECT_NE(html.find("href=\"p/b.dat\""), std::string::npos);
  EXPECT_NE(html.find("node 4 has a single connection"), std::string::npos);
  EXPECT_NE(html.find("Task 1.0.0 NO_NAME"), std::string::npos);
  EXPECT_EQ(html.find("http"), std::string::npos);  // nothing from a network
}

// A pure delay exp(-j w T) has the group delay T at every point, however
// often its phase wraps; a first-order low-pass 1 / (1 + j w tau) has
// tau / (1 + (w tau)^2).
TEST(ResponseMeasures, GroupDelayMatchesClosedForms) {
  const double kTwoPi = 6.283185307179586;
  std::vector<double> f, delayPhase, lowPassPhase;
  const double T = 1e-6, tau = 1e-4;
  for (int i = 0; i <= 600; ++i) {
    // A logarithmic grid in Hz: index 0 is 10 Hz, index 100 is 100 Hz and index 500 is 1 MHz, the
    // last point kept below.
    f.push_back(10.0 * std::pow(10.0, i / 100.0));
    // fmod keeps the sign of its first argument, so the result lies above -360 and up to 0. Adding
    // 360 at or below -180 wraps it as a plotted phase: at 600 kHz, -216 becomes 144. GroupDelay
    // has to undo this jump.
    double degrees = std::fmod(-360.0 * f.back() * T, 360.0);
    if (degrees <= -180) degrees += 360;
    delayPhase.push_back(degrees);
    lowPassPhase.push_back(-std::atan(kTwoPi * f.back() * tau) * 360.0 / kTwoPi);
  }
  // Up to 10 MHz a delay of 1 us turns by 3600 degrees; 100 points per decade keep each step below 180.
  f.resize(501), delayPhase.resize(501), lowPassPhase.resize(501);
  const std::vector<double> delay = zel::GroupDelay(f, delayPhase);
  const std::vector<double> lowPass = zel::GroupDelay(f, lowPassPhase);
  ASSERT_EQ(delay.size(), f.size());
  ASSERT_EQ(lowPass.size(), f.size());
  for (std::size_t i = 0; i < f.size(); ++i) {
    SCOPED_TRACE(f[i]);
    // The phase of a delay is a straight line over the frequency, so difference quotients are
    // exact up to rounding.
    EXPECT_NEAR(delay[i], T, T * 1e-9);
    const double wt = kTwoPi * f[i] * tau;
    const double exact = tau / (1 + wt * wt);
    // The curved phase of the low-pass leaves an error that depends on the grid. The two end
    // points have a neighbour on one side only and get the wider tolerance.
    EXPECT_NEAR(lowPass[i], exact, exact * (i == 0 || i + 1 == f.size() ? 5e-2 : 2e-3));
  }
}

TEST(ResponseMeasures, GroupDelayNeedsAscendingPoints) {
  struct Case {
    const char* what;
    std::vector<double> f, phase;
  };
  const double nan = std::nan("");
  // Each case breaks one condition of an otherwise usable input.
  const Case cases[] = {
      {"four points", {1, 2, 3, 4}, {0, -1, -2, -3}},
      {"a point at zero", {0, 1, 2, 3, 4}, {0, -1, -2, -3, -4}},
      {"descending", {5, 4, 3, 2, 1}, {0, -1, -2, -3, -4}},
      {"a repeated point", {1, 2, 2, 3, 4}, {0, -1, -2, -3, -4}},
      {"a phase that is not a number", {1, 2, 3, 4, 5}, {0, nan, -2, -3, -4}},
      {"fewer phases than points", {1, 2, 3, 4, 5}, {0, -1, -2, -3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Bad input is answered with an empty list, not with a partial result, so a caller can test
    // for empty.
    EXPECT_TRUE(zel::GroupDelay(c.f, c.phase).empty());
  }
  // Five ascending points are the smallest input accepted, just above the four points refused in
  // the first case.
  EXPECT_EQ(zel::GroupDelay({1, 2, 3, 4, 5}, {0, -1, -2, -3, -4}).size(), 5u);
}

TEST(ResponseMeasures, LargestRowsByTheirPeaks) {
  const double nan = std::nan("");
  // The peaks are 2, 5, 3, 5 and 0: the NaN in r2 is passed over and does not spoil the row.
  const std::vector<double> r0{1, 2}, r1{5, 0}, r2{nan, 3}, r3{2, 5}, r4{0, 0};
  const std::vector<const std::vector<double>*> rows{&r0, &r1, &r2, &r3, &r4};
  EXPECT_EQ(zel::LargestRows(rows, 3), (std::vector<std::size_t>{1, 3, 2}));  // a tie keeps the earlier row first
  // Asking for more rows than there are returns them all, the all-zero row included.
  EXPECT_EQ(zel::LargestRows(rows, 9).size(), 5u);
  EXPECT_TRUE(zel::LargestRows({}, 5).empty());
}

}  // namespace
