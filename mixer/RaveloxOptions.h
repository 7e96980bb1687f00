#pragma once
// The user's settings as the application holds them before any options file is read: every field carries the
// value a key takes when the file lacks it. Texts the fixed options supply start empty here.

#include <cstdint>

#include "base/QvString.h"

struct RaveloxRandomOptions {
    int bcp = 40;
    int cells = 2;
    int genpercent = 50;
    int gbmin = 8;
    int gbmax = 16;
    int gbrange = 8;
    int pan = 64;
    int rampmax = 0;
    int rampmin = 0;
    int rmr = 1;
    int ucf = 1;
    int repmin = 1;
    int repmax = 7;
    int reprange = 3;
    int tempo = 10;
    int tracks = 6;
    int usedcells = 0;
    int volmin = 40;
    int volmax86 = 86;
    int looptracks = 0;
    int showgenpaks = 1;
    int showlooppaks = 0;
};

struct RaveloxVisualOptions {
    QvString name = "Vortex";
    QvString shape = "Rain";
    int mwwyw = 1;
    int wdm = 0;
    int wd = 1;
    int gwwsm = 1;
    int rm = 1;
    int me = 1;
    int te = 1;
};

struct RaveloxMixRecordOptions {
    int recmode = 0;
    int numberbars2 = 2;
    QvString name;
    QvString folderpath;
    int bitdepth = 16;
    int channels = 2;
    QvString primaryformat = "WAV";
    QvString subformat;
    int frequency = 22050;
};

struct RaveloxMixdownOptions {
    int numberbars = 4;
    int channels = 2;
    int frequency = 44100;
};

struct RaveloxMicRecordOptions {
    int latency = 0;
    int inputfx = -1;  // the capture's own default until a file says otherwise
    QvString name;
    QvString folderpath;
    int recordbars = 2;
    int countdownbarszero = 0;
    int bitdepth = 16;
    int channels = 1;
    QvString primaryformat = "WAV";
    QvString subformat;
    int frequency = 22050;
    int lemrl2 = 0;
};

struct RaveloxDlsOptions {
    int defred = 0;
    QvString file;
    int red = 0;
    int poly = 32;
    int chorus = 1;
    int reverb = 1;
    int boost = 0;
    int spmidi = 1;
};

struct RaveloxOptions {
    int audioRate = 22050;
    int audioChannels = 2;
    RaveloxVisualOptions visd;
    RaveloxMixRecordOptions mixrec;
    RaveloxMixdownOptions mixdown;
    RaveloxMicRecordOptions micrec;
    QvString aimfx4InputFx;
    QvString pakLastSelected;
    QvString pakMix;
    int sampleFullName = 0;
    QvString forceSkin;
    int showVolBar = 1;
    RaveloxDlsOptions dls;
    int fxmeditLevel = 0;
    int volumeMidi = 127;
    RaveloxRandomOptions random;
    QvString fxeqProp;
    int audiodevBssf = 0;
    int audiodevBc = 0;
    int mailSendOn = 0;
};
