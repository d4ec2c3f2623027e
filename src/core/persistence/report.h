#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "measurement/Measurement.h"

namespace vadora {

// A drawing in points, y down: filled rectangles under lines under texts. The report's graphs are
// built as drawings once and written both as SVG (inside the HTML page) and as PDF operators.
struct Drawing {
  struct Color {
    std::uint8_t r = 0, g = 0, b = 0;
  };
  struct Rect {
    double x, y, w, h;
    Color fill;
  };
  struct Line {
    std::vector<std::pair<double, double>> points;
    Color color;
    double width = 1.0;
    bool dashed = false;
    bool markers = false;  // a small square at each point, no line
  };
  struct Text {
    double x, y;  // baseline position
    std::string text;
    double size = 9.0;
    int anchor = 0;         // 0 start, 1 middle, 2 end
    bool vertical = false;  // turned 90 degrees counter-clockwise
  };
  double width = 480, height = 300;
  std::string title;
  std::vector<Rect> rects;
  std::vector<Line> lines;
  std::vector<Text> texts;
};

// The report's graphs: the ship tracks of the checked transects, the water speed of the first
// checked transect by ensemble and depth, the composite extrapolation profile with its fit, and
// each checked transect's discharge against its start time with the mean. A graph without data
// is left out.
std::vector<Drawing> report_drawings(const Measurement& meas);

std::string drawing_svg(const Drawing& d);

// A text as HTML holds it: the characters XML allows, with &, <, > and " escaped.
std::string html_escape(const std::string& s);

// One self-contained page (no external files, no scripts, no style sheet to fetch): station,
// date, instrument, mean discharge and its uncertainty, the transect table, the uncertainty
// table, the graphs, the quality messages as a list, comments and the processing settings.
std::string measurement_report_html(const Measurement& meas);
// The same content as a PDF document (A4, standard fonts, graphs as vectors).
std::string measurement_report_pdf(const Measurement& meas);

// Writes either or both through temporary files renamed into place.
void write_measurement_report(const Measurement& meas, const std::filesystem::path& html,
                              const std::filesystem::path& pdf);

}  // namespace vadora
