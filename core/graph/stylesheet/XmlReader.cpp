#include "graph/stylesheet/XmlReader.h"

#include "graph/TextEncoding.h"

namespace {

// Comments are kept so that a reader walking a list of child elements sees
// and skips them by name, as it must; processing instructions are dropped,
// because their names would pass for element names.
constexpr unsigned kParseOptions = pugi::parse_default | pugi::parse_comments;

}  // namespace

int CXmlReader::Loaded(const pugi::xml_parse_result& result, const std::string& failure) {
    m_root = pugi::xml_node();
    m_current = m_saved = m_attributes = pugi::xml_node();
    if (!result) {
        m_error = failure;
        return 0;
    }
    m_root = m_document.document_element();
    if (!m_root) {
        m_error = "Unable to retrieve Document Root.";
        return 0;
    }
    m_current = m_saved = m_root;
    return 1;
}

int CXmlReader::LoadFile(const std::string& path) {
    pugi::xml_parse_result result = m_document.load_file(path.c_str(), kParseOptions);
    return Loaded(result, "Unable to load " + path + ".");
}

int CXmlReader::LoadText(std::string_view xml) {
    pugi::xml_parse_result result = m_document.load_buffer(xml.data(), xml.size(), kParseOptions);
    return Loaded(result, "Unable to load XML.");
}

int CXmlReader::MoveTo(pugi::xml_node node, std::string failure) {
    m_saved = m_current;
    if (!node) {
        m_current = m_saved;
        m_error = std::move(failure);
        return 0;
    }
    m_current = node;
    return 1;
}

int CXmlReader::GoToRoot() {
    m_saved = m_current;
    m_current = m_root;
    return 1;
}

int CXmlReader::SelectChild(const char* name) {
    return MoveTo(m_current.child(name), std::string("Unable to select child node ") + name + ".");
}

int CXmlReader::FirstChild() {
    return MoveTo(m_current.first_child(), "Unable to select child node.");
}

int CXmlReader::NextSibling() {
    return MoveTo(m_current.next_sibling(), "Unable to select next sibling Node.");
}

int CXmlReader::Parent() {
    // The document node above the root element is no element to read.
    pugi::xml_node parent = m_current.parent();
    if (parent.type() == pugi::node_document)
        parent = pugi::xml_node();
    return MoveTo(parent, "Unable to select child node.");
}

std::string CXmlReader::NodeName() const {
    switch (m_current.type()) {
        case pugi::node_element: return m_current.name();
        case pugi::node_pcdata: return "#text";
        case pugi::node_cdata: return "#cdata-section";
        case pugi::node_comment: return "#comment";
        case pugi::node_document: return "#document";
        default: return "#other";
    }
}

int CXmlReader::GetAttributes() {
    if (m_current.type() != pugi::node_element) {
        m_attributes = pugi::xml_node();
        m_error = "Unable get attributes of current node.";
        return 0;
    }
    m_attributes = m_current;
    return 1;
}

int CXmlReader::GetAttribute(const char* name) {
    pugi::xml_attribute attribute = m_attributes.attribute(name);
    if (!attribute) {
        m_error = std::string("Unable get attribute ") + name + ".";
        return 0;
    }
    m_value = ToUtf8(attribute.value());
    return 1;
}
