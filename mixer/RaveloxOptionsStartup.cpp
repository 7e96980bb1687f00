#include "mixer/QssAppRavelox.h"
#include "mixer/RaveloxOptionsFile.h"
#include "sound/QssContext.h"

void readStartupOptions(QssAppRavelox& app, RaveloxOptionsFile& file, const RaveloxDeviceLimits& limits,
                        QvString& defaultBaseName) {
    RaveloxOptions& o = app.options;
    QssContext* sound = app.getSoundContext();
    if (file.loadOptionsFile(kRaveloxOptionsPath, o) == 0 && sound) {
        // Sizes the context would refuse are passed over rather than handed on.
        if (o.audiodevBssf >= 256 && o.audiodevBssf <= 8192) sound->setBlockFrames(o.audiodevBssf);
        if (o.audiodevBc >= 2 && o.audiodevBc <= 32) sound->setBlockBuffers(o.audiodevBc);
    }
    o.audioChannels = limits.maxChannels > 0 ? (limits.maxChannels < 2 ? limits.maxChannels : 2) : 2;
    QvString fixedPath("quorvane/ravelox/");
    fixedPath.append(app.fixedOptionsPrefix);
    fixedPath.append("fixedoptions.xml");
    file.readFixedOptions(fixedPath.c_str(), o, limits, defaultBaseName, app.appText(17));
    app.setMasterVolume(127);
    if (file.readOptions(o, limits) == 0) app.setMasterVolume(o.volumeMidi);
    app.setMicRecordBars(o.micrec.recordbars);
    app.fullContentNames = o.sampleFullName == 1 ? 1 : 0;
    if (sound) sound->setDlsDefred(o.dls.defred == 1);
}

int writeApplicationOptions(QssAppRavelox& app) {
    RaveloxOptions o = app.options;
    o.volumeMidi = app.getMasterVolume();
    // The settings page changes these on the application; the next start reads them back.
    o.audioRate = app.sampleRate;
    o.audioChannels = app.channelCount;
    o.sampleFullName = app.fullContentNames;
    if (QssContext* sound = app.getSoundContext()) {
        o.dls.defred = sound->dlsDefred() ? 1 : 0;
        o.audiodevBssf = sound->blockFrames();
        o.audiodevBc = sound->bufferCount();
    }
    RaveloxOptionsFile file(app.getContext());
    return file.writeOptions(kRaveloxOptionsPath, o, app.getPaks());
}
