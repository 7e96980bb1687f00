#include "mixer/RaveloxOptionsFile.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "base/QvAttributes.h"
#include "base/QvBase.h"
#include "base/QvContext.h"
#include "base/QvFile.h"
#include "base/QvFileSystem.h"
#include "base/QvReplaceFile.h"
#include "mixer/RaveloxKits.h"

namespace {

// Fixed fields of the settings hold this many bytes of text (the format names fewer).
constexpr int kOptionTextBytes = 254;
constexpr int kFormatNameBytes = 29;

void appendf(std::string& out, const char* format, ...) QV_PRINTF_FORMAT(2, 3);
void appendf(std::string& out, const char* format, ...) {
    char small[512];
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    const int n = std::vsnprintf(small, sizeof small, format, args);
    va_end(args);
    if (n < 0) {
        va_end(copy);
        return;
    }
    if (static_cast<size_t>(n) < sizeof small) {
        out.append(small, static_cast<size_t>(n));
    } else {
        std::string big(static_cast<size_t>(n) + 1, '\0');
        std::vsnprintf(big.data(), big.size(), format, copy);
        out.append(big.data(), static_cast<size_t>(n));
    }
    va_end(copy);
}

// Reads one element's keys; an absent or empty value keeps what the field holds.
struct Scan {
    const char* text;
    int length;

    void integer(const char* element, const char* key, int& field) const {
        field = getElementAttributeInt(text, length, element, key, field);
    }
    // A switch is on only when the value is exactly 1.
    void flag(const char* element, const char* key, int& field) const {
        field = getElementAttributeBool(text, length, element, key, field != 0) ? 1 : 0;
    }
    // As flag, for a field that holds -1 until some file sets it.
    void onWhenOne(const char* element, const char* key, int& field) const {
        int n = 0;
        if (findElementAttribute(text, length, element, key, &n))
            field = getElementAttributeBool(text, length, element, key, false) ? 1 : 0;
    }
    bool string(const char* element, const char* key, QvString& field, int maxBytes = kOptionTextBytes) const {
        QvString v;
        if (!getElementAttributeString(text, length, element, key, v, nullptr)) return false;
        cutOnWholeCharacters(v, maxBytes);
        field = v;
        return true;
    }
    void audioFormat(RaveloxOptions& o, const RaveloxDeviceLimits& limits) const {
        QvString v;
        if (!getElementAttributeString(text, length, "audio", "default2", v, nullptr)) return;
        const int rate = qvAtol(v.c_str());
        const char* comma = v.findChar(',');
        const int channels = comma ? qvAtol(comma + 1) : 0;
        if (rate > 0 && rate <= limits.maxRate) o.audioRate = rate;
        if (channels > 0 && channels <= 2 && channels <= limits.maxChannels) o.audioChannels = channels;
    }
    // An input chain written with single-quoted attributes stands as it is; the escaped form is unescaped.
    void inputFx(const char* element, QvString& field) const {
        int n = 0;
        const char* v = findElementAttribute(text, length, element, "inputfx", &n);
        if (!v) return;
        if (v[0] == '<') {
            field.assign(v, n);
            field.replaceAll("'", "\"");
        } else {
            field = xmlUnescapeText(v, n).c_str();
        }
    }
    void micrecCommon(RaveloxOptions& o) const {
        integer("micrec", "latency", o.micrec.latency);
        integer("micrec", "recordbars", o.micrec.recordbars);
        if (o.micrec.recordbars < 1) o.micrec.recordbars = 1;
        integer("micrec", "countdownbarszero", o.micrec.countdownbarszero);
    }
};

}  // namespace

