#pragma once

// Embedded mode: a host program hands the window one measurement and groups of its transects;
// the user reviews, rates and saves each group as a measurement of its own, and the window hands
// back a record of every saved group and of its transects.

#include <QString>
#include <memory>
#include <string>
#include <vector>

// One saved group.
struct GroupRecord {
  std::vector<std::size_t> group;    // transect indices in the host's measurement
  double start_serial_time = 0.0;    // start of its first transect, s since 1970
  double end_serial_time = 0.0;      // end of its last transect
  double processed_discharge = 0.0;  // mean total discharge, m^3/s
  std::string rating;                // "Excellent", "Good", "Fair" or "Poor"
  std::string xml_file;              // the XML summary written
};

// One transect of a saved group.
struct TransectRecord {
  std::size_t transect_id = 0;
  std::string transect_file;  // file name without its last four characters
  double start_serial_time = 0.0, end_serial_time = 0.0, duration = 0.0;
  double processed_discharge = 0.0;  // total, m^3/s
};

// What the window requires of its host: the two result lists it fills and the operation that
// shows the host's own window again.
class EmbeddingHost {
 public:
  virtual ~EmbeddingHost() = default;
  std::vector<GroupRecord> processed_meas;
  std::vector<TransectRecord> processed_transects;
  // Called once, when the last group is saved or the window is closed before that.
  virtual void show_again() {}
};

// A host for callers in other languages: reads the groups from a JSON file and writes the
// records as JSON. The file holds {"measurement": PATH, "groups": [[0, 1], [2, 3]], "output":
// FOLDER}; relative paths are taken from the JSON file's folder.
class JsonHost : public EmbeddingHost {
 public:
  // Throws std::runtime_error with a message naming what is wrong.
  static JsonHost read(const QString& json_file);
  QString measurement, output;
  std::vector<std::vector<std::size_t>> groups;
  // The records as JSON: {"groups": [...], "transects": [...]}.
  std::string records_json() const;
  // Writes "embedded_results.json" into the output folder.
  void show_again() override;
  QString results_file() const;
};
