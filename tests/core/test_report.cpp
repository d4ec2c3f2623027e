// The measurement report: the PDF's cross-reference table points at every object (so readers need
// not repair it), texts from the files cannot break out of the page or the PDF strings, and a
// measurement with nothing checked still gives a report.

#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "measurement/Measurement.h"
#include "persistence/report.h"
#include "synth/SyntheticMeasurement.h"
#include "test_support.h"

namespace vadora {
namespace {

// Reads the classic xref table and checks that entry k points at "k 0 obj".
void expect_valid_xref(const std::string& pdf) {
  ASSERT_TRUE(pdf.starts_with("%PDF-1.4\n"));
  const auto start = pdf.rfind("startxref\n");
  ASSERT_NE(start, std::string::npos);
  const std::size_t xref = std::stoul(pdf.substr(start + 10));
  ASSERT_EQ(pdf.compare(xref, 5, "xref\n"), 0);
  std::size_t pos = pdf.find('\n', xref + 5);
  const std::size_t count = std::stoul(pdf.substr(xref + 7, pos - xref - 7));
  ASSERT_GT(count, 5u);
  pos += 1 + 20;  // entry 0, the free list head
  for (std::size_t k = 1; k < count; ++k, pos += 20) {
    const std::size_t offset = std::stoul(pdf.substr(pos, 10));
    EXPECT_EQ(pdf.compare(offset, std::to_string(k).size() + 6, std::to_string(k) + " 0 obj"), 0)
        << k;
  }
  EXPECT_TRUE(pdf.ends_with("%%EOF\n"));
}

std::size_t count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (auto p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
  return n;
}

TEST(Report, PagesAndGraphsOfAGeneratedMeasurement) {
  test::TempDir dir;
  const SyntheticMeasurement m =
      write_synthetic_measurement(dir.path() / "m", {.transects = 2, .gps = true});
  Measurement meas(m.mmt, "TRDI", "Vadora");
  // A station name with markup, a quote, PDF string delimiters and characters outside Latin-1.
  meas.station_name = "<script>alert(1)</script> \"Bach\" (Süd) \\ 河";
  const std::string html = measurement_report_html(meas);
  EXPECT_EQ(count(html, "<svg"), 4u);
  EXPECT_EQ(count(html, "<script>"), 0u);
  EXPECT_NE(html.find("&lt;script&gt;alert(1)&lt;/script&gt; &quot;Bach&quot; (Süd) \\ 河"),
            std::string::npos);
  const std::string pdf = measurement_report_pdf(meas);
  expect_valid_xref(pdf);
  // The title in the document information: delimiters escaped, Latin-1 kept, the rest replaced.
  EXPECT_NE(pdf.find("/Title (<script>alert\\(1\\)</script> \"Bach\" \\(S\xFC"
                     "d\\) \\\\ ?)"),
            std::string::npos);

  // Nothing checked: no tracks, contour or time series, and still a whole report.
  for (TransectData& t : meas.transects) t.checked = false;
  meas.checked_transect_idx.clear();
  const std::string bare = measurement_report_html(meas);
  EXPECT_LT(count(bare, "<svg"), 4u);
  EXPECT_NE(bare.find("</html>"), std::string::npos);
  expect_valid_xref(measurement_report_pdf(meas));
}

}  // namespace
}  // namespace vadora