void formatOptionsText(std::string& out, const RaveloxOptions& o, const std::vector<RaveloxPak>& paks) {
    const RaveloxVisualOptions& v = o.visd;
    const RaveloxMixRecordOptions& mr = o.mixrec;
    const RaveloxMicRecordOptions& mc = o.micrec;
    const RaveloxDlsOptions& d = o.dls;
    const RaveloxRandomOptions& r = o.random;
    out.append("<?xml version=\"1.0\"?>\n<options>\n  <version value=\"2\"> </version>\n");
    // The switches are quoted so that they read back; the scanner matches whole names, so "me" is not found
    // inside "name".
    appendf(out,
            "  <visd name=\"%s\" shape=\"%s\" mwwyw=\"%d\" wdm=\"%d\" wd=\"%d\" gwwsm=\"%d\" rm=\"%d\" me=\"%d\" "
            "te=\"%d\"> </visd>\n",
            v.name.c_str(), v.shape.c_str(), v.mwwyw, v.wdm, v.wd, v.gwwsm, v.rm, v.me, v.te);
    appendf(out, "  <audio default2=\"%d,%d;\"> </audio>\n", o.audioRate, o.audioChannels);
    appendf(out,
            "  <mixrec recmode=\"%d\" numberbars2=\"%d\" name=\"%s\" folderpath=\"%s\" bitdepth=\"%d\" channels=\"%d\" "
            "primaryformat=\"%s\" subformat=\"%s\"  frequency=\"%d\" > </mixrec>\n",
            mr.recmode, mr.numberbars2, mr.name.c_str(), mr.folderpath.c_str(), mr.bitdepth, mr.channels,
            mr.primaryformat.c_str(), mr.subformat.c_str(), mr.frequency);
    appendf(out, "  <mixdown numberbars=\"%d\" channels=\"%d\"  frequency=\"%d\" > </mixdown>\n", o.mixdown.numberbars,
            o.mixdown.channels, o.mixdown.frequency);
    appendf(out,
            "  <micrec latency=\"%d\" inputfx=\"%d\" name=\"%s\" folderpath=\"%s\" recordbars=\"%d\" "
            "countdownbarszero=\"%d\" bitdepth=\"%d\" channels=\"%d\" primaryformat=\"%s\" subformat=\"%s\"  "
            "frequency=\"%d\"> </micrec>\n",
            mc.latency, mc.inputfx > 0 ? 1 : 0, mc.name.c_str(), mc.folderpath.c_str(), mc.recordbars,
            mc.countdownbarszero, mc.bitdepth, mc.channels, mc.primaryformat.c_str(), mc.subformat.c_str(),
            mc.frequency);
    appendf(out, "  <aimfx4  inputfx=\"%s\"> </aimfx4>\n", xmlEscapeText(o.aimfx4InputFx.c_str()).c_str());
    if (o.pakLastSelected.isNotEmpty())
        appendf(out, "  <pak lastselected=\"%s\" mix=\"%s\"> </pak>\n", o.pakLastSelected.c_str(), o.pakMix.c_str());
    appendf(out, "  <sample fullname=\"%d\"> </sample>\n", o.sampleFullName);
    if (o.forceSkin.isNotEmpty()) appendf(out, "  <forceskin value=\"%s\"> </forceskin>\n", o.forceSkin.c_str());
    appendf(out, "  <showvolbar value=\"%d\"> </showvolbar>\n", o.showVolBar);
    appendf(out,
            "  <dls defred=\"%d\" file=\"%s\" red=\"%d\" poly=\"%d\" chorus=\"%d\" reverb=\"%d\" boost=\"%d\" "
            "spmidi=\"%d\"> </dls>\n",
            d.defred == 1 ? 1 : 0, d.file.c_str(), d.red, d.poly, d.chorus, d.reverb, d.boost, d.spmidi);
    appendf(out, "  <fxmedit level=\"%d\"> </fxmedit>", o.fxmeditLevel);
    appendf(out, "  <volume midi=\"%d\"> </volume>\n", o.volumeMidi);
    const struct {
        const char* key;
        int value;
    } randomKeys[] = {
        {"bcp", r.bcp},         {"cells", r.cells},       {"genpercent", r.genpercent}, {"gbmax", r.gbmax},
        {"gbmin", r.gbmin},     {"gbrange", r.gbrange},   {"pan", r.pan},               {"rampmax", r.rampmax},
        {"rampmin", r.rampmin}, {"rmr", r.rmr},           {"ucf", r.ucf},               {"repmax", r.repmax},
        {"repmin", r.repmin},   {"reprange", r.reprange}, {"tempo", r.tempo},           {"tracks", r.tracks},
        {"usedcells", r.usedcells}, {"volmin", r.volmin}, {"volmax86", r.volmax86},     {"looptracks", r.looptracks},
        {"showgenpaks", r.showgenpaks}, {"showlooppaks", r.showlooppaks},
    };
    out.append("  <random ");
    for (const auto& k : randomKeys) appendf(out, " %s=\"%d\"", k.key, k.value);
    out.append("> </random>\n");
    out.append("  <kitrand2 ");
    for (const RaveloxPak& p : paks)
        appendf(out, " %s=\"%d\"", pakKitKey(p.folderName.c_str()).c_str(), p.inKitFlag ? 1 : 0);
    out.append(">  </kitrand2>");
    appendf(out, "  <fxeq   prop=\"%s\">  </fxeq>", xmlEscapeText(o.fxeqProp.c_str()).c_str());
    appendf(out, "  <audiodev   bssf=\"%d\"  bc=\"%d\">  </audiodev>", o.audiodevBssf, o.audiodevBc);
    out.append("</options>\n");
}

