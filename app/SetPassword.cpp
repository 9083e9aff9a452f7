#include "SetPassword.h"

#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <iostream>

#include "InstanceLock.h"
#include "NBOptions.h"
#include "SettingsFileCheck.h"

namespace {

// The password of `section` in the settings object; null for a section that
// holds no password.
std::string* PasswordOf(CNBOptions& options, const std::string& section) {
    if (section == "FTP")
        return &options.ftpPassword;
    if (section == "AWEKAS")
        return &options.awekas.password;
    if (section == "WUNDERGROUND")
        return &options.wunderground.password;
    if (section == "PWSWEATHER")
        return &options.pwsWeather.password;
    if (section == "PREVIMETEO")
        return &options.previMeteo.password;
    if (section == "ASMER")
        return &options.asmer.password;
    if (section == "WINDY")
        return &options.windy.password;
    if (section == "MQTT")
        return &options.mqtt.password;
    return nullptr;
}

// One line of standard input, without echo when it is a terminal.
bool ReadSecret(std::string& secret) {
    const bool terminal = isatty(STDIN_FILENO) != 0;
    termios saved{};
    if (terminal) {
        std::fprintf(stderr, "Password: ");
        std::fflush(stderr);
        tcgetattr(STDIN_FILENO, &saved);
        termios quiet = saved;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
    }
    const bool ok = static_cast<bool>(std::getline(std::cin, secret));
    if (terminal) {
        tcsetattr(STDIN_FILENO, TCSANOW, &saved);
        std::fprintf(stderr, "\n");
    }
    if (!secret.empty() && secret.back() == '\r')
        secret.pop_back();
    return ok;
}

}  // namespace

int SetPasswordCommand(const AppPaths& paths, const std::string& name) {
    std::string section = name;
    std::transform(section.begin(), section.end(), section.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    CNBOptions::Folders folders{paths.home, paths.FindFolder("Stylesheets"),
                                paths.FindFolder("Templates")};
    CNBOptions options(folders);
    std::string* password = PasswordOf(options, section);
    if (password == nullptr) {
        std::fprintf(stderr,
                     "nimbulo: %s holds no password; give one of FTP, AWEKAS, WUNDERGROUND, "
                     "PWSWEATHER, PREVIMETEO, ASMER, WINDY, MQTT.\n",
                     name.c_str());
        return 2;
    }
    // A running program writes its own settings when it closes, which would
    // put the old password back: the password is set while it is stopped.
    CInstanceLock lock;
    std::string error;
    if (!lock.Acquire(paths.home, &error)) {
        std::fprintf(stderr, "nimbulo: %s\n",
                     error.empty() ? ("Nimbulo is running on " + paths.home +
                                      ": stop it first (for a service: systemctl stop "
                                      "nimbulo), then set the password.")
                                         .c_str()
                                   : error.c_str());
        return 1;
    }
    const SettingsFileState state = InspectSettingsFile(options.GetSettingsPath());
    if (state.refused) {
        std::fprintf(stderr, "nimbulo: %s\n", state.problem.c_str());
        return 1;
    }
    options.ReadSettings();
    std::string secret;
    if (!ReadSecret(secret)) {
        std::fprintf(stderr, "nimbulo: no password given on standard input; nothing changed.\n");
        return 1;
    }
    *password = secret;
    if (!options.WriteSettings(false)) {
        std::fprintf(stderr, "nimbulo: cannot write %s; nothing changed.\n",
                     options.GetSettingsPath().c_str());
        return 1;
    }
    std::fprintf(stderr, "nimbulo: the %s password is stored (scrambled) in %s\n", section.c_str(),
                 options.GetSettingsPath().c_str());
    return 0;
}
