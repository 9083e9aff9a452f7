#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "CoreFixture.h"

namespace {

class Core : public CoreTestBase {};

// Runs `call` and returns the code and message of the CCoreException it throws.
template <typename Call>
std::pair<int, std::string> Thrown(Call call) {
    try {
        call();
    } catch (const CCoreException& e) {
        return {e.GetCode(), e.GetMessage()};
    }
    return {0, "nothing thrown"};
}

TEST_F(Core, ExportsBothNamesOfEachEntryPoint) {
    void* library = m_binding.Library();
    EXPECT_EQ(dlsym(library, "_InitCore"), dlsym(library, "Create"));
    EXPECT_EQ(dlsym(library, "_KillCore"), dlsym(library, "Destroy"));
    m_binding.Kill(nullptr);  // a null core is ignored
}

TEST_F(Core, AllocatesTheSmallestFreeId) {
    EXPECT_EQ(m_core->AllocateContext(kContextPlain), 0);
    EXPECT_EQ(m_core->AllocateContext(kContextStatistics), 1);
    EXPECT_EQ(m_core->AllocateContext(kContextGraphic), 2);
    EXPECT_EQ(m_core->AllocateContext(kContextString), 3);
    m_core->FreeContext(1);
    EXPECT_EQ(m_core->AllocateContext(kContextPlain), 1);
    EXPECT_EQ(m_core->AllocateContext(kContextPlain), 4);

    EXPECT_TRUE(Logged("Information - Allocated context id = 0\r\n"));
    EXPECT_TRUE(Logged("Information - Allocated Statistics context id = 1\r\n"));
    EXPECT_TRUE(Logged("Information - Allocated Graphic context id = 2\r\n"));
    EXPECT_TRUE(Logged("Information - Allocated String context id = 3\r\n"));
    EXPECT_TRUE(Logged("Information - Free context id = 1\r\n"));
    EXPECT_EQ(CountLogged("Starting CCore::AllocateContext\r\n"), 6);
    EXPECT_EQ(CountLogged("Returning CCore::AllocateContext\r\n"), 6);
}

TEST_F(Core, ClonesIntoAnyKind) {
    const int common = m_core->AllocateContext(kContextPlain);
    EXPECT_EQ(m_core->CloneContext(common, kContextString), 1);
    EXPECT_EQ(m_core->CloneContext(common, kContextGraphic), 2);
    EXPECT_EQ(m_core->CloneContext(2, kContextStatistics), 3);
    EXPECT_EQ(m_core->CloneContext(3, kContextPlain), 4);
    EXPECT_TRUE(Logged("Information - Cloned String context id = 1 (from id = 0)\r\n"));
    EXPECT_TRUE(Logged("Information - Cloned Graphic context id = 2 (from id = 0)\r\n"));
    EXPECT_TRUE(Logged("Information - Cloned Statistics context id = 3 (from id = 2)\r\n"));
    EXPECT_TRUE(Logged("Information - Cloned context id = 4 (from id = 3)\r\n"));

    EXPECT_EQ(Thrown([&] { m_core->CloneContext(9, kContextPlain); }),
              std::make_pair(6, std::string("Context ID : 9")));
    EXPECT_EQ(Thrown([&] { m_core->CloneContext(common, 300); }),
              std::make_pair(8, std::string("Invalid context type.")));
    EXPECT_TRUE(Logged(" : Invalid context type\r\n"));  // unlabelled for a clone
}

TEST_F(Core, InvalidKindThrowsAndReleasesTheLock) {
    EXPECT_EQ(Thrown([&] { m_core->AllocateContext(300); }),
              std::make_pair(8, std::string("Invalid context type.")));
    EXPECT_TRUE(Logged("Error - Invalid context type\r\n"));
    int id = -1;
    std::thread([&] { id = m_core->AllocateContext(kContextPlain); }).join();
    EXPECT_EQ(id, 0);
}

TEST_F(Core, TableHoldsAtMost1024Contexts) {
    m_log.Close();  // 1024 allocations need not be traced
    for (int i = 0; i < kMaxContexts; ++i)
        ASSERT_EQ(m_core->AllocateContext(kContextPlain), i);
    m_log.Open(10, m_dir.File("main.log"));
    EXPECT_EQ(Thrown([&] { m_core->AllocateContext(kContextGraphic); }),
              std::make_pair(7, std::string("Maximum context number reached")));
    EXPECT_EQ(Thrown([&] { m_core->CloneContext(0, kContextGraphic); }),
              std::make_pair(7, std::string("Maximum context number reached")));
    EXPECT_TRUE(Logged(" : Unable to allocate context, maximum number reached\r\n"));
    EXPECT_TRUE(Logged(" : Unable to clone context, maximum number reached\r\n"));

    // The contexts are intact and another thread still gets the core lock.
    std::thread([&] {
        EXPECT_EQ(m_core->Process(1023, 0, 0), 1);
        m_core->FreeContext(500);
        EXPECT_EQ(m_core->AllocateContext(kContextString), 500);
    }).join();
}

TEST_F(Core, UnknownIdThrowsCode6WithTheId) {
    int value = 7;
    const std::pair<int, std::string> expected{6, "Context ID : 42"};
    EXPECT_EQ(Thrown([&] { m_core->Process(42, 0, 0); }), expected);
    EXPECT_EQ(Thrown([&] { m_core->Control(42, 268, 0, &value); }), expected);
    EXPECT_EQ(Thrown([&] { m_core->Inquire(42, 268, 0, &value); }), expected);
    EXPECT_EQ(Thrown([&] { m_core->GetResult(42, 300, 0, &value); }), expected);
    EXPECT_EQ(value, 7);

    EXPECT_TRUE(Logged(" : Exception occured during context processing\r\n"));
    EXPECT_TRUE(Logged(" : Exception occured during Control context id = 42\r\n"));
    EXPECT_TRUE(Logged(" : Exception occured during Inquire context id = 42\r\n"));
    EXPECT_TRUE(Logged(" : Exception occured during GetResult context id = 42\r\n"));
    EXPECT_EQ(CountLogged("Returning CCore::"), 0);

    // Both locks were released: processing goes on from another thread.
    m_core->AllocateContext(kContextPlain);
    std::thread([&] { EXPECT_EQ(m_core->Process(0, 0, 0), 1); }).join();
}

TEST_F(Core, FreeingAnUnknownIdDoesNothing) {
    m_core->AllocateContext(kContextPlain);
    m_core->FreeContext(77);
    m_core->FreeContext(-1);
    EXPECT_TRUE(Logged("Information - Free context id = 77\r\n"));
    EXPECT_EQ(m_core->Process(0, 0, 0), 1);
}

TEST_F(Core, OperationsAreTracedStartingAndReturning) {
    const int id = m_core->AllocateContext(kContextPlain);
    int value = 5;
    EXPECT_EQ(m_core->Process(id, 0, 0), 1);
    EXPECT_EQ(m_core->Control(id, 0xFFF, 0, &value), 1);
    EXPECT_EQ(m_core->Inquire(id, 0xFFF, 0, &value), 1);
    EXPECT_EQ(m_core->GetResult(id, 0xFFF, 0, &value), 1);
    EXPECT_EQ(value, 5) << "an unknown result code leaves the value untouched";
    for (const char* name :
         {"CCore::Process", "CCore::Control", "CCore::Inquire", "CCore::GetResult",
          "CContext::Process", "CContext::Control", "CContext::Inquire", "CContext::GetResult"}) {
        EXPECT_EQ(CountLogged(std::string("Starting ") + name + "\r\n"), 1) << name;
        EXPECT_EQ(CountLogged(std::string("Returning ") + name + "\r\n"), 1) << name;
    }
}

TEST_F(Core, BroadcastReachesEveryContext) {
    int value = 0;
    EXPECT_EQ(m_core->Control(kBroadcastContext, 268, 0, &value), 1);
    EXPECT_EQ(CountLogged("Starting CContext::Control"), 0);

    m_core->AllocateContext(kContextPlain);
    m_core->AllocateContext(kContextGraphic);
    m_core->AllocateContext(kContextStatistics);
    m_core->AllocateContext(kContextString);
    m_core->FreeContext(1);
    EXPECT_EQ(m_core->Control(kBroadcastContext, 268, 0, &value), 1);
    EXPECT_EQ(CountLogged("Starting CContext::Control"), 3);
    EXPECT_EQ(CountLogged("Returning CCore::Control"), 2);
}

TEST_F(Core, RasterizerSlotsBuildAndRebuildTheRasterizer) {
    EXPECT_EQ(m_core->InitD3DGraph(nullptr, 3, 2, 640, 480), 1);
    EXPECT_TRUE(Logged("Starting CCore::InitD3DGraph\r\n"));
    EXPECT_TRUE(Logged("Returning CCore::InitD3DGraph\r\n"));
    m_core->ResetD3DGraph();  // rebuilt from the stored parameters
    EXPECT_EQ(CountLogged("Returning CCore::InitD3DGraph\r\n"), 2);
    EXPECT_EQ(CountLogged("Returning CCore::ResetD3DGraph\r\n"), 1);
    EXPECT_EQ(m_core->InitD3DGraph(nullptr, 7, 0, 1, 1), 1) << "an unknown device type is 1";

    // A back buffer the renderer cannot make: code 16, and the size is kept
    // for the reset, which fails the same way with code 9.
    EXPECT_EQ(Thrown([&] { m_core->InitD3DGraph(nullptr, 1, 0, 9000, 480); }),
              std::make_pair(16, std::string("Unable to init rasterizer")));
    EXPECT_TRUE(Logged(" : Error during D3DGraph initialization\r\n"));
    EXPECT_EQ(Thrown([&] { m_core->ResetD3DGraph(); }),
              std::make_pair(9, std::string("Unable to reset rasterizer")));
    // The core lock was released.
    std::thread([&] { EXPECT_EQ(m_core->AllocateContext(kContextGraphic), 0); }).join();

    // Types 1, 2 and 3 can all draw, aliased (0) or antialiased (2); any
    // other type cannot, and its multisample entries stay untouched.
    int caps[4][19] = {{1}, {3}, {2}, {9}};
    for (int* entry : {caps[0] + 2, caps[1] + 2, caps[2] + 2, caps[3] + 2})
        std::fill(entry, entry + 17, -1);
    EXPECT_EQ(m_core->GetD3DGraphCaps(&caps[0][0], 4), 1);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(caps[i][0]);
        EXPECT_EQ(caps[i][1], 1);
        for (int type = 0; type <= 16; ++type)
            EXPECT_EQ(caps[i][2 + type], type == 0 || type == 2 ? 1 : 0) << type;
    }
    EXPECT_EQ(caps[3][1], 0);
    EXPECT_EQ(caps[3][2], -1);
}

TEST_F(Core, SetLocaleAnswersWithTheLocaleInForce) {
    const char* french = m_core->SetLocale(kLocaleTime, "French");
    ASSERT_NE(french, nullptr) << "scripts/install-deps generates the French locale";
    EXPECT_STREQ(french, "fr_FR.ISO-8859-1");
    EXPECT_EQ(m_core->SetLocale(kLocaleTime, "Klingon"), nullptr);
    EXPECT_EQ(m_core->SetLocale(42, "French"), nullptr);
    EXPECT_STREQ(m_core->SetLocale(kLocaleTime, "english"), "en_US.ISO-8859-1");
}

}  // namespace
