// Turns a texture name into a picture: a file read from disk, or a web
// address downloaded, then decoded by FreeImage into a Cairo surface.
#pragma once

#include <cairo.h>

#include <string>

// Decodes any picture format FreeImage knows from the bytes; null with a
// reason when the bytes are not a picture or it is wider or higher than
// 8192 pixels.
cairo_surface_t* DecodePicture(const unsigned char* bytes, size_t size, std::string& reason);

// Loads the texture `name`: a file (up to 4 attempts 500 ms apart, for a
// picture that is being rewritten) or an http(s) address. Null with a reason
// on failure; throws TextureAddressError for an address that names nothing.
cairo_surface_t* LoadTexturePicture(const std::string& name, std::string& reason);

// Calls FreeImage_Initialise once per process (needed by static builds of the
// library, harmless otherwise).
void EnsureFreeImage();