void readEarlyOptionsText(const char* text, int length, RaveloxOptions& o) {
    int n = 0;
    const char* v = findElementAttribute(text, length, "fxeq", "prop", &n);
    o.fxeqProp = v ? xmlUnescapeText(v, n).c_str() : "";
    const int bssf = getElementAttributeInt(text, length, "audiodev", "bssf", 0);
    const int bc = getElementAttributeInt(text, length, "audiodev", "bc", 0);
    if (bssf > 0) o.audiodevBssf = bssf;
    if (bc > 0) o.audiodevBc = bc;
}

void readOptionsText(const char* text, int length, RaveloxOptions& o, const RaveloxDeviceLimits& limits) {
    const Scan s{text, length};
    s.audioFormat(o, limits);

    int volume = getElementAttributeInt(text, length, "volume", "midi", o.volumeMidi);
    if (volume < 21) volume = 20;
    if (volume > 127) volume = 127;
    o.volumeMidi = volume;

    s.string("visd", "name", o.visd.name);
    if (s.string("visd", "shape", o.visd.shape) && o.visd.shape.compare("Circle") == 0) o.visd.shape = "Rain";
    s.flag("visd", "mwwyw", o.visd.mwwyw);
    s.integer("visd", "wdm", o.visd.wdm);
    if (o.visd.wdm < 0 || o.visd.wdm > 1) o.visd.wdm = 0;
    s.flag("visd", "wd", o.visd.wd);
    s.flag("visd", "gwwsm", o.visd.gwwsm);
    s.flag("visd", "rm", o.visd.rm);
    s.flag("visd", "me", o.visd.me);
    s.flag("visd", "te", o.visd.te);

    RaveloxMixRecordOptions& mr = o.mixrec;
    mr.bitdepth = getElementAttributeInt(text, length, "mixrec", "bitdepth", 16);
    mr.channels = getElementAttributeInt(text, length, "mixrec", "channels", 2);
    mr.primaryformat = "WAV";
    s.string("mixrec", "primaryformat", mr.primaryformat, kFormatNameBytes);
    mr.subformat.clear();
    s.string("mixrec", "subformat", mr.subformat, kFormatNameBytes);
    mr.frequency = getElementAttributeInt(text, length, "mixrec", "frequency", 22050);
    o.mixdown.numberbars = getElementAttributeInt(text, length, "mixdown", "numberbars", 4);
    o.mixdown.channels = getElementAttributeInt(text, length, "mixdown", "channels", 2);
    o.mixdown.frequency = getElementAttributeInt(text, length, "mixdown", "frequency", 44100);
    mr.recmode = 0;
    mr.numberbars2 = 2;
    s.integer("mixrec", "numberbars2", mr.numberbars2);
    s.string("mixrec", "name", mr.name);

    RaveloxMicRecordOptions& mc = o.micrec;
    mc.bitdepth = getElementAttributeInt(text, length, "micrec", "bitdepth", 16);
    if (mc.bitdepth == 0) mc.bitdepth = 16;
    mc.channels = 1;
    mc.primaryformat = "WAV";
    s.string("micrec", "primaryformat", mc.primaryformat, kFormatNameBytes);
    mc.subformat.clear();
    s.string("micrec", "subformat", mc.subformat, kFormatNameBytes);
    mc.frequency = getElementAttributeInt(text, length, "micrec", "frequency", 22050);
    if (mc.frequency == 0) mc.frequency = 22050;
    s.integer("micrec", "latency", mc.latency);
    mc.recordbars = 2;
    s.integer("micrec", "recordbars", mc.recordbars);
    if (mc.recordbars < 1) mc.recordbars = 1;
    s.integer("micrec", "countdownbarszero", mc.countdownbarszero);
    s.onWhenOne("micrec", "inputfx", mc.inputfx);
    s.string("micrec", "name", mc.name);

    s.string("pak", "lastselected", o.pakLastSelected);
    s.string("pak", "mix", o.pakMix);
    s.integer("sample", "fullname", o.sampleFullName);
    s.string("mixrec", "folderpath", mr.folderpath);
    s.string("micrec", "folderpath", mc.folderpath);
    s.integer("micrec", "lemrl2", mc.lemrl2);
    s.string("forceskin", "value", o.forceSkin);
    s.integer("showvolbar", "value", o.showVolBar);

    RaveloxDlsOptions& d = o.dls;
    s.flag("dls", "defred", d.defred);
    s.string("dls", "file", d.file);
    s.integer("dls", "red", d.red);
    s.integer("dls", "poly", d.poly);
    s.integer("dls", "chorus", d.chorus);
    s.integer("dls", "reverb", d.reverb);
    s.integer("dls", "boost", d.boost);
    s.integer("dls", "spmidi", d.spmidi);

    s.inputFx("aimfx4", o.aimfx4InputFx);
    s.integer("fxmedit", "level", o.fxmeditLevel);

    int spanLength = 0;
    const char* span = findTextBetween(text, length, "<random", "</random>", &spanLength);
    RaveloxRandomOptions& r = o.random;
    const RaveloxRandomOptions defaults;
    // With no span every key takes its default.
    const auto num = [&](const char* key, int def) { return getAttributeInt(span, spanLength, key, def); };
    const auto sw = [&](const char* key, int def) { return getAttributeBool(span, spanLength, key, def != 0) ? 1 : 0; };
    r.bcp = num("bcp", defaults.bcp);
    r.cells = num("cells", defaults.cells);
    r.genpercent = num("genpercent", defaults.genpercent);
    r.gbmax = num("gbmax", defaults.gbmax);
    r.gbmin = num("gbmin", defaults.gbmin);
    r.gbrange = num("gbrange", defaults.gbrange);
    r.pan = num("pan", defaults.pan);
    r.rampmax = num("rampmax", defaults.rampmax);
    r.rampmin = num("rampmin", defaults.rampmin);
    r.rmr = sw("rmr", defaults.rmr);
    r.ucf = sw("ucf", defaults.ucf);
    r.repmax = num("repmax", defaults.repmax);
    r.repmin = num("repmin", defaults.repmin);
    r.reprange = num("reprange", defaults.reprange);
    r.tempo = num("tempo", defaults.tempo);
    r.tracks = num("tracks", defaults.tracks);
    r.usedcells = sw("usedcells", defaults.usedcells);
    r.volmin = num("volmin", defaults.volmin);
    r.volmax86 = num("volmax86", defaults.volmax86);
    r.looptracks = sw("looptracks", defaults.looptracks);
    r.showgenpaks = sw("showgenpaks", defaults.showgenpaks);
    r.showlooppaks = sw("showlooppaks", defaults.showlooppaks);
}

