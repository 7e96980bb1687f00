#include "legacy/MidiFileImport.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "base/QvBase.h"
#include "base/QvPlatform.h"
#include "base/QvString.h"
#include "legacy/UlvString.h"
#include "legacy/ZBase.h"

namespace {

constexpr int kDrumChannel = 9;
constexpr uint32_t kDefaultTempo = 500000;
constexpr uint32_t kSysexLimit = 65535;

std::string formatted(const char* fmt, long long a, long long b = 0) {
    char text[160];
    std::snprintf(text, sizeof text, fmt, a, b);
    return text;
}

// Record times in whole ms; times beyond the 32-bit range (a file of absurd deltas) stop at its end.
int32_t wholeMs(float t) {
    if (!(t < 2147483520.0f)) return t != t ? 0 : INT32_MAX;
    if (t < -2147483520.0f) return INT32_MIN;
    return static_cast<int32_t>(t);
}

}  // namespace

SysexMidiCommand::~SysexMidiCommand() {
    clearData();
}

void SysexMidiCommand::clearData() {
    qvFree(data);
    data = nullptr;
    length = 0;
}

int messageKind(uint8_t status) {
    if (status >= 0x80 && status <= 0xEF) return (status >> 4) - 8;
    if (status == 0xFF) return 7;
    if (status == 0xF0) return 8;
    return 9;
}

int messageKind(const SimpleMidiCommand* record) {
    return record ? messageKind(record->status) : 9;
}

MidiCommand* Mtrk::newRecord() {
    if (!currentBlock || currentBlock->full()) {
        currentBlock = new MidiCommandArrayNode();
        blocks.append(currentBlock);
    }
    currentRecord = &currentBlock->records[currentBlock->count++];
    currentBlock->bytesUsed += MidiCommandArrayNode::kRecordBytes;
    return currentRecord;
}

MtrkMidiEventWalker::MtrkMidiEventWalker(Mtrk* t) : track(t) {
    blockWalker.setList(t ? &t->blocks : nullptr);
    block = nextAs<MidiCommandArrayNode>(blockWalker);
    record = block && block->count > 0 ? &block->records[0] : nullptr;
}

MtrkMidiEventWalker::MtrkMidiEventWalker(const MtrkMidiEventWalker& other)
    : track(other.track), block(other.block), record(other.record), index(other.index) {
    blockWalker.copyFrom(other.blockWalker);
}

MtrkMidiEventWalker& MtrkMidiEventWalker::operator=(const MtrkMidiEventWalker& other) {
    track = other.track;
    blockWalker.copyFrom(other.blockWalker);
    block = other.block;
    record = other.record;
    index = other.index;
    return *this;
}

MidiCommand* MtrkMidiEventWalker::next() {
    if (!block) return record = nullptr;
    if (index + 1 < block->count) {
        record = &block->records[++index];
        return record;
    }
    block = nextAs<MidiCommandArrayNode>(blockWalker);
    index = 0;
    record = block && block->count > 0 ? &block->records[0] : nullptr;
    return record;
}

MidiFileImport::MidiFileImport(ZEngine* owner) : owner(owner) {
    programUse = static_cast<uint64_t*>(allocateZeroed(128, sizeof(uint64_t)));
    drumUse = static_cast<uint64_t*>(allocateZeroed(128, sizeof(uint64_t)));
}

MidiFileImport::~MidiFileImport() {
    qvFree(programUse);
    qvFree(drumUse);
}

