// The refresh before each rendering: the stylesheet file passes through the
// template engine of a real core's context, and the objects show the values
// of the moment.
#include <gtest/gtest.h>

#include <cstdlib>

#include "ContextCommands.h"
#include "Core.h"
#include "CoreInterface.h"
#include "StylesheetTestBase.h"

namespace {

class StylesheetTemplateTest : public StylesheetTestBase {
  protected:
    void SetUp() override {
        StylesheetTestBase::SetUp();
        setenv("NIMBULO_HOME", m_home.Path().c_str(), 1);
        m_context = m_core.AllocateContext(kContextPlain);
        SetStation("Paris");
    }
    void TearDown() override {
        unsetenv("NIMBULO_HOME");
        StylesheetTestBase::TearDown();
    }
    void SetStation(const std::string& name) {
        m_core.Control(m_context, kCmdStation, 0, const_cast<char*>(name.c_str()));
    }
    void Restore() {
        CContext* context = m_core.FindContextOrNull(m_context);
        ASSERT_NE(context, nullptr);
        m_sheet.RestoreStylesheetFields(*context, nullptr);
    }

    TempDir m_home;
    CTraceLog m_coreLog;
    CCore m_core{&m_coreLog};
    int m_context = -1;
};

TEST_F(StylesheetTemplateTest, TagsShowTheirCurrentValueAtEveryRefresh) {
    // Attributes on lines of their own, without indentation; a degree sign
    // from the template engine (ISO-8859-1) inside a UTF-8 file.
    const std::string path = Write("tags.xml",
                                   "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                   "<stylesheet>\n<image width=\"200\" height=\"100\"/>\n"
                                   "<frame\nwidth=\"150\">\n"
                                   "<title text=\"$STATION $UNIT[Temperature] \xC2\xB1\"/>\n"
                                   "</frame>\n<textbox>\n<text\ntext=\"$STATION\"/></textbox>\n"
                                   "</stylesheet>\n");
    m_sheet.LoadStylesheet(path, false, m_images, &m_log);
    const CD3DGFrame& frame = *m_sheet.m_frames.at(0);
    const CD3DGTextBox& box = *m_sheet.m_textBoxes.at(0);
    EXPECT_EQ(frame.m_title.m_text, "$STATION $UNIT[Temperature] \xC2\xB1");  // as written

    Restore();
    EXPECT_EQ(frame.m_title.m_text,
              "Paris \xC2\xB0"
              "C \xC2\xB1");
    EXPECT_EQ(box.m_text.m_text, "Paris");
    EXPECT_EQ(frame.m_width, 150u);

    SetStation("Lyon");
    Restore();
    EXPECT_EQ(frame.m_title.m_text,
              "Lyon \xC2\xB0"
              "C \xC2\xB1");
    EXPECT_EQ(box.m_text.m_text, "Lyon");

    // A value that breaks the XML (a quote) leaves the last good values.
    SetStation("Ly\"on");
    Restore();
    EXPECT_EQ(box.m_text.m_text, "Lyon");

    // So does a file that has gone.
    SetStation("Nice");
    std::remove(path.c_str());
    Restore();
    EXPECT_EQ(box.m_text.m_text, "Lyon");
}

TEST_F(StylesheetTemplateTest, Iso88591FileFilledStaysUtf8) {
    const std::string path = Write("latin1.xml",
                                   "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n"
                                   "<stylesheet><image width=\"10\" height=\"10\"/>"
                                   "<frame><title text=\"\xB1 $UNIT[Temperature]\"/></frame>"
                                   "</stylesheet>");
    m_sheet.LoadStylesheet(path, false, m_images, &m_log);
    Restore();
    EXPECT_EQ(m_sheet.m_frames.at(0)->m_title.m_text,
              "\xC2\xB1 \xC2\xB0"
              "C");
}

}  // namespace
