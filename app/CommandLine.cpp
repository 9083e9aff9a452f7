#include "CommandLine.h"

#include <cstdlib>

namespace {

// Decimal integer as the C library reads it: leading blanks and sign, then
// digits; anything else reads as 0.
int ReadLevel(const std::string& text) {
    return static_cast<int>(std::strtol(text.c_str(), nullptr, 10));
}

}  // namespace

CommandLine ParseCommandLine(const std::vector<std::string>& arguments) {
    CommandLine line;
    const size_t count = arguments.size();
    // Options that take the next token as their value.
    auto value = [&](size_t& i, std::string& target) {
        if (i + 1 < count) {
            target = arguments[++i];
        } else {
            line.errors.push_back(arguments[i] + " needs a value");
        }
    };
    for (size_t i = 0; i < count; ++i) {
        const std::string& token = arguments[i];
        if (token == "-v" || token == "-r") {
            if (i + 1 < count)
                (token == "-v" ? line.traceLevel : line.timingLevel) = ReadLevel(arguments[++i]);
        } else if (token == "--home") {
            value(i, line.home);
        } else if (token.rfind("--home=", 0) == 0) {
            line.home = token.substr(7);
        } else if (token == "--headless") {
            line.headless = true;
        } else if (token == "--help" || token == "-h") {
            line.help = true;
        } else if (token == "--version") {
            line.version = true;
        } else if (token == "--check") {
            line.check = true;
        } else if (token == "--set-password") {
            value(i, line.setPasswordSection);
        } else if (token == "--render") {
            value(i, line.renderPath);
        }
    }
    return line;
}

std::string UsageText() {
    return "Usage: nimbulo [OPTIONS]\n"
           "\n"
           "Reads a weather station's archives, keeps its statistics, draws its graphs\n"
           "and publishes them.\n"
           "\n"
           "  --home DIR            application folder: config.cfg, Logs, Sync, Statistics,\n"
           "                        Database.bin, your stylesheets and templates\n"
           "                        (default: $NIMBULO_HOME, else the program's folder\n"
           "                        when it holds a config.cfg, else\n"
           "                        $XDG_DATA_HOME/nimbulo, ~/.local/share/nimbulo)\n"
           "  --headless            run without windows until SIGTERM or SIGINT:\n"
           "                        statistics updates and the services set to start\n"
           "  --check               read the settings, load the plugins, look at the\n"
           "                        archives, say what is wrong or that all is well\n"
           "  --set-password SECTION\n"
           "                        read a password from standard input and store it\n"
           "                        scrambled in SECTION of config.cfg (FTP, AWEKAS,\n"
           "                        WUNDERGROUND, PWSWEATHER, PREVIMETEO, ASMER, WINDY,\n"
           "                        MQTT)\n"
           "  --render FILE         draw the graph of the last 24 hours with the default\n"
           "                        stylesheet into FILE (.png, .jpg or .bmp) and exit\n"
           "  -v N                  level of the main log Logs/Nimbulo.log (default 3;\n"
           "                        10 also logs every core call)\n"
           "  -r N                  level of the timing log Logs/NimbuloRT.log (default 3)\n"
           "  --version             print the version and exit\n"
           "  --help                print this text and exit\n"
           "\n"
           "See nimbulo(1) for the files, the environment, the signals and the exit status.\n";
}