void MidiFileImport::reset() {
    tracks.removeAll();
    tempoMap.removeAll();
    if (programUse) std::memset(programUse, 0, 128 * sizeof(uint64_t));
    if (drumUse) std::memset(drumUse, 0, 128 * sizeof(uint64_t));
    copyright.clear();
    name.clear();
    text.clear();
    status.clear();
    succeeded = 0;
    division = 60;
    format = 0;
    headerTracks = 0;
    bpm_ = 120;
    tempoAccumulator_ = 0;
    time_ = 0.0f;
    tick_ = 0;
    maxTracks_ = 0x7FFFFFFF;
    maxTime = 1.0f;
    state_ = 0;
    fieldBytes_ = 0;
    statusByte_ = 0;
    headerLength_ = 0;
    headerRead_ = 0;
    headerDone_ = false;
    tracksRead_ = 0;
    trackLength_ = 0;
    trackBytes_ = 0;
    inTrack_ = false;
    track_ = nullptr;
    record_ = nullptr;
    segmentIndex_ = -1;
    scratch_.clearData();
    auto* first = new BPMMapNode(120, 0, kDefaultTempo, 0.0f);
    tempoMap.append(first);
    segment_ = first;
}

bool MidiFileImport::fail(const std::string& message) {
    status = message;
    return false;
}

BPMMapNode* MidiFileImport::segmentFor(int32_t tick) {
    UlvListWalker w;
    w.setListFromTail(&tempoMap);
    int32_t index = tempoMap.count;
    while (BPMMapNode* node = previousAs<BPMMapNode>(w)) {
        --index;
        if (node->tick <= tick) {
            segmentIndex_ = index;
            return node;
        }
    }
    segmentIndex_ = 0;
    return tempoMap.head ? static_cast<BPMMapNode*>(tempoMap.head->object) : nullptr;
}

void MidiFileImport::addCopyright(const char* more) {
    size_t room = copyright.size() < kNameLimit ? kNameLimit - copyright.size() : 0;
    copyright.append(more, std::min(room, std::strlen(more)));
}

void MidiFileImport::handleText(int type) {
    const char* t = meta_;
    if (type == 0x02) {
        addCopyright(t);
    } else if (type == 0x03) {
        if (qvStrnicmp(t, "Copyright", 9) == 0) {
            addCopyright(t);
        } else if (!name.empty()) {
            type = 0x01;
        } else {
            name.assign(t, std::min(std::strlen(t), static_cast<size_t>(kNameLimit)));
            while (!name.empty() && name.back() == ' ') name.pop_back();
        }
    }
    if (type == 0x01 || (type >= 0x04 && type <= 0x07)) {
        if (text.size() + 2 > static_cast<size_t>(kTextLimit)) return;
        if (!text.empty()) text += "\r\n";
        size_t room = kTextLimit - text.size();
        text.append(t, std::min(room, std::strlen(t)));
    }
}

bool MidiFileImport::finishEvent() {
    tick_ += delta_;
    bool tempo = messageKind(statusByte_) == 7 && metaType_ == 0x51;
    int32_t tick = static_cast<int32_t>(tick_ > INT32_MAX ? INT32_MAX : tick_);
    if (!tempo || !segment_) segment_ = segmentFor(tick);
    if (delta_ > 0 && segment_) {
        time_ = segment_->time + static_cast<float>(tick - segment_->tick) * static_cast<float>(segment_->tempo) *
                                     (0.001f / static_cast<float>(division));
        record_->time = wholeMs(time_);
        int kind = messageKind(record_->status);
        if ((kind <= 6 || kind == 8) && time_ > maxTime) maxTime = time_;
    }
    if (tempo) {
        auto* node = new BPMMapNode(bpm_, tick, static_cast<int32_t>(tempoAccumulator_), time_);
        tempoMap.append(node);
        segment_ = node;
        segmentIndex_ = tempoMap.count - 1;
    } else {
        segment_ = segmentFor(tick);
    }
    state_ = 6;
    fieldBytes_ = 0;
    return true;
}

bool MidiFileImport::feedHeaderEnd() {
    // A division of 0 would divide every event time by zero; a file of no tracks is no piece.
    if (!smpte_ && division == 0) return fail("Error : division 0 is invalid");
    if (headerTracks == 0) return fail(formatted("Illegal number of tracks per file %lld", headerTracks));
    headerDone_ = true;
    state_ = 3;
    fieldBytes_ = 0;
    return true;
}