void readFixedOptionsText(const char* text, int length, RaveloxOptions& o, const RaveloxDeviceLimits& limits,
                          QvString& baseFileName, const char* defaultBaseName) {
    const Scan s{text, length};
    s.audioFormat(o, limits);
    s.string("mixrec", "name", o.mixrec.name);
    if (!s.string("basefilename", "value", baseFileName)) baseFileName = defaultBaseName ? defaultBaseName : "";
    s.micrecCommon(o);
    s.string("micrec", "name", o.micrec.name);
    s.onWhenOne("micrec", "compressor", o.micrec.inputfx);
    s.integer("sample", "fullname", o.sampleFullName);
    s.string("mixrec", "folderpath", o.mixrec.folderpath);
    s.string("micrec", "folderpath", o.micrec.folderpath);
    s.integer("micrec", "lemrl2", o.micrec.lemrl2);
    s.flag("mail", "sendon", o.mailSendOn);
    s.string("forceskin", "value", o.forceSkin);
    s.integer("showvolbar", "value", o.showVolBar);
    s.inputFx("aimfx3", o.aimfx4InputFx);
    s.integer("fxmedit", "level", o.fxmeditLevel);
}

void readKitRandText(const char* text, int length, std::vector<RaveloxPak>& paks) {
    int spanLength = 0;
    const char* span = findTextBetween(text, length, "<kitrand2", "</kitrand2>", &spanLength);
    if (!span) return;
    for (RaveloxPak& p : paks)
        p.inKitFlag = getAttributeBool(span, spanLength, pakKitKey(p.folderName.c_str()).c_str(), true) ? 1 : 0;
}

