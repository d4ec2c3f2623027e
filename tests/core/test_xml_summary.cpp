// The XML summary: the fixed layout other programs read, the rules that decide what is written,
// and the page each style sheet renders from it (xmllint and xsltproc when installed).

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <pugixml.hpp>

#include "io/FileAccess.h"
#include "measurement/Measurement.h"
#include "persistence/exports.h"
#include "persistence/xml_text.h"
#include "synth/SyntheticMeasurement.h"
#include "test_support.h"

namespace vadora {
namespace {

// The shell looks the name up with `command -v` and the exit status gives the answer, 0 meaning
// found; both output streams are discarded so a missing tool leaves no noise in the test log. The
// name goes into the command unquoted, so pass a plain word.
bool have(const char* program) {
  return std::system((std::string("command -v ") + program + " >/dev/null 2>&1").c_str()) == 0;
}

// Parses the summary once and answers XPath queries on it. The nodes handed out are handles into
// `doc`, so they are valid only while the Summary lives.
struct Summary {
  pugi::xml_document doc;
  // pugixml drops processing instructions and the declaration by default; the two extra flags keep
  // them in the tree. A failed parse is recorded without ending the test, so the queries that
  // follow still run.
  explicit Summary(const Measurement& m) {
    const std::string text = m.xml_summary("Vadora 4.29", "x_Vadora");
    EXPECT_TRUE(doc.load_string(text.c_str(),
                                pugi::parse_default | pugi::parse_pi | pugi::parse_declaration));
  }
  // Gives the first match in document order, or a null node, which tests as false, when nothing
  // matches.
  pugi::xml_node at(const char* xpath) const { return doc.select_node(xpath).node(); }
  // A missing element and an empty one both give "", so checks that an element is absent use `at`
  // instead.
  std::string text(const char* xpath) const { return at(xpath).text().get(); }
};

// GoogleTest builds a new fixture for each test, so a test may change `meas_` without touching the
// others.
class XmlSummary : public ::testing::Test {
 protected:
  // A skip or a fatal failure here keeps the test body from running, so bodies can rely on a
  // loaded measurement with at least one transect.
  void SetUp() override {
    const auto data = test::shared_data();
    if (!data) GTEST_SKIP() << "shared data folder absent";
    // A small measurement of four transects exercises every rule.
    meas_ = Measurement(*data / "trdi/sauer-2019-05-13-morning/sauerbridge_group4.mmt", "TRDI",
                        "Vadora");
    ASSERT_FALSE(meas_.transects.empty());
  }
  Measurement meas_;
};

TEST_F(XmlSummary, HeaderAndGroupsInOrder) {
  const std::string text = meas_.xml_summary("Vadora 4.29", "x_Vadora");
  // With start position 0, `rfind` can match only at the very beginning, so the result is 0
  // exactly when the text opens with these lines, spaces included.
  EXPECT_EQ(text.rfind("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                       "<?xml-stylesheet type= \"text/xsl\" href=\"VadoraStylesheet.xsl\"?>\n"
                       "<Channel VadoraFilename=\"x_Vadora\" VadoraVersion=\"Vadora 4.29\">\n",
                       0),
            0u)
      << text.substr(0, 300);
  // Line breaks and tabs are checked in the raw text, because the parser discards text that is
  // only white space.
  EXPECT_NE(text.find("\n\t<QA>\n\t\t<DiagnosticTestResult type=\"char\">"), std::string::npos);
  Summary s(meas_);
  std::vector<std::string> groups;
  for (pugi::xml_node n : s.at("/Channel").children()) groups.push_back(n.name());
  // Index of the first child with that name, or `groups.size()` when there is none. Transect can
  // occur several times; its first occurrence is the one compared.
  const auto pos = [&](const std::string& g) {
    return std::find(groups.begin(), groups.end(), g) - groups.begin();
  };
  EXPECT_LT(pos("QA"), pos("Instrument"));
  EXPECT_LT(pos("Instrument"), pos("Processing"));
  EXPECT_LT(pos("Processing"), pos("Transect"));
  EXPECT_LT(pos("Transect"), pos("ChannelSummary"));
  // `std::count` returns a signed number, so the unsigned size is cast to compare like with like.
  EXPECT_EQ(std::count(groups.begin(), groups.end(), "Transect"),
            static_cast<long>(meas_.checked_transect_idx.size()));
  // Number formats: discharges with 5 decimals in SI, units attribute after the type.
  const pugi::xml_node total = s.at("/Channel/Transect/Discharge/Total");
  // `type` being the first attribute is what shows that `unitsCode` comes after it.
  EXPECT_EQ(std::string(total.first_attribute().name()), "type");
  EXPECT_EQ(std::string(total.attribute("unitsCode").value()), "cms");
  // The first Transect element is matched with the first checked index, so this also ties the
  // order written to the order of `checked_transect_idx`. A total of 12.3456789 would read
  // 12.34568.
  EXPECT_EQ(total.text().get(),
            fmt::format("{:.5f}", meas_.discharge[meas_.checked_transect_idx[0]].total));
}

TEST_F(XmlSummary, RulesThatDecideWhatIsWritten) {
  // One rule per row: `change` puts the measurement in the state that triggers it and `check`
  // reads the summary written from that state.
  struct Case {
    const char* name;
    std::function<void(Measurement&)> change;
    std::function<void(const Summary&)> check;
  };
  const Case cases[] = {
      {"no station", [](Measurement& m) { m.station_name.clear(), m.station_number.clear(); },
       [](const Summary& s) { EXPECT_FALSE(s.at("/Channel/SiteInformation")); }},
      {"number only", [](Measurement& m) { m.station_name.clear(), m.station_number = "0123"; },
       [](const Summary& s) {
         // The name is left out on its own while the group stays for the number. The leading zero
         // shows that the number is carried as text.
         EXPECT_FALSE(s.at("/Channel/SiteInformation/StationName"));
         EXPECT_EQ(s.text("/Channel/SiteInformation/SiteID"), "0123");
       }},
      {"three failures",
       [](Measurement& m) {
         // Lines A, B and D say FAIL and C says PASS, hence 3. The empty record placed before this
         // one adds no failures.
         PreMeasurement p;
         p.data = "Test A FAIL\nTest B FAIL\nTest C PASS\nTest D FAIL\n";
         m.system_tst = {PreMeasurement{}, p};
       },
       [](const Summary& s) { EXPECT_EQ(s.text("/Channel/QA/DiagnosticTestResult"), "3 Failed"); }},
      {"compass marker",
       [](Measurement& m) {
         // The value wanted is the 1.5 between the `<` after the marker and the closing bracket.
         PreMeasurement p;
         p.data = "Evaluation ... Typical Heading Error: <1.5)";
         m.compass_eval = {p};
       },
       [](const Summary& s) {
         EXPECT_EQ(s.text("/Channel/QA/CompassCalibrationResult"), "Max 1.5");
       }},
      {"edge types vary",
       [](Measurement& m) {
         // ASSERT macros return from the enclosing function, here only the lambda, which must
         // therefore return void; the loop still goes on to this row's check.
         ASSERT_GE(m.checked_transect_idx.size(), 2u);
         m.transects[m.checked_transect_idx[0]].edges.left.type = "Triangular";
         m.transects[m.checked_transect_idx[1]].edges.left.type = "Rectangular";
       },
       [](const Summary& s) {
         // Two transects that differ are enough for "Varies", whatever the others hold, and no
         // single coefficient can then stand for the group.
         EXPECT_EQ(s.text("/Channel/Processing/Edge/LeftType"), "Varies");
         EXPECT_EQ(s.text("/Channel/Processing/Edge/LeftEdgeCoefficient"), "N/A");
       }},
      {"one comment", [](Measurement& m) { m.comments = {"only one"}; },
       [](const Summary& s) { EXPECT_FALSE(s.at("/Channel/UserComment")); }},
      {"two comments",
       [](Measurement& m) {
         // A line break inside a comment and the end of a comment both become " |||": "a\nb" gives
         // "a |||b |||" and "c" adds "c |||".
         m.comments = {"a\nb", "c"};
       },
       [](const Summary& s) { EXPECT_EQ(s.text("/Channel/UserComment"), "a |||b |||c |||"); }},
      {"user override of zero", [](Measurement& m) { m.uncertainty->edges_95_user = 0.0; },
       [](const Summary& s) {
         // An override of 0.0 is a value the user gave, not an absent one, so both elements must
         // show it.
         EXPECT_EQ(s.text("/Channel/ChannelSummary/Uncertainty/UserEdge"), "0.0");
         EXPECT_EQ(s.text("/Channel/ChannelSummary/Uncertainty/Edge"), "0.0");
       }},
      {"nan total",
       [](Measurement& m) {
         // Every transect gets NaN, so the per-transect totals and the channel total both have to
         // be written as "nan".
         for (QComp& q : m.discharge) q.total = kNaN;
       },
       [](const Summary& s) {
         EXPECT_EQ(s.text("/Channel/Transect/Discharge/Total"), "nan");
         EXPECT_EQ(s.text("/Channel/ChannelSummary/Discharge/Total"), "nan");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each row works on its own copy, so a change made by one never reaches the next.
    Measurement m = meas_;
    c.change(m);
    // The temporary Summary lives until the end of this statement, so the nodes queried inside
    // `check` stay valid.
    c.check(Summary(m));
  }
}

TEST_F(XmlSummary, MovingBedHeadingDifferenceOfZeroIsEmpty) {
  MovingBedTests t;
  t.type = "Loop";
  // Unlike the user's uncertainty override, a zero here is expected to come out as empty text.
  t.compass_diff_deg = 0.0;
  t.flow_dir = 12.345;
  t.moving_bed = "No";
  t.selected = true;
  meas_.mb_tests = {t};
  const Summary s(meas_);
  EXPECT_EQ(s.text("/Channel/QA/MovingBedTest/HeadingDifference"), "");
  // Directions carry two decimals: 12.345 is written as 12.35.
  EXPECT_EQ(s.text("/Channel/QA/MovingBedTest/MeanFlowDirection"), "12.35");
  EXPECT_EQ(s.text("/Channel/QA/MovingBedTestResult"), "No");
  // Nothing above gives the test a message, so the element is left out altogether.
  EXPECT_FALSE(s.at("/Channel/QA/MovingBedTest/Message"));
}

TEST_F(XmlSummary, WellFormedAndRenderedByBothStyleSheets) {
  if (!have("xmllint") || !have("xsltproc")) GTEST_SKIP() << "xmllint or xsltproc not installed";
  test::TempDir dir;
  const auto xml = dir.path() / "g_Vadora.xml";
  meas_.station_name = "Sauer <Bridge> & Co";  // markup characters must be escaped
  meas_.xml_output("Vadora 4.29", xml);
  // `--noout` suppresses the document itself, so a well-formed file produces no output at all.
  EXPECT_EQ(test::run_command("xmllint --noout '" + xml.string() + "'"), "");
  for (const char* units : {"si", "english"}) {
    const auto sheet = std::filesystem::path(VADORA_SOURCE_DIR) / "resources" /
                       (std::string("VadoraStylesheet_") + units + ".xsl");
    const std::string html =
        test::run_command("xsltproc '" + sheet.string() + "' '" + xml.string() + "'");
    EXPECT_EQ(html.find("rc="), std::string::npos) << html.substr(0, 400);
    // The name is escaped in the XML, decoded by the style sheet processor and escaped again in
    // the HTML, so the entities must appear exactly once encoded.
    EXPECT_NE(html.find("Sauer &lt;Bridge&gt; &amp; Co"), std::string::npos) << units;
    // Cubic feet in a cubic metre: the summary holds SI values and the English sheet converts
    // them, so 2 m3/s must appear as 70.629.
    const double factor = std::string(units) == "si" ? 1.0 : 35.3146667;
    for (std::size_t i : meas_.checked_transect_idx) {
      const std::string q = fmt::format("{:.3f}", meas_.discharge[i].total * factor);
      EXPECT_NE(html.find(q), std::string::npos) << units << " total " << q;
    }
  }
}

TEST_F(XmlSummary, StyleSheetCopiedBesideTheSummary) {
  test::TempDir dir;
  const std::filesystem::path sheets = std::filesystem::path(VADORA_SOURCE_DIR) / "resources";
  // The flag picks the units: false copies the English sheet, true the SI one. Both land under the
  // same name, the one the summary's header refers to.
  copy_stylesheet(sheets, false, dir.path());
  EXPECT_EQ(read_file_text(dir.path() / "VadoraStylesheet.xsl", 1 << 20),
            read_file_text(sheets / "VadoraStylesheet_english.xsl", 1 << 20));
  copy_stylesheet(sheets, true, dir.path());  // replaces the existing one
  EXPECT_EQ(read_file_text(dir.path() / "VadoraStylesheet.xsl", 1 << 20),
            read_file_text(sheets / "VadoraStylesheet_si.xsl", 1 << 20));
  // A source folder that does not exist must raise an error instead of passing silently.
  EXPECT_THROW(copy_stylesheet(dir.path() / "nowhere", true, dir.path()), FileError);
}

TEST_F(XmlSummary, ShipTracksOnlyForTransectsWithPositions) {
  // Give the first checked transect a short GGA track; the others have none.
  Measurement m = meas_;
  // Refers into the copy `m`, so the fixture's measurement keeps its transects as loaded.
  TransectData& t = m.transects[m.checked_transect_idx[0]];
  t.gps.emplace();
  // The second position lacks a latitude, so it must be dropped whole although its longitude is
  // valid; points one and three remain.
  t.gps->gga_lat_ens_deg = ArrayD::from_vector({45.5, kNaN, 45.5001});
  t.gps->gga_lon_ens_deg = ArrayD::from_vector({-73.6, -73.6001, -73.6002});
  const std::string kml = ship_track_kml(m);
  pugi::xml_document doc;
  ASSERT_TRUE(doc.load_string(kml.c_str()));
  EXPECT_EQ(std::string(doc.child("kml").attribute("xmlns").value()),
            "http://www.opengis.net/kml/2.2");
  EXPECT_EQ(std::string(doc.select_node("/kml/Document/open").node().text().get()), "1");
  const auto marks = doc.select_nodes("/kml/Document/Placemark");
  // One Placemark although several transects were loaded: those without positions get none. It is
  // an ASSERT because `marks[0]` is read below.
  ASSERT_EQ(marks.size(), 1u);
  // Removes the last four characters, a dot and a three-letter extension, to get the name shown.
  const std::string name = t.file_name.substr(0, t.file_name.size() - 4);
  EXPECT_EQ(std::string(marks[0].node().child("name").text().get()), name);
  // KML puts longitude before latitude, the reverse of the order in which the arrays are set
  // above.
  EXPECT_EQ(std::string(marks[0].node().select_node("LineString/coordinates").node().text().get()),
            "-73.6000000,45.5000000 -73.6002000,45.5001000");
  // Styled (a visible line) and described with the transect's start and discharge.
  EXPECT_EQ(std::string(marks[0].node().child("styleUrl").text().get()), "#track");
  // The id must match the "#track" reference, or the line would lose its style.
  const auto width = doc.select_node("/kml/Document/Style[@id='track']/LineStyle/width");
  ASSERT_TRUE(width);
  EXPECT_EQ(std::string(width.node().text().get()), "3");
  const std::string description = marks[0].node().child("description").text().get();
  EXPECT_NE(description.find(
                fmt::format("Discharge {:.3f} m3/s", m.discharge[m.checked_transect_idx[0]].total)),
            std::string::npos)
      << description;
  EXPECT_NE(description.find("(instrument clock)"), std::string::npos) << description;
  // Only the length is compared, so the result does not depend on the digits in the name.
  EXPECT_EQ(kml_file_name().size(), std::string("20240131_142501_Vadora.kml").size());
}

// Only characters XML allows: UTF-8 kept, other bytes as Latin-1, C0 and C1 controls (but tab,
// line feed, return), surrogates and U+FFFE/U+FFFF dropped.
TEST(XmlText, KeepsOnlyWhatXmlAllows) {
  // Some literals are split because a hex escape takes every hex digit after it: "\x01b" would be
  // one character. A stray byte from 0xA0 up becomes two UTF-8 bytes: 0xE8 gives 0xC3 0xA8.
  const std::pair<std::string, std::string> cases[] = {
      {"Rivi\xC3\xA8re Sainte-Anne", "Rivi\xC3\xA8re Sainte-Anne"},
      {"a\x01"
       "b\x1B"
       "c\x7F"
       "d",
       "abcd"},
      {"tab\tline\nreturn\r", "tab\tline\nreturn\r"},
      {"x\xEF\xBF\xBEy\xEF\xBF\xBFz", "xyz"},    // U+FFFE, U+FFFF
      {"Rivi\xE8re", "Rivi\xC3\xA8re"},          // Latin-1 e grave
      {"\xFF", "\xC3\xBF"},                      // a lone byte as Latin-1
      {"s\xED\xA0\x80t", "s\xC3\xAD\xC2\xA0t"},  // an encoded surrogate: Latin-1 (0x80 dropped)
      {"\xC2\x85next line", "next line"},        // U+0085, a C1 control
      {"\xF0\x9F\x8C\x8A wave", "\xF0\x9F\x8C\x8A wave"},  // beyond the basic plane
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(xml_text(in), out) << in;
}

// Station names and notes with characters XML forbids, given as character references (decoded
// by the parser) or raw in a file that declares ISO-8859-1: the summary and the Google Earth
// file stay well-formed, and the Latin-1 name comes out as its UTF-8 characters.
TEST(XmlText, SummaryAndShipTracksStayWellFormed) {
  test::TempDir dir;
  SyntheticOptions o;
  o.transects = 2;
  o.gps = true;
  const SyntheticMeasurement m = write_synthetic_measurement(dir.path() / "m", o);
  std::string mmt = read_file_text(m.mmt, 1 << 24);
  // Replaces the first occurrence only, and fails the test when the text is not there, so a change
  // in the generated file cannot quietly disable the check.
  auto edit = [&](const std::string& from, const std::string& to) {
    const std::size_t at = mmt.find(from);
    ASSERT_NE(at, std::string::npos);
    mmt.replace(at, from.size(), to);
  };
  edit("<Name>Synthetic channel</Name>", "<Name>a&#1;b&#x1B;c&#x7F;d&#xFFFE;e&#xFFFF;f</Name>");
  edit("Generated: true", "Note&#1; generated: true");
  // The temporary stream is flushed and closed at the end of this statement, so the file is
  // complete before it is read on the next line.
  std::ofstream(m.mmt, std::ios::binary) << mmt;
  const Measurement refs(m.mmt, "TRDI", "Vadora");
  // The letters stand between the forbidden characters, so "abcdef" shows that each of those was
  // removed and nothing else.
  EXPECT_EQ(xml_text(refs.station_name), "abcdef");

  std::string latin = mmt;
  // Starts from the text already edited. The declaration has to change along with the bytes, since
  // a lone 0xE8 is not valid UTF-8.
  latin.replace(latin.find("UTF-8"), 5, "ISO-8859-1");
  latin.replace(latin.find("a&#1;b&#x1B;c&#x7F;d&#xFFFE;e&#xFFFF;f"),
                std::string("a&#1;b&#x1B;c&#x7F;d&#xFFFE;e&#xFFFF;f").size(), "Rivi\xE8re");
  std::ofstream(m.mmt, std::ios::binary) << latin;
  const Measurement latin1(m.mmt, "TRDI", "Vadora");
  EXPECT_EQ(latin1.station_name, "Rivi\xC3\xA8re");

  for (const Measurement* meas : {&refs, &latin1}) {
    const std::string xml = meas->xml_summary("Vadora 4.29", "x_Vadora");
    const std::string kml = ship_track_kml(*meas);
    for (const std::string& text : {xml, kml}) {
      pugi::xml_document doc;
      EXPECT_TRUE(doc.load_string(text.c_str())) << text.substr(0, 300);
      // pugixml does not reject control characters, so a successful parse proves nothing about
      // them. The cast matters where char is signed: bytes from 0x80 up would be negative and
      // count as below 0x20.
      for (char c : text)
        EXPECT_FALSE(static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' && c != '\r');
    }
    if (have("xmllint")) {
      const auto file = dir.path() / "check_Vadora.xml";
      std::ofstream(file, std::ios::binary) << xml;
      EXPECT_EQ(test::run_command("xmllint --noout '" + file.string() + "'"), "");
    }
  }
}

}  // namespace
}  // namespace vadora
