#pragma once

#include <filesystem>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>

namespace vadora {

// Raised by StickySettings for a key that must (or must not) exist.
class SettingsKeyError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A small persisted key/value store: one JSON object in the file <name>.json of a folder.
//
// Every change rewrites the whole file through a temporary file renamed into place, so a crash
// never leaves half a file. A file that cannot be read as a JSON object does not stop the program:
// it is copied aside (<name>.json.corrupt) and the store starts empty; recovery_note() then tells
// the user once. A file that cannot be written leaves the values in memory for this run and is
// reported the same way.
class StickySettings {
 public:
  // Opens folder/name.json, creating the folder and a file holding an empty object if missing.
  StickySettings(const std::string& name, const std::filesystem::path& folder);

  // Adds a key; throws SettingsKeyError("Key already exists in settings") if it exists.
  void new_(const std::string& key, const nlohmann::json& value);
  // Changes a key; throws SettingsKeyError("Key does not exist in settings") if it is missing.
  void set(const std::string& key, const nlohmann::json& value);
  // Re-reads the file, then returns the value; throws SettingsKeyError for a missing key. When the
  // file has become unreadable meanwhile, the values last read or written are used.
  nlohmann::json get(const std::string& key);

  const std::filesystem::path& settings_file() const { return settings_file_; }
  const nlohmann::json& settings() const { return settings_; }
  // Empty unless the file had to be recovered or could not be written.
  const std::string& recovery_note() const { return recovery_note_; }

 private:
  bool read(nlohmann::json& out) const;
  void write();

  std::filesystem::path settings_file_;
  nlohmann::json settings_ = nlohmann::json::object();
  std::string recovery_note_;
};

// The per-user folder of the options file: $APPDATA when set, else $XDG_CONFIG_HOME/Vadora, else
// ~/.config/Vadora, else the current folder.
std::filesystem::path default_settings_folder();

}  // namespace vadora
