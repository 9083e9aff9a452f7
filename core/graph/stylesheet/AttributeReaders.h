// Reading one attribute of the fetched list into a field with its syntax.
// An absent attribute, or a number that does not parse, leaves the field
// unchanged.
#pragma once

#include <cstdint>
#include <string>

#include "graph/stylesheet/ValueSyntax.h"
#include "graph/stylesheet/XmlReader.h"

inline void ReadUnsigned(CXmlReader& reader, const char* name, uint32_t& field) {
    if (reader.GetAttribute(name))
        ParseUnsigned(reader.Value(), field);
}

inline void ReadInteger(CXmlReader& reader, const char* name, int& field) {
    int32_t value = field;
    if (reader.GetAttribute(name) && ParseInteger(reader.Value(), value))
        field = value;
}

// Flags are integers: 0 off, anything else on.
inline void ReadFlag(CXmlReader& reader, const char* name, int& field) {
    ReadInteger(reader, name, field);
}

inline void ReadNumber(CXmlReader& reader, const char* name, float& field) {
    if (reader.GetAttribute(name))
        ParseNumber(reader.Value(), field);
}

// A number kept as a double (scale bounds): still read as a 32-bit float.
inline void ReadNumber(CXmlReader& reader, const char* name, double& field) {
    float value = 0;
    if (reader.GetAttribute(name) && ParseNumber(reader.Value(), value))
        field = value;
}

inline void ReadText(CXmlReader& reader, const char* name, std::string& field) {
    if (reader.GetAttribute(name))
        field = reader.Value();
}

inline void ReadColour(CXmlReader& reader, const char* name, uint32_t& field) {
    if (reader.GetAttribute(name))
        field = ParseColour(reader.Value());
}

inline void ReadSideFlags(CXmlReader& reader, const char* name, uint32_t& field) {
    if (reader.GetAttribute(name))
        field = ParseSideFlags(reader.Value());
}

inline void ReadOrientationFlags(CXmlReader& reader, const char* name, uint32_t& field) {
    if (reader.GetAttribute(name))
        field = ParseOrientationFlags(reader.Value());
}
