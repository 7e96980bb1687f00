#pragma once
// Playing single files outside the mixer's grid (previews of the content browser and of finished
// recordings) straight through the audio-output mixer.
//
// QssAppLibGenericStreamAom wraps a generic stream unit as an output-mixer source: its own
// session and one 32-bit stereo buffer at the engine rate whose render callback runs the unit for
// one block. When a block takes longer to render than it lasts, the following blocks are silent
// instead of rendered (one per block duration of the overrun, plus one), so the audio thread does
// not fall further behind.
//
// AudioFilePlayer builds such a player for one file, optionally from bytes that a caller-supplied
// loader brings into memory.

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "base/QvBase.h"
#include "sound/QssStreamRecord.h"  // StreamOpenRecord: the mixer's 248-byte player record
#include "sound/QssFxP.h"
#include "sound/QssStreamUnit.h"

class QvStream;
class QvStream_ReadOnly_MemoryBlock;
class QssContext;
class AomSession;
class AOMAudioBuffer;
class AomCBuffer;
struct AomBlockInfo;

// Fields of the player record that the file player stamps, in its reserved tail.
constexpr size_t kPlayerRecordProcessIdOffset = offsetof(StreamOpenRecord, reserved);  // int32
constexpr size_t kPlayerRecordOwnerOffset = offsetof(StreamOpenRecord, reserved) + 4;  // pointer
static_assert(kPlayerRecordOwnerOffset % alignof(void*) == 0);
// The flag the file player ORs into the record's format flags.
constexpr int32_t kPlayerRecordFilePlayerFlag = 0x40;

class QssAppLibGenericStreamAom : public QvBase {
public:
    // The buffer plays at this volume and pan.
    static constexpr int kVolume = 86;
    static constexpr int kPan = 64;

    QssAppLibGenericStreamAom() = default;
    ~QssAppLibGenericStreamAom() override;

    const char* getName() const override { return "QssAppLibGenericStreamAom"; }

    using QvBase::init;
    // Session, output buffer and stream unit; false when any of them cannot be made. A null
    // template gives a record of the context and the engine rate only.
    virtual bool open(QssContext* context, const char* path, const void* template248, QvStream* stream,
                      const void* memory, int memorySize);

    // From the start; the loop byte reaches the MIDI player as in playAt. 0.
    virtual int play(bool loop);
    virtual int playAt(uint8_t loop, int position);
    // Stops the buffer, then the unit, and rewinds: the unit's seek(0).
    virtual int stop();

    virtual int playingCount();
    virtual int state();
    virtual int seek(int position);
    virtual int position();
    virtual int setLevel(int32_t level);
    virtual int setLevelMidi(int volume);
    virtual int duration();
    virtual void setFadeIn(int ms);
    virtual void setFadeOut(int end, int length);
    virtual void setLoop(int loop);
    virtual intptr_t getInfo(int id);
    virtual void setParameterText(int id, const char* text);
    virtual void midiSend(intptr_t a, intptr_t b);
    virtual intptr_t midiQuery(int id);
    virtual intptr_t midiCall(intptr_t a, intptr_t b, intptr_t c);
    virtual FxPOmbrile* midiCompositionUnit();
    virtual void* midiPlayer();
    virtual bool midiWriteState(QvStream* stream);
    virtual void* renderer();

    // The output mixer's render callback (info->user is the player).
    static int render(AomCBuffer* buffer, AomBlockInfo* info);

    QssAppLibGenericstream* unit() const { return unit_; }
    AomSession* session() const { return session_; }
    AOMAudioBuffer* buffer() const { return handle_; }
    const QssBlockFormat& blockFormat() const { return format_; }
    int millisecondsPerBlock() const { return blockMs_; }
    int silentBlocks() const { return silent_.load(std::memory_order_relaxed); }

private:
    int renderBlock(AomBlockInfo* info);
    int startBuffer();

    QssContext* context_ = nullptr;
    AomSession* session_ = nullptr;
    AOMAudioBuffer* handle_ = nullptr;
    QssBlockFormat format_{24, 0, 0, 0, 0, 0};
    MomBlockInfo renderInfo_{};  // the unit's process record
    QssAppLibGenericstream* unit_ = nullptr;
    int32_t blockMs_ = 0;
    std::atomic<int32_t> silent_{0};
    // Records the unit reads while it lives.
    StreamOpenRecord playerRecord_{};
    QssFxPOpenRecord fxOpen_;
    QssAudioFormat target_;
};

// New player opened with the arguments; null when it cannot be opened (the player deleted).
QssAppLibGenericStreamAom* createGenericStreamAom(QssContext* context, const char* path, const void* template248,
                                                  QvStream* stream, const void* memory, int memorySize);

// Brings a file's bytes into memory: (argument, path, size out) -> a qvMalloc block the player
// frees with qvFree, null when there is no data, or a status in place of the block.
using AudioFilePlayerLoader = void* (*)(void* argument, const char* path, int* size);

// What AudioFilePlayer is built from (312 bytes).
struct AudioFilePlayerDesc {
    int32_t size = 312;
    const char* path = nullptr;
    QssContext* context = nullptr;
    void* reserved[3] = {};  // the caller's
    AudioFilePlayerLoader loader = nullptr;
    void* loaderArgument = nullptr;
    StreamOpenRecord playerTemplate{};
};
static_assert(sizeof(AudioFilePlayerDesc) == 312);

class AudioFilePlayer {
public:
    explicit AudioFilePlayer(const AudioFilePlayerDesc* desc);
    virtual ~AudioFilePlayer();
    AudioFilePlayer(const AudioFilePlayer&) = delete;
    AudioFilePlayer& operator=(const AudioFilePlayer&) = delete;

    // 0, -998 (the loader had no data) or -999 (a loader error or an empty file).
    int status() const { return status_; }
    // Plays from the start when there is a player.
    void play();
    QssAppLibGenericStreamAom* player() const { return player_; }

private:
    int32_t status_ = 0;
    void* bytes_ = nullptr;
    QvStream_ReadOnly_MemoryBlock* stream_ = nullptr;
    QssAppLibGenericStreamAom* player_ = nullptr;
};
