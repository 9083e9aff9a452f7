// The refresh through the template engine, apart from the reading itself so
// that the reader can be built without the core's contexts (the fuzz target).
#include <fstream>
#include <iterator>
#include <string>

#include "graph/stylesheet/Stylesheet.h"
#include "templates/TemplateFiller.h"

void CStylesheet::RestoreStylesheetFields(CContext& context, CStatsContext* stats) {
    if (!IsLoaded())
        return;
    // The whole file, line ends included: the filled text then parses as the
    // file did, even where an element's attributes stand on separate lines.
    std::ifstream file(m_path, std::ios::binary);
    if (!file)
        return;
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (file.bad())
        return;
    FillTemplate(text, context, stats);
    RefreshFromText(text);
}
