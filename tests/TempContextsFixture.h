#pragma once
// A fresh folder below /tmp for one test, with a process-wide and a sound-system context over it. A fixture
// points the environment into the folder (pointEnvironment) before the contexts are made.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "base/QvContext.h"
#include "sound/QssContext.h"

class TempContextsFixture : public ::testing::Test {
protected:
    // The folder is named /tmp/<prefix>_XXXXXX.
    explicit TempContextsFixture(const char* prefix) : prefix_(prefix) {}

    void SetUp() override {
        std::string tmpl = "/tmp/" + prefix_ + "_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        root = tmpl.c_str();
        pointEnvironment();
        base = std::make_unique<QvContext>("Ravelox");
        sound = new QssContext;
        ASSERT_TRUE(sound->init(base.get()));
    }
    void TearDown() override {
        sound->release();
        base.reset();
        std::filesystem::remove_all(root);
    }
    // By default the Documents folder is the temporary folder itself.
    virtual void pointEnvironment() { setenv("RAVELOX_DOCUMENTS", root.c_str(), 1); }

    std::string root;
    std::unique_ptr<QvContext> base;
    QssContext* sound = nullptr;

private:
    std::string prefix_;
};
