// A stylesheet loaded from a file of a temporary folder into an image table,
// with the trace log the loading writes.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "TempDir.h"
#include "TraceLog.h"
#include "graph/raster/ImageTable.h"
#include "graph/stylesheet/Stylesheet.h"

class StylesheetTestBase : public ::testing::Test {
  protected:
    void SetUp() override { m_log.Open(10, m_dir.File("trace.log")); }
    void TearDown() override { m_log.Close(); }

    std::string Write(const std::string& name, const std::string& text) {
        const std::string path = m_dir.File(name);
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    // Loads `body` placed inside <stylesheet> after a 100 x 100 image.
    void LoadBody(const std::string& body) {
        m_sheet.LoadStylesheet(
            Write("sheet.xml",
                  "<stylesheet><image width=\"100\" height=\"100\"/>" + body + "</stylesheet>"),
            false, m_images, &m_log);
    }
    std::string Trace() { return ReadWholeFile(m_dir.File("trace.log")); }

    TempDir m_dir;
    CTraceLog m_log;
    CImageTable m_images;
    CStylesheet m_sheet;
};
