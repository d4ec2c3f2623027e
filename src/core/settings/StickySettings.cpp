#include "settings/StickySettings.h"

#include <cstdlib>
#include <fstream>
#include <system_error>

#include "io/FileAccess.h"

namespace vadora {

namespace fs = std::filesystem;

StickySettings::StickySettings(const std::string& name, const fs::path& folder)
    : settings_file_(folder / (name + ".json")) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (!fs::exists(settings_file_, ec)) {
    write();
    return;
  }
  if (read(settings_)) return;
  fs::path aside = settings_file_;
  aside += ".corrupt";
  fs::copy_file(settings_file_, aside, fs::copy_options::overwrite_existing, ec);
  settings_ = nlohmann::json::object();
  recovery_note_ =
      "The options file " + settings_file_.string() +
      " could not be read; the program starts with default options." +
      (ec ? std::string() : " The unreadable file was kept as " + aside.string() + ".");
  write();
}

bool StickySettings::read(nlohmann::json& out) const {
  std::string text;
  try {
    // Options fit in a few kilobytes; a folder, a pipe or a device in its place is unreadable.
    text = read_file_text(settings_file_, 1u << 20);
  } catch (const FileError&) {
    return false;
  }
  // Options are a flat table; a document nested deeper than a few levels is not one (and a very
  // deep one would exhaust the stack when it is freed or written back): its deep parts are
  // discarded while parsing, and the file counts as unreadable.
  constexpr int kMaxDepth = 16;
  bool too_deep = false;
  nlohmann::json parsed = nlohmann::json::parse(
      text,
      [&](int depth, nlohmann::json::parse_event_t, nlohmann::json&) {
        if (depth > kMaxDepth) too_deep = true;
        return depth <= kMaxDepth;
      },
      /*allow_exceptions=*/false);
  if (too_deep || !parsed.is_object()) return false;  // also a parse failure (discarded value)
  out = std::move(parsed);
  return true;
}

void StickySettings::write() {
  try {
    write_file_atomically(settings_file_, settings_.dump(4) + "\n");
  } catch (const FileError& e) {
    if (recovery_note_.empty())
      recovery_note_ =
          std::string(e.what()) + "; changed options last only until the program closes.";
  }
}

void StickySettings::new_(const std::string& key, const nlohmann::json& value) {
  if (settings_.contains(key)) throw SettingsKeyError("Key already exists in settings");
  settings_[key] = value;
  write();
}

void StickySettings::set(const std::string& key, const nlohmann::json& value) {
  if (!settings_.contains(key)) throw SettingsKeyError("Key does not exist in settings");
  settings_[key] = value;
  write();
}

nlohmann::json StickySettings::get(const std::string& key) {
  nlohmann::json fresh;
  if (read(fresh)) settings_ = std::move(fresh);
  auto it = settings_.find(key);
  if (it == settings_.end()) throw SettingsKeyError("Key does not exist in settings");
  return *it;
}

fs::path default_settings_folder() {
  auto env = [](const char* name) -> std::string {
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
  };
  if (auto appdata = env("APPDATA"); !appdata.empty()) return appdata;
  if (auto xdg = env("XDG_CONFIG_HOME"); !xdg.empty()) return fs::path(xdg) / "Vadora";
  if (auto home = env("HOME"); !home.empty()) return fs::path(home) / ".config" / "Vadora";
  std::error_code ec;
  return fs::current_path(ec);
}

}  // namespace vadora
