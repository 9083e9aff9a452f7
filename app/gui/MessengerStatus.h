// The status line once shown in an instant messenger: its text is filled from
// a template every minute (the file "msn_msg.txt" of the home, or a built-in
// one) over the last 24 hours, and written to "StatusLine.txt" in the home,
// where a desktop panel applet or a script can show it. No messenger of the
// kind exists on Linux, so the file is the status's only display.
#pragma once

#include <string>

class CCoreInterface;

namespace messenger {

// The built-in template: outdoor temperature, relative pressure and outdoor
// humidity with their units.
extern const char* const kDefaultTemplate;
constexpr const char* kTemplateFile = "msn_msg.txt";
constexpr const char* kStatusFile = "StatusLine.txt";

// The template: `home` + "msn_msg.txt" when it can be read, else the
// built-in one.
std::string ReadTemplate(const std::string& home);
// Fills the template on a string context cloned from `stringContext`, over
// the last 24 hours. Throws CCoreException.
std::string FillStatus(CCoreInterface* core, int stringContext, const std::string& templateText);
// Writes the text (one line, replaced whole). False when it cannot be written.
bool WriteStatus(const std::string& home, const std::string& text);
// Empties the file: the status is switched off.
bool ClearStatus(const std::string& home);

}  // namespace messenger