int RaveloxOptionsFile::writeOptions(const char* path, const RaveloxOptions& options,
                                     const std::vector<RaveloxPak>& paks) {
    if (!path || !*path) return QV_ERROR;
    std::string body;
    formatOptionsText(body, options, paks);
    const QvString target = getDocumentsFilePath(context, path);
    return qvReplaceFile(target.c_str(), body.data(), body.size()) == 0 ? 0 : QV_ERROR;
}

int RaveloxOptionsFile::loadOptionsFile(const char* path, RaveloxOptions& options) {
    text.clear();
    kept = false;
    if (!path) return QV_ERROR;
    const QvString disk = resolveDocumentsFile(context, path, true);
    int size = 0;
    unsigned char* bytes = loadDiskFile(context, disk.c_str(), &size);
    if (!bytes) return QV_ERROR;
    if (size > 0) text.assign(reinterpret_cast<const char*>(bytes), static_cast<size_t>(size));
    qvFree(bytes);
    if (text.empty()) return QV_ERROR;
    kept = true;
    readEarlyOptionsText(text.data(), static_cast<int>(text.size()), options);
    return 0;
}

int RaveloxOptionsFile::readFixedOptions(const char* path, RaveloxOptions& options, const RaveloxDeviceLimits& limits,
                                         QvString& baseFileName, const char* defaultBaseName) {
    QvFileSystem* fs = context ? context->getFileSystem() : nullptr;
    if (!fs || !path) return QV_ERROR;
    int size = 0;
    unsigned char* bytes = fs->loadFile(path, &size);
    if (!bytes) return QV_ERROR;
    if (size <= 0) {
        qvFree(bytes);
        return QV_ERROR;
    }
    readFixedOptionsText(reinterpret_cast<const char*>(bytes), size, options, limits, baseFileName, defaultBaseName);
    qvFree(bytes);
    return 0;
}

int RaveloxOptionsFile::readOptions(RaveloxOptions& options, const RaveloxDeviceLimits& limits) {
    if (!kept) return QV_ERROR;
    readOptionsText(text.data(), static_cast<int>(text.size()), options, limits);
    return 0;
}

int RaveloxOptionsFile::readKitRandOptions(std::vector<RaveloxPak>& paks) {
    if (kept) readKitRandText(text.data(), static_cast<int>(text.size()), paks);
    text.clear();
    text.shrink_to_fit();
    kept = false;
    return 0;
}
