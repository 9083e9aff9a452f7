// Downloads a texture named by an http:// or https:// address.
#pragma once

#include <string>
#include <vector>

// Thrown for an address that cannot name a picture at all: such a texture
// stops the rendering instead of being skipped.
struct TextureAddressError {
    std::string reason;  // "Invalid hostname." or "Invalid request."
};

// True for names that are web addresses rather than files.
bool IsTextureAddress(const std::string& name);

// The body of a GET of `address` (up to its first blank), in `body`. Throws
// TextureAddressError for an empty host or a missing path; returns false with
// a reason for any other failure (no answer within 5 s to connect or 15 s in
// all, a status other than 2xx, more than kMaxTextureBytes).
bool FetchTexture(const std::string& address, std::vector<unsigned char>& body,
                  std::string& reason);

constexpr size_t kMaxTextureBytes = 16u << 20;
