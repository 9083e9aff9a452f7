// The small cryptographic pieces of the settings: RC4 and base64 for the
// scrambled passwords of config.cfg, and MD5 for the digest one weather
// network asks instead of a password.
#pragma once

#include <string>

// RC4 keystream XORed over `data`; the same call scrambles and unscrambles.
// An empty key leaves the data as it is.
std::string Rc4(const std::string& key, const std::string& data);

// Standard alphabet with "=" padding.
std::string Base64Encode(const std::string& data);
// Decodes up to the first character that is not in the alphabet (or the
// first "="); the bytes of a trailing incomplete group are dropped. Never fails.
std::string Base64Decode(const std::string& text);

// MD5 of `data` as 32 lower-case hexadecimal digits.
std::string Md5Hex(const std::string& data);
