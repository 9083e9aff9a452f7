#include <dlfcn.h>
#include <gtest/gtest.h>

#include <atomic>

#include <fstream>
#include <string>
#include <thread>

#include "ContextCommands.h"
#include "CoreFixture.h"
#include "plugins/TestPluginEvents.h"

namespace {

const std::string kPluginA = NB_TEST_BIN_DIR "/plugins/TestPluginA.so";
const std::string kPluginB = NB_TEST_BIN_DIR "/plugins/TestPluginB.so";
const std::string kNoCreate = NB_TEST_BIN_DIR "/plugins/TestPluginNoCreate.so";
const std::string kNullCreate = NB_TEST_BIN_DIR "/plugins/TestPluginNullCreate.so";

// Whether a library is in this process right now.
bool IsInMemory(const std::string& path) {
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle == nullptr)
        return false;
    dlclose(handle);
    return true;
}

// The plugins report into the fixture, which outlives the core.
class PluginSlots : public CoreTestBase {
  protected:
    void SetUp() override {
        CoreTestBase::SetUp();
        for (TestPluginEvents* e : {&a, &b, &c})
            e->clock = &clock;
    }
    int clock = 0;
    TestPluginEvents a, b, c;
};

TEST_F(PluginSlots, LoadingTheSamePathTwiceLoadsOnce) {
    TestPluginEvents& events = a;
    EXPECT_EQ(m_core->LoadPlugin(kSource1, kPluginA.c_str(), &events), 1);
    EXPECT_EQ(events.created, 1);
    EXPECT_EQ(events.lastSlot, kSource1) << "Create receives the slot selector";
    EXPECT_EQ(m_core->IsPluginLoaded(kSource1), 1);
    EXPECT_EQ(m_core->IsPluginLoaded(kSource0), 0);
    EXPECT_EQ(m_core->GetPluginName(kSource1), kPluginA);
    EXPECT_EQ(m_core->ShowPluginOptions(kSource1), 42);

    EXPECT_EQ(m_core->LoadPlugin(kSource1, kPluginA.c_str(), &events), 1);
    EXPECT_EQ(events.created, 1);
    EXPECT_EQ(events.destroyed, 0);
    EXPECT_EQ(CountLogged("Information - Loading plugin " + kPluginA + "\r\n"), 2);
    EXPECT_EQ(CountLogged("Returning CCore::LoadPlugin\r\n"), 1);
}

TEST_F(PluginSlots, AnotherPathUnloadsTheOldPluginFirst) {
    ASSERT_EQ(m_core->LoadPlugin(kSource0, kPluginA.c_str(), &a), 1);
    ASSERT_TRUE(IsInMemory(kPluginA));
    ASSERT_EQ(m_core->LoadPlugin(kSource0, kPluginB.c_str(), &b), 1);
    EXPECT_EQ(a.destroyed, 1);
    EXPECT_FALSE(IsInMemory(kPluginA)) << "the old library is freed";
    EXPECT_EQ(b.created, 1);
    EXPECT_EQ(m_core->GetPluginName(kSource0), kPluginB);
    EXPECT_LT(a.destroyedAt, b.createdAt);
    EXPECT_TRUE(Logged("Information - Unload plugin " + kPluginA + "\r\n"));
}

TEST_F(PluginSlots, FailuresLeaveTheSlotFree) {
    struct Case {
        std::string path;
        const char* error;
    };
    const Case cases[] = {
        {NB_TEST_BIN_DIR "/plugins/NoSuchPlugin.so", "Error - Unable to LoadLibray\r\n"},
        {kNoCreate, "Error - Unable to GetProcAddress\r\n"},
        {kNullCreate, "Error - Unable to retrieve plugin interface\r\n"},
    };
    int destroyed = 0;
    for (const Case& failure : cases) {
        ASSERT_EQ(m_core->LoadPlugin(kSource2, kPluginA.c_str(), &a), 1);
        EXPECT_EQ(m_core->LoadPlugin(kSource2, failure.path.c_str(), nullptr), 0) << failure.path;
        EXPECT_EQ(a.destroyed, ++destroyed) << "the previous plugin was unloaded first";
        EXPECT_EQ(m_core->IsPluginLoaded(kSource2), 0);
        EXPECT_STREQ(m_core->GetPluginName(kSource2), "");
        EXPECT_EQ(CountLogged(failure.error), 1) << failure.error;
        EXPECT_FALSE(IsInMemory(failure.path)) << "a library that is not used is freed";
    }
}

