#include "StatisticsHtml.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxslt/security.h>
#include <libxslt/transform.h>
#include <libxslt/xsltInternals.h>
#include <libxslt/xsltutils.h>
#include <sys/stat.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>

namespace {

// libxslt reports its errors on standard error unless told otherwise; the
// caller gets a reason of its own instead.
void QuietErrors(void*, const char*, ...) {}

void InitialiseOnce() {
    static std::once_flag once;
    std::call_once(once, [] {
        xmlInitParser();
        xsltSetGenericErrorFunc(nullptr, QuietErrors);
    });
}

std::string Canonical(const std::string& path) {
    char resolved[PATH_MAX];
    return realpath(path.c_str(), resolved) != nullptr ? std::string(resolved) : std::string();
}

// The href of the document's xml-stylesheet instruction; empty when it has
// none.
std::string StylesheetReference(xmlDocPtr doc) {
    for (xmlNodePtr node = doc->children; node != nullptr; node = node->next) {
        if (node->type != XML_PI_NODE || node->name == nullptr ||
            std::strcmp(reinterpret_cast<const char*>(node->name), "xml-stylesheet") != 0 ||
            node->content == nullptr)
            continue;
        const std::string content = reinterpret_cast<const char*>(node->content);
        const size_t href = content.find("href=");
        if (href == std::string::npos || href + 5 >= content.size())
            continue;
        const char quote = content[href + 5];
        if (quote != '"' && quote != '\'')
            continue;
        const size_t end = content.find(quote, href + 6);
        if (end == std::string::npos)
            continue;
        return content.substr(href + 6, end - href - 6);
    }
    return "";
}

struct DocFree {
    void operator()(xmlDocPtr doc) const { xmlFreeDoc(doc); }
};
struct StyleFree {
    void operator()(xsltStylesheetPtr style) const { xsltFreeStylesheet(style); }
};
struct ContextFree {
    void operator()(xsltTransformContextPtr context) const { xsltFreeTransformContext(context); }
};
struct PrefsFree {
    void operator()(xsltSecurityPrefsPtr prefs) const { xsltFreeSecurityPrefs(prefs); }
};

}  // namespace

std::string FileInsideFolder(const std::string& path, const std::string& folder) {
    const std::string root = Canonical(folder);
    const std::string file = Canonical(path);
    if (root.empty() || file.empty())
        return "";
    const std::string prefix = root == "/" ? root : root + "/";
    if (file.compare(0, prefix.size(), prefix) != 0)
        return "";
    struct stat info {};
    if (stat(file.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return "";
    return file;
}

bool TransformStatisticsXml(const std::string& xmlPath, const std::string& rootFolder,
                            std::string* html, std::string* error, std::string* stylesheetPath) {
    InitialiseOnce();
    html->clear();
    // No network, no external DTD, no entity expansion, no messages on
    // standard error.
    const int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;
    std::unique_ptr<xmlDoc, DocFree> doc(xmlReadFile(xmlPath.c_str(), nullptr, options));
    if (!doc) {
        *error = "Cannot read the statistics file " + xmlPath;
        return false;
    }
    const std::string href = StylesheetReference(doc.get());
    if (href.empty()) {
        *error = "The statistics file names no stylesheet: " + xmlPath;
        return false;
    }
    const size_t slash = xmlPath.rfind('/');
    const std::string folder = slash == std::string::npos ? "./" : xmlPath.substr(0, slash + 1);
    const std::string stylePath =
        href.front() == '/' ? std::string() : FileInsideFolder(folder + href, rootFolder);
    if (stylePath.empty()) {
        *error =
            "The stylesheet " + href + " of " + xmlPath + " is not a file of the statistics folder";
        return false;
    }
    if (stylesheetPath != nullptr)
        *stylesheetPath = stylePath;
    std::unique_ptr<xmlDoc, DocFree> styleDoc(xmlReadFile(stylePath.c_str(), nullptr, options));
    if (!styleDoc) {
        *error = "Cannot read the stylesheet " + stylePath;
        return false;
    }
    // The stylesheet owns its document from here on.
    std::unique_ptr<xsltStylesheet, StyleFree> style(xsltParseStylesheetDoc(styleDoc.get()));
    if (!style) {
        *error = "The stylesheet " + stylePath + " is not a valid XSL file";
        return false;
    }
    styleDoc.release();

    std::unique_ptr<xsltSecurityPrefs, PrefsFree> prefs(xsltNewSecurityPrefs());
    std::unique_ptr<xsltTransformContext, ContextFree> context(
        xsltNewTransformContext(style.get(), doc.get()));
    if (!prefs || !context) {
        *error = "Out of memory while transforming " + xmlPath;
        return false;
    }
    xsltSetSecurityPrefs(prefs.get(), XSLT_SECPREF_WRITE_FILE, xsltSecurityForbid);
    xsltSetSecurityPrefs(prefs.get(), XSLT_SECPREF_CREATE_DIRECTORY, xsltSecurityForbid);
    xsltSetSecurityPrefs(prefs.get(), XSLT_SECPREF_READ_NETWORK, xsltSecurityForbid);
    xsltSetSecurityPrefs(prefs.get(), XSLT_SECPREF_WRITE_NETWORK, xsltSecurityForbid);
    xsltSetCtxtSecurityPrefs(prefs.get(), context.get());
    std::unique_ptr<xmlDoc, DocFree> result(
        xsltApplyStylesheetUser(style.get(), doc.get(), nullptr, nullptr, nullptr, context.get()));
    if (!result || context->state != XSLT_STATE_OK) {
        *error = "The transformation of " + xmlPath + " failed";
        return false;
    }
    xmlChar* bytes = nullptr;
    int length = 0;
    if (xsltSaveResultToString(&bytes, &length, result.get(), style.get()) != 0) {
        *error = "The transformation of " + xmlPath + " gave no page";
        return false;
    }
    if (bytes != nullptr) {
        html->assign(reinterpret_cast<const char*>(bytes), static_cast<size_t>(length));
        xmlFree(bytes);
    }
    return true;
}