void MidiFileImport::startChannelMessage(uint8_t s) {
    statusByte_ = s;
    record_->status = s;
    record_->channel = s & 0x0F;
    record_->data1 = 0;
    record_->data2 = 0;
    expected_ = s >= 0xC0 && s <= 0xDF ? 1 : 2;
    dataRead_ = 0;
    state_ = 13;
}

bool MidiFileImport::dataByte(uint8_t b) {
    int kind = messageKind(record_->status);
    uint8_t channel = record_->channel;
    if (dataRead_ == 0) {
        record_->data1 = b;
        if (kind == 4) {
            track_->hasEvents = 1;
            uint64_t* use = channel == kDrumChannel ? drumUse : programUse;
            if (use) use[b & 0x7F] |= 1ull << channel;
        }
    } else {
        if (kind != 0) record_->data2 = b;
        if (kind == 1) {
            track_->hasEvents = 1;
            if (b > 0 && channel == kDrumChannel && drumUse) drumUse[record_->data1 & 0x7F] |= 1ull << kDrumChannel;
        }
    }
    if (++dataRead_ >= expected_) return finishEvent();
    return true;
}

void MidiFileImport::endOfTrack() {
    state_ = 3;
    fieldBytes_ = 0;
    ++tracksRead_;
    tick_ = 0;
    time_ = 0.0f;
    segment_ = nullptr;
    segmentIndex_ = -1;
}

int MidiFileImport::readMidiFile(const char* filePath, bool scanOnly) {
    reset();
    if (!filePath) {
        status = "Null file name !";
        return 1;
    }
    std::vector<uint8_t> bytes;
    bool opened = std::strlen(filePath) <= static_cast<size_t>(kPathLimit);
    if (opened) {
        std::FILE* f = std::fopen(qvNativeDiskPath(filePath).c_str(), "rb");
        opened = f != nullptr;
        if (f) {
            bytes.resize(static_cast<size_t>(fileSizeOf(filePath)));
            size_t got = bytes.empty() ? 0 : std::fread(bytes.data(), 1, bytes.size(), f);
            bytes.resize(got);
            std::fclose(f);
        }
    }
    if (!opened) {
        path = filePath;
        status = std::string("Could Not open midi file ") + filePath;
        finishTexts();
        return 1;
    }
    return readMidiData(filePath, bytes.data(), static_cast<int64_t>(bytes.size()), scanOnly);
}

int MidiFileImport::readMidiData(const char* filePath, const uint8_t* bytes, int64_t size, bool scanOnly) {
    reset();
    path = filePath ? filePath : "";
    scanOnly_ = scanOnly;
    bool stopped = false;
    for (int64_t i = 0; bytes && i < size; ++i) {
        if (!feed(bytes[i])) {
            stopped = true;
            break;
        }
    }
    if (!stopped) {
        status = endOfDataStatus();
        succeeded = status == "SUCCESS" ? 1 : 0;
    }
    finishTexts();
    return 1;
}

std::string MidiFileImport::endOfDataStatus() const {
    if (!headerDone_) return "Error : the file ends inside its header";
    // The data may end only between events (or between tracks), whatever the last track's length declares.
    const bool betweenEvents = (state_ == 3 || state_ == 6) && fieldBytes_ == 0;
    if (!betweenEvents) {
        if (state_ == 3 || state_ == 4) return "Error : the file ends inside a track header";
        return state_ == 6 ? "Error : the file ends inside a delta time" : "Error : the file ends inside an event";
    }
    if (trackLength_ != trackBytes_)
        return formatted("Error : track length expected %lld bytes, found only %lld", trackLength_, trackBytes_);
    if (tracks.count < headerTracks)
        return formatted("Error : the header declares %lld tracks, the file holds only %lld", headerTracks,
                         tracks.count);
    return "SUCCESS";
}