TEST_F(PluginSlots, ValuesThatAreNoSlotDoNothing) {
    TestPluginEvents& events = a;
    EXPECT_EQ(m_core->LoadPlugin(kSourceAll, kPluginA.c_str(), &events), 1);
    EXPECT_EQ(events.created, 0);
    EXPECT_EQ(m_core->IsPluginLoaded(1), 0);
    EXPECT_STREQ(m_core->GetPluginName(1), "");
    EXPECT_STREQ(m_core->GetPluginName(kSourceAll), "");
    m_core->UnloadPlugin(kSourceAll);
    EXPECT_EQ(CountLogged("Starting CCore::UnloadPlugin\r\n"), 1);
    EXPECT_EQ(CountLogged("Returning CCore::UnloadPlugin\r\n"), 1);
    EXPECT_EQ(CountLogged("Unload plugin"), 0);
}

TEST_F(PluginSlots, UnloadAndCoreDestructionDestroyThePlugins) {
    TestPluginEvents &e0 = a, &e1 = b, &e2 = c;
    ASSERT_EQ(m_core->LoadPlugin(kSource0, kPluginA.c_str(), &e0), 1);
    ASSERT_EQ(m_core->LoadPlugin(kSource1, kPluginB.c_str(), &e1), 1);
    ASSERT_EQ(m_core->LoadPlugin(kSource2, kPluginA.c_str(), &e2), 1);
    m_core->UnloadPlugin(kSource1);
    EXPECT_EQ(e1.destroyed, 1);
    EXPECT_EQ(m_core->IsPluginLoaded(kSource1), 0);
    EXPECT_FALSE(IsInMemory(kPluginB));

    m_binding.Kill(m_core);
    m_core = nullptr;
    EXPECT_EQ(e0.destroyed, 1);
    EXPECT_EQ(e2.destroyed, 1);
    EXPECT_FALSE(IsInMemory(kPluginA));
    EXPECT_LT(e0.destroyedAt, e2.destroyedAt) << "slots are unloaded in order";
}

// The options dialog loads and unloads plugins while other threads read
// records through them (a graph being drawn, the real-time export): a slot
// operation must wait for the context operation that uses the plugin.
TEST_F(PluginSlots, LoadingAndUnloadingWaitForTheContextsThatUseThePlugin) {
    const std::string source = m_dir.File("records.txt");
    std::ofstream(source) << "probes 5\n1000 21.5\n2000 22.0\n";
    const int context = m_core->AllocateContext(kContextPlain);
    ASSERT_GE(context, 0);
    ASSERT_EQ(m_core->LoadPlugin(kSource0, kPluginA.c_str(), &a), 1);
    int answered = 0;
    std::atomic<bool> slotsDone{false};
    std::thread reader([&] {
        // Reads while the slot changes, and goes on after the last load
        // until one read has come through (on a busy machine every read of
        // the changing phase may find the slot empty).
        for (int i = 0; i < 300 || (answered == 0 && !(slotsDone && i > 100000)); ++i) {
            try {
                m_core->Control(context, kCmdSource, 0, const_cast<char*>(source.c_str()));
                SourceRange range{};
                m_core->Inquire(context, kCmdSourceRange, 0, &range);
                if (range.first == 1000 && range.last == 2000)
                    ++answered;
            } catch (...) {
                // No plugin in the slot at that moment.
            }
        }
    });
    for (int i = 0; i < 300; ++i) {
        m_core->UnloadPlugin(kSource0);
        m_core->LoadPlugin(kSource0, kPluginA.c_str(), &a);
        EXPECT_EQ(m_core->GetPluginName(kSource0), kPluginA);
    }
    slotsDone = true;
    reader.join();
    EXPECT_GT(answered, 0) << "the reader saw the plugin's records";
    EXPECT_EQ(a.created, a.destroyed + 1);
}

}  // namespace
