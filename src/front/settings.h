// The settings file: a user's standing choices (kalvora.conf), in the
// command line's own names (front/cmdline.h reads its lines).
#pragma once
#include <string>

// $XDG_CONFIG_HOME/kalvora/kalvora.conf, or ~/.config/kalvora/kalvora.conf
// when that is unset or not an absolute path; empty when there is no home.
std::string settings_path();

enum class SettingsRead { read, none, failed };

// The file's text into *text: none when it is not there, failed (the reason
// in *why) when it is there but cannot be read, or is no settings file's size.
SettingsRead read_settings_file(const std::string &path, std::string *text, std::string *why);