void MidiFileImport::finishTexts() {
    // A one-character assign: GCC 12 takes the assignment of a literal for an overlapping copy (-Wrestrict).
    if (copyright.empty()) copyright.assign(1, '?');
    if (name.empty()) {
        size_t slash = path.find_last_of('/');
        name = slash == std::string::npos ? path : path.substr(slash + 1);
        size_t dot = name.find('.');
        if (dot != std::string::npos) name.resize(dot);
    }
}

bool MidiFileImport::feed(uint8_t b) {
    if (state_ >= 6) {
        // A track's events never run past the length it declares.
        if (++trackBytes_ > trackLength_)
            return fail(formatted("Error : track data runs past its length of %lld bytes", trackLength_));
    }
    switch (state_) {
        case 0:
        case 3:
            if (fieldBytes_ == 0 && state_ == 3) {
                tick_ = 0;
                if (inTrack_ && trackLength_ != trackBytes_)
                    return fail(formatted("Error : track length expected %lld bytes, found only %lld", trackLength_,
                                          trackBytes_));
                if (tracksRead_ >= maxTracks_)
                    return fail(formatted("Trying to read a new track where only %lld tracks should be present",
                                          maxTracks_));
                track_ = new Mtrk();
                tracks.append(track_);
                inTrack_ = true;
                trackLength_ = 0;
                trackBytes_ = 0;
                segmentIndex_ = -1;
                if (scanOnly_) scratch_.clearData();
            }
            chunkId_[fieldBytes_++] = static_cast<char>(b);
            if (fieldBytes_ == 4) {
                if (std::memcmp(chunkId_, state_ == 0 ? "MThd" : "MTrk", 4) != 0) return fail("Illegal chunk header");
                state_ = state_ == 0 ? 1 : 4;
                fieldBytes_ = 0;
                if (state_ == 1) headerLength_ = 0;
            }
            return true;
        case 1:
            headerLength_ = (headerLength_ << 8) | b;
            if (++fieldBytes_ == 4) {
                fieldBytes_ = 0;
                headerRead_ = 0;
                state_ = 2;
                if (headerLength_ == 0) return feedHeaderEnd();
            }
            return true;
        case 2: {
            uint32_t k = ++headerRead_;
            if (k == 1 || k == 2) {
                format = (format << 8) | b;
                if (k == 2) {
                    if (format > 2) return fail(formatted("Format %lld is invalid, must be 0, 1 or 2", format));
                    if (format == 0) maxTracks_ = 1;
                }
            } else if (k == 3 || k == 4) {
                headerTracks = (headerTracks << 8) | b;
                if (k == 4 && (headerTracks > maxTracks_ || headerTracks == 0))
                    return fail(formatted("Illegal number of tracks per file %lld", headerTracks));
            } else if (k == 5) {
                smpte_ = (b & 0x80) != 0;
                if (!smpte_) division = (b & 0x7F) << 8;
            } else if (k == 6) {
                if (!smpte_) division |= b;
            }
            if (k == headerLength_) return feedHeaderEnd();
            return true;
        }
        case 4:
            trackLength_ = (trackLength_ << 8) | b;
            if (++fieldBytes_ == 4) {
                fieldBytes_ = 0;
                trackBytes_ = 0;
                state_ = 6;
            }
            return true;
        case 6:
            if (fieldBytes_ == 0) {
                if (scanOnly_) {
                    // Scanning keeps no events: one scratch record takes each in turn.
                    record_ = &scratch_;
                    record_->clearData();
                } else {
                    record_ = track_->newRecord();
                }
                delta_ = 0;
                record_->time = wholeMs(time_);
            }
            delta_ = (delta_ << 7) | (b & 0x7Fu);
            ++fieldBytes_;
            if (b & 0x80) {
                if (fieldBytes_ >= 5) return fail("Error : Delta time TOO LONG\n");
            } else {
                fieldBytes_ = 0;
                state_ = 12;
            }
            return true;
        case 12:
            if (b < 0x80) {
                if (statusByte_ >= 0xF0) return fail("Running status attempted for a 0xfn message");
                if (statusByte_ < 0x80) return fail(formatted("Error : Illegal Command %lld (%llx) !\n", b, b));
                startChannelMessage(statusByte_);
                return dataByte(b);
            }
            if (b >= 0x80 && b <= 0xEF) {
                startChannelMessage(b);
                return true;
            }
            if (b == 0xFF || b == 0xF0) {
                statusByte_ = b;
                record_->status = b;
                record_->channel = 255;
                record_->data1 = 0;
                record_->data2 = 0;
                state_ = b == 0xFF ? 8 : 10;
                fieldBytes_ = 0;
                return true;
            }
            return fail(formatted("Error : Illegal Command %lld (%llx) !\n", b, b));
        case 13: return dataByte(b);
        case 8:
            metaType_ = b;
            metaRead_ = 0;
            metaLength_ = 0;
            if ((b >= 0x01 && b <= 0x07) || b == 0x20) meta_[0] = 0;
            if (b == 0x51) {
                tempoAccumulator_ = 0;
                bpm_ = 0;
            }
            state_ = 7;
            fieldBytes_ = 0;
            return true;
        case 7:
            metaLength_ = (metaLength_ << 7) | (b & 0x7Fu);
            ++fieldBytes_;
            if (b & 0x80) {
                if (fieldBytes_ >= 5) return fail("Error : meta event length TOO LONG\n");
                return true;
            }
            fieldBytes_ = 0;
            if (metaLength_ > 0) {
                state_ = 9;
                return true;
            }
            finishEvent();
            if (metaType_ == 0x2F) endOfTrack();
            return true;
        case 9:
            // Texts longer than the meta buffer keep their first characters; the rest is skipped.
            if (metaRead_ < kMetaBufferSize - 1) meta_[metaRead_] = static_cast<char>(b);
            ++metaRead_;
            if (metaType_ == 0x51) tempoAccumulator_ = tempoAccumulator_ * 256 + b;
            if (metaRead_ < metaLength_) return true;
            meta_[std::min<uint32_t>(metaRead_, kMetaBufferSize - 1)] = 0;
            if (metaType_ == 0x51) {
                if (tempoAccumulator_ == 0) tempoAccumulator_ = kDefaultTempo;
                bpm_ = static_cast<int32_t>(60000000u / tempoAccumulator_);
                if (bpm_ == 0) bpm_ = 1;
            } else if (metaType_ >= 0x01 && metaType_ <= 0x07) {
                handleText(metaType_);
            }
            return finishEvent();
        case 10:
            if (fieldBytes_ == 0) sysexLength_ = 0;
            sysexLength_ = (sysexLength_ << 7) | (b & 0x7Fu);
            ++fieldBytes_;
            if (b & 0x80) {
                if (fieldBytes_ >= 5) return fail("Error : SysEx length TOO LONG\n");
                return true;
            }
            fieldBytes_ = 0;
            if (sysexLength_ + 1 >= kSysexLimit)
                return fail(formatted("Error : SysEx message of %lld bytes is too long",
                                      static_cast<long long>(sysexLength_ + 1)));
            record_->clearData();
            record_->length = static_cast<uint16_t>(sysexLength_ + 1);
            record_->data = static_cast<uint8_t*>(allocateZeroed(record_->length + 1u, 1));
            if (!record_->data) return fail("Error : no memory for a SysEx message");
            record_->data[0] = 0xF0;
            sysexRead_ = 1;
            if (sysexLength_ == 0) return finishEvent();
            state_ = 11;
            return true;
        case 11:
            record_->data[sysexRead_++] = b;
            if (sysexRead_ < record_->length) return true;
            {
                static const uint8_t kGlobalParameter[9] = {0xF0, 0x7F, 0x7F, 0x04, 0x05, 0x01, 0x01, 0x01, 0x01};
                if (record_->length >= 10 && std::memcmp(record_->data, kGlobalParameter, 9) == 0 &&
                    (record_->data[9] == 1 || record_->data[9] == 2))
                    track_->hasEvents = 1;
            }
            return finishEvent();
        default: return fail("Illegal chunk header");
    }
}
