/*
 * Reads a measurement file into plain members in one pass. Both constructors end in process_mmt,
 * which cleans the text, picks its encoding, parses it and removes percent signs before any value
 * is taken, then fills the project, site, transect, summary and test members in turn. Moving-bed
 * tests go through moving_bed_test and each summary group through mmtqsum. The XML tree lives only
 * during that call, so everything kept is copied out of it.
 */
#include "io/MMTtrdi.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstring>

#include "io/ByteReader.h"
#include "io/FileAccess.h"
#include "io/xml_fields.h"
#include "numeric/common_functions.h"

namespace vadora {

namespace {

using xml_fields::required_child;

// Percent signs are dropped from every text and attribute value, as the acquisition software's
// own readers do, except in the data-file names: a file whose name holds "%" must still be found.
// The tree is walked with an explicit stack: a file of deeply nested elements must not exhaust
// the call stack.
void remove_percent_signs(pugi::xml_node root) {
  auto strip = [](const char* v) {
    std::string s(v);
    std::erase(s, '%');
    return s;
  };
  // Only elements are pushed, and the order in which they are visited does not matter because each
  // is changed on its own.
  std::vector<pugi::xml_node> stack{root};
  while (!stack.empty()) {
    const pugi::xml_node node = stack.back();
    stack.pop_back();
    // Skips the element's attributes and everything below it as well as its text.
    if (std::string_view(node.name()) == "File") continue;
    for (pugi::xml_attribute a : node.attributes())
      if (std::strchr(a.value(), '%')) a.set_value(strip(a.value()).c_str());
    for (pugi::xml_node child : node.children()) {
      // In this tree an element's text is held by child nodes, so it is changed there; "12%"
      // becomes "12" before anything reads it as a number.
      if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata) {
        if (std::strchr(child.value(), '%')) child.set_value(strip(child.value()).c_str());
      } else if (child.type() == pugi::node_element) {
        stack.push_back(child);
      }
    }
  }
}

}  // namespace

std::string remove_xml_control_characters(std::string text) {
  std::erase_if(text, [](char ch) {
    // Where char is signed, bytes from 0x80 up would be negative and pass the first test; the cast
    // keeps the bytes of multi-byte UTF-8 characters. Tab, line feed and carriage return stay.
    const auto c = static_cast<unsigned char>(ch);
    return c <= 0x08 || c == 0x0B || c == 0x0C || (c >= 0x0E && c <= 0x1F) || c == 0x7F;
  });
  return text;
}

MMTtrdi::MMTtrdi(const std::filesystem::path& mmt_file) : path(mmt_file.parent_path()) {
  // Read outside the try block, as a FileError already names the file; only parse problems get the
  // name added below.
  std::string text = read_file_text(mmt_file, kMaxFileBytes);
  try {
    process_mmt(std::move(text));
  } catch (const MmtError& e) {
    throw MmtError(fmt::format("{}: {}", mmt_file.string(), e.what()));
  }
}

// No file name is known here, so an MmtError passes on without one.
MMTtrdi::MMTtrdi(const std::string& text, const std::filesystem::path& folder) : path(folder) {
  process_mmt(text);
}

std::filesystem::path MMTtrdi::data_file(const MMTtransect& entry) const {
  if (entry.Files.empty()) return {};
  const std::string name = bare_file_name(entry.Files.front());
  // A name that reduces to nothing, such as "..", gives an empty path; joining it would give the
  // folder itself.
  return name.empty() ? std::filesystem::path() : path / name;
}

