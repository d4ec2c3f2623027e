/*
 * Turns a JSON file naming a measurement and groups of transect indices into a JsonHost, and
 * writes the records held by that host back out as JSON. Reading checks each entry before storing
 * it and throws at the first bad one, so a caller gets a complete host or none. The output folder
 * settled while reading decides where the results file goes, and the records are serialised as
 * they stand when show_again is called.
 */
#include "Embedded.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <stdexcept>

#include "io/FileAccess.h"

JsonHost JsonHost::read(const QString& json_file) {
  // A regular file of at most 1 MB: a link to a device, a pipe or a folder is refused before
  // anything is read from it.
  std::string bytes;
  try {
    bytes = vadora::read_file_text(json_file.toStdString(), 1u << 20);
  } catch (const vadora::FileError& e) {
    // The message is chosen by searching the error's text, so rewording "larger than" or "no such
    // file" in the file reader would let its own text through here.
    const std::string what = e.what();
    throw std::runtime_error(what.find("larger than") != std::string::npos
                                 ? json_file.toStdString() + ": too large for a list of groups"
                             : what.find("no such file") != std::string::npos
                                 ? json_file.toStdString() + ": cannot be read"
                                 : what);
  }
  QJsonParseError error;
  const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(bytes), &error);
  if (doc.isNull() || !doc.isObject())
    throw std::runtime_error(json_file.toStdString() + ": not a JSON object (" +
                             error.errorString().toStdString() + ")");
  const QJsonObject o = doc.object();
  const QDir base = QFileInfo(json_file).absoluteDir();
  JsonHost host;
  // A missing key reads as an undefined value, so this test refuses an absent entry as well as one
  // of another type.
  if (!o["measurement"].isString())
    throw std::runtime_error(json_file.toStdString() +
                             ": \"measurement\" must name a file or folder");
  // Relative names start from the folder of the JSON file, not the working directory: "raw/m.mmt"
  // in /jobs/list.json becomes /jobs/raw/m.mmt. Without an output text, "." selects the JSON
  // file's own folder.
  host.measurement = base.absoluteFilePath(o["measurement"].toString());
  host.output = base.absoluteFilePath(o["output"].isString() ? o["output"].toString() : ".");
  if (!o["groups"].isArray() || o["groups"].toArray().isEmpty())
    throw std::runtime_error(json_file.toStdString() +
                             ": \"groups\" must list groups of transect indices");
  for (const QJsonValue& g : o["groups"].toArray()) {
    if (!g.isArray() || g.toArray().isEmpty())
      throw std::runtime_error(json_file.toStdString() + ": a group must list transect indices");
    std::vector<std::size_t> group;
    for (const QJsonValue& i : g.toArray()) {
      // toInt gives 0 for a number that is not whole or does not fit an int, so the comparison
      // refuses 1.5 (1.5 against 0) and 3e9, while 2 passes.
      if (!i.isDouble() || i.toDouble() < 0 || i.toDouble() != static_cast<double>(i.toInt()))
        throw std::runtime_error(json_file.toStdString() +
                                 ": transect indices are whole numbers from 0");
      group.push_back(static_cast<std::size_t>(i.toInt()));
    }
    host.groups.push_back(group);
  }
  return host;
}

// Both keys are present even without records, as empty arrays. JSON has no NaN, so Qt writes a
// discharge that is not finite as null.
std::string JsonHost::records_json() const {
  QJsonArray groups, transects;
  for (const GroupRecord& g : processed_meas) {
    QJsonArray idx;
    for (std::size_t i : g.group) idx.append(static_cast<qint64>(i));
    groups.append(QJsonObject{{"group", idx},
                              {"start_serial_time", g.start_serial_time},
                              {"end_serial_time", g.end_serial_time},
                              {"processed_discharge", g.processed_discharge},
                              {"rating", QString::fromStdString(g.rating)},
                              {"xml_file", QString::fromStdString(g.xml_file)}});
  }
  for (const TransectRecord& t : processed_transects)
    transects.append(QJsonObject{{"transect_id", static_cast<qint64>(t.transect_id)},
                                 {"transect_file", QString::fromStdString(t.transect_file)},
                                 {"start_serial_time", t.start_serial_time},
                                 {"end_serial_time", t.end_serial_time},
                                 {"duration", t.duration},
                                 {"processed_discharge", t.processed_discharge}});
  return QJsonDocument(QJsonObject{{"groups", groups}, {"transects", transects}})
      .toJson()
      .toStdString();
}

QString JsonHost::results_file() const { return QDir(output).filePath("embedded_results.json"); }

// Each call writes the full lists, so the file's content is replaced, not appended to.
void JsonHost::show_again() {
  vadora::write_file_atomically(results_file().toStdString(), records_json());
}
