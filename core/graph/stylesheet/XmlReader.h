// A cursor over one parsed XML document, as the stylesheet readers walk it:
// a current node that moves to children, siblings and the parent, the
// attribute list of the node it was fetched from, and the text of the last
// error. Every operation returns 1 on success and 0 on failure; a failed
// move leaves the current node where it was.
#pragma once

#include <pugixml.hpp>
#include <string>
#include <string_view>

class CXmlReader {
  public:
    // Parses a file (encoding from its byte order mark or declaration,
    // UTF-8 otherwise); its root element becomes current.
    int LoadFile(const std::string& path);
    // The same from a text in memory.
    int LoadText(std::string_view xml);

    int GoToRoot();
    // The first child element named `name` of the current node.
    int SelectChild(const char* name);
    // The first child node of any type (elements, texts, comments).
    int FirstChild();
    int NextSibling();
    int Parent();
    // The element name, or "#text", "#comment", "#cdata-section" for the
    // other kinds of node.
    std::string NodeName() const;

    // Fetches the attribute list of the current node.
    int GetAttributes();
    // The value of attribute `name` of the fetched list, as UTF-8 in Value():
    // bytes that are not UTF-8 (a template's ISO-8859-1 output inserted into
    // a UTF-8 file) are read as ISO-8859-1.
    int GetAttribute(const char* name);
    const std::string& Value() const { return m_value; }

    const std::string& GetError() const { return m_error; }
    // The folder of the stylesheet, which relative textures are read from.
    const std::string& GetFolder() const { return m_folder; }
    void SetFolder(std::string folder) { m_folder = std::move(folder); }

  private:
    int Loaded(const pugi::xml_parse_result& result, const std::string& failure);
    int MoveTo(pugi::xml_node node, std::string failure);

    pugi::xml_document m_document;
    pugi::xml_node m_root;
    pugi::xml_node m_current;
    pugi::xml_node m_saved;       // current before the last move
    pugi::xml_node m_attributes;  // node whose attribute list was fetched
    std::string m_value;
    std::string m_error;
    std::string m_folder;
};