void MMTtrdi::process_mmt(std::string text) {
  text = remove_xml_control_characters(std::move(text));
  // The encoding the file declares (WinRiver II writes UTF-8; a file edited elsewhere may say
  // ISO-8859-1), and Latin-1 too for text that is not UTF-8 whatever it declares: the texts
  // read from it are UTF-8 either way.
  const std::string head = ascii_lower(text.substr(0, std::min<std::size_t>(text.size(), 200)));
  // The declaration is searched for as plain text in the lowercased first 200 bytes, and the whole
  // text is checked as UTF-8 only if none of the names is found there. The result is passed to the
  // parser explicitly, so the parser does not choose an encoding itself.
  const bool latin1 =
      head.find("iso-8859-1") != std::string::npos || head.find("latin1") != std::string::npos ||
      head.find("windows-1252") != std::string::npos ||
      !is_valid_utf8({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
  pugi::xml_document doc;
  const pugi::xml_parse_result parsed =
      doc.load_buffer(text.data(), text.size(), pugi::parse_default,
                      latin1 ? pugi::encoding_latin1 : pugi::encoding_utf8);
  if (!parsed)
    throw MmtError(fmt::format("not a readable XML file ({} at byte {})", parsed.description(),
                               parsed.offset));
  const pugi::xml_node root = doc.child("WinRiver");
  if (!root) throw MmtError("not a WinRiver II measurement file (no WinRiver element)");
  // Has to come before the first value is read, since the values below are copied as they stand.
  remove_percent_signs(root);
  const pugi::xml_node proj = required_child(root, "Project");

  project.name = proj.attribute("Name").value();
  project.version = proj.attribute("Version").value();
  if (pugi::xml_node locked = proj.child("Locked")) project.locked = locked.text().get();

  const pugi::xml_node site = required_child(proj, "Site_Information");
  // Attributes go in first, so a child element of the same name replaces the attribute's text.
  for (pugi::xml_attribute a : site.attributes()) site_info.text[a.name()] = a.value();
  for (pugi::xml_node c : site.children()) {
    if (c.type() != pugi::node_element) continue;
    const std::string t = c.text().get();
    if (std::string_view(c.name()) == "Water_Temperature") {
      const std::optional<double> v = parse_number(t);
      // Set even when the value turns out unusable, which separates an element without a
      // temperature from a missing element.
      site_info.has_water_temperature = true;
      if (!v || !std::isfinite(*v)) {
        notes.push_back(fmt::format(
            "Site_Information/Water_Temperature \"{}\" is not a number; no temperature is used",
            t));
        site_info.water_temperature_c.reset();
      } else {
        // Below -100 marks a temperature that was never entered.
        site_info.water_temperature_c = *v < -100 ? std::nullopt : std::optional<double>(*v);
      }
    } else {
      site_info.text[c.name()] = t;
    }
  }

  const pugi::xml_node discharge = required_child(proj, "Site_Discharge");
  // Collected first because the number of entries decides what is kept: a sole transect stays even
  // without a File, while among several those without one are dropped.
  std::vector<pugi::xml_node> entries;
  for (pugi::xml_node t : discharge.children("Transect")) entries.push_back(t);
  for (const pugi::xml_node& t : entries)
    if (entries.size() == 1 || t.child("File")) transects.emplace_back(t);

  // The summary as a whole is optional, but once present it must hold all four groups.
  if (pugi::xml_node sum = discharge.child("Discharge_Summary")) {
    static const std::pair<const char*, const char*> kGroups[] = {
        {"None", "NONE"}, {"BottomTrack", "BT"}, {"GGA", "GGA"}, {"VTG", "VTG"}};
    for (const auto& [element, key] : kGroups) summary[key] = mmtqsum(required_child(sum, element));
  }

  if (pugi::xml_node qa = proj.child("QA_QC")) {
    const std::pair<const char*, std::optional<TestTexts> MMTtrdi::*> kTests[] = {
        {"RG_Test", &MMTtrdi::rg_test},
        {"Compass_Calibration", &MMTtrdi::compass_calibration},
        {"Compass_Evaluation", &MMTtrdi::compass_evaluation}};
    for (const auto& [name, field] : kTests) {
      pugi::xml_node node = qa.child(name);
      // A test missing from the file leaves its member absent, while one without results gives a
      // present member with empty lists.
      if (!node) continue;
      TestTexts t;
      for (pugi::xml_node r : node.children("TestResult")) {
        // A missing child reads as an empty text, so both lists grow by one per result and stay
        // aligned.
        t.texts.push_back(r.child("Text").text().get());
        t.time_stamps.push_back(r.child("TimeStamp").text().get());
      }
      this->*field = std::move(t);
    }
    if (pugi::xml_node mb = qa.child("Moving_Bed_Test"); mb && mb.child("Transect"))
      moving_bed_test(mb);
  }
}

void MMTtrdi::moving_bed_test(const pugi::xml_node& mb_data) {
  for (pugi::xml_node t : mb_data.children("Transect")) {
    MMTtransect entry(t);
    // The attribute decides alone when present: a value other than "0" or "1" leaves the type
    // unset, and the file name is not consulted.
    if (pugi::xml_attribute type = t.attribute("MBTType")) {
      const std::string v = type.value();
      if (v == "0")
        entry.set_moving_bed_type("Loop");
      else if (v == "1")
        entry.set_moving_bed_type("Stationary");
    } else {
      // Without the attribute, the file name tells: "...LBT.PD0" is a loop test.
      const std::string& name = entry.Files.empty() ? std::string() : entry.Files.front();
      // For "a_LBT.PD0" the dot is at 5 and the comparison starts at 2. Requiring at least 3 keeps
      // the unsigned subtraction from wrapping. The match is case-sensitive, and an entry without
      // files counts as stationary.
      const std::size_t dot = name.rfind('.');
      const bool loop =
          dot != std::string::npos && dot >= 3 && name.compare(dot - 3, 3, "LBT") == 0;
      entry.set_moving_bed_type(loop ? "Loop" : "Stationary");
    }
    mbt_transects.push_back(std::move(entry));
  }
}

// Each child element of the group is one row, and its own children are the values, appended to the
// column of their name. Rows are matched by position alone, so a column lines up with file_name
// only where every row carries that value.
MMTtrdi::DischargeSummary MMTtrdi::mmtqsum(const pugi::xml_node& data) {
  DischargeSummary out;
  for (pugi::xml_node index : data.children()) {
    if (index.type() != pugi::node_element) continue;
    for (pugi::xml_node kv : index.children()) {
      if (kv.type() != pugi::node_element) continue;
      const std::string name = kv.name();
      const std::string text = kv.text().get();
      // The file name is the one value kept as text; two others are stored under a different
      // column name, and the rest keep their element name.
      if (name == "FileName")
        out.file_name.push_back(text);
      else if (name == "UseInSummary")
        out.columns["Use"].push_back(valid_number(text));
      else if (name == "BeginLeft")
        out.columns["Begin_Left"].push_back(valid_number(text));
      else
        out.columns[name].push_back(valid_number(text));
    }
  }
  return out;
}

}  // namespace vadora
