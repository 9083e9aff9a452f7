// The data files the published statistics need at the root of the output
// folder: the XSL stylesheets the XML files point at (day.xsl, month.xsl,
// year.xsl, full.xsl) and the graph stylesheets (graph-<kind>-N.xml). They
// ship in the "Statistics" folder of the application's data. Only standard
// library code: the program links this file itself and calls it at start.
#pragma once

#include <string>
#include <vector>

namespace stats {

// Copies every file of sourceFolder (the shipped "Statistics" folder) into
// outputFolder when a file of that name is missing there, creating the
// output folder first. Files already there are kept: a user may have edited
// them. Returns the names copied; a file that cannot be copied is left out,
// with a message naming it and saying why in *errors when given.
std::vector<std::string> InstallStatisticsDataFiles(const std::string& sourceFolder,
                                                    const std::string& outputFolder,
                                                    std::vector<std::string>* errors = nullptr);

}  // namespace stats
