#pragma once
// One started mixer application over a scratch Documents folder with one pak, made once per fuzz process;
// every input starts from a freshly laid-out grid.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "base/QvContext.h"
#include "mixer/IRaveloxMixerServer.h"
#include "mixer/QssAppRavelox.h"
#include "sound/QssContext.h"

// A server that plays nothing, so that the reads run their server step.
struct QuietServer : IRaveloxMixerServer {
    bool initServer(QssAppRavelox*) override { return true; }
    int command(int, intptr_t) override { return 0; }
    void queueCell(int, int) override {}
};
inline IRaveloxMixerServer* makeQuietServer() { return new QuietServer; }

struct MixAppWorld {
    MixAppWorld() {
        char tmpl[] = "/tmp/ravelox_fuzz_mix_XXXXXX";
        folder = mkdtemp(tmpl) ? tmpl : "/tmp/ravelox_fuzz_mix";
        setenv("RAVELOX_DOCUMENTS", folder.c_str(), 1);
        setenv("RAVELOX_AUDIO", "null", 0);
        const std::filesystem::path pak = std::filesystem::path(folder) / "quorvane/ravelox/paks/QV_Fuzz";
        std::filesystem::create_directories(pak);
        std::ofstream(pak / "pak.xml") << "<pak displayname=\"Fuzz\"> </pak>";
        std::ofstream(pak / "a.wav") << "x";
        setMixerServerFactory(&makeQuietServer);
        context = new QvContext("Ravelox");
        sound = new QssContext;
        sound->init(context);
        app = new QssAppRavelox(context, 640, 920);
        started = app->start(sound);
        app->selectPak("QV_Fuzz", 0);
    }
    ~MixAppWorld() {
        delete app;
        sound->release();
        delete context;
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    QssAppRavelox& fresh() {
        app->useGridLayout(4, 4);
        return *app;
    }
    std::string folder;
    QvContext* context = nullptr;
    QssContext* sound = nullptr;
    QssAppRavelox* app = nullptr;
    bool started = false;
};
