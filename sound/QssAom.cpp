#include "sound/QssAom.h"

#include <cstring>
#include <new>

#include "base/QvContext.h"
#include "base/QvString.h"
#include "sound/QssAomDevice.h"
#include "sound/QssContext.h"

// ---------------------------------------------------------------------------------------------
// SList

bool SList::pushFront(void* data, int32_t tag) {
    auto* element = new (std::nothrow) SListElement;
    if (!element) return false;
    element->data = data;
    element->tag = tag;
    element->next = first;
    if (first)
        first->previous = element;
    else
        last = element;
    first = element;
    ++size;
    return true;
}

bool SList::contains(const void* data) const {
    for (SListElement* e = first; e; e = e->next)
        if (e->data == data) return true;
    return false;
}

bool SList::remove(const void* data) {
    for (SListElement* e = first; e; e = e->next) {
        if (e->data != data) continue;
        if (e->previous)
            e->previous->next = e->next;
        else
            first = e->next;
        if (e->next)
            e->next->previous = e->previous;
        else
            last = e->previous;
        --size;
        delete e;
        return true;
    }
    return false;
}

void SList::clear() {
    SListElement* e = first;
    first = last = nullptr;
    size = 0;
    while (e) {
        SListElement* next = e->next;
        if (onDelete) onDelete(e->data);
        delete e;
        e = next;
    }
}

// ---------------------------------------------------------------------------------------------
// Server

AomServer::AomServer(QssContext* context) : AomGuardedServer(context), owner(context), groups(this) {}

AomServer::~AomServer() {
    DsfxDevice::closeDevice(this);
    aomReleaseRecord(owner, "AOM", master);
    master = nullptr;
}

bool AomServer::init() {
    if (!QvBase::init()) return false;
    master = static_cast<AomMasterRecord*>(aomCreateRecord(owner, "AOM", sizeof(AomMasterRecord)));
    if (!master) return false;
    master->masterVolumeRequest = 127;
    master->masterVolume = 127;
    DsfxDevice::openDevice(this);
    return true;
}

AomCBuffer* AomServer::createBuffer(AomCSession* session, AomBufferDesc* desc) {
    if (!desc || !desc->callback) return qvErrorPtr<AomCBuffer>(QV_ERROR);
    // The group's callback block holds one block of device channels x 32 bits per frame: a
    // format beyond that would be rendered past its end.
    const QssAudioFormat& f = desc->format;
    if (f.bitsPerSample != 8 && f.bitsPerSample != 16 && f.bitsPerSample != 32) return qvErrorPtr<AomCBuffer>(QV_ERROR);
    if (f.channels < 1 || f.channels > 2) return qvErrorPtr<AomCBuffer>(QV_ERROR);
    if (!device) return qvErrorPtr<AomCBuffer>(QV_NO_MEMORY);
    if (device->format.channels > 0 && f.channels > device->format.channels) return qvErrorPtr<AomCBuffer>(QV_ERROR);

    AomSrcg* group = groups.findOrCreateGroup(device, f);
    if (!group) return qvErrorPtr<AomCBuffer>(QV_NO_MEMORY);
    auto* buffer = new (std::nothrow) AomCBuffer(this, session, desc, device, group);
    int status = buffer ? buffer->status : QV_NO_MEMORY;
    if (status == 0) return buffer;
    delete buffer;
    // A group made for this buffer alone would otherwise stay listed with nothing in it.
    if (group->buffers.empty() && device->groups.remove(group)) delete group;
    return qvErrorPtr<AomCBuffer>(status);
}

void AomServer::attach(AomCBuffer* buffer, AomSrcg* group) {
    if (!buffer || !group || group->buffers.contains(buffer)) return;
    if (!group->buffers.pushFront(buffer)) return;
    buffer->group = group;
}

void AomServer::detach(AomCBuffer* buffer) {
    if (!device || !buffer) return;
    SListWalker walker(device->groups);
    while (auto* group = static_cast<AomSrcg*>(walker.next())) {
        if (!group->buffers.remove(buffer)) continue;
        buffer->group = nullptr;
        if (group->buffers.empty()) {
            device->groups.remove(group);
            delete group;
        }
        return;
    }
}

AomSrcg* AomSrcgManager::findOrCreateGroup(DsfxDevice* device, const QssAudioFormat& format) {
    if (!device) return nullptr;
    SListWalker walker(device->groups);
    while (auto* group = static_cast<AomSrcg*>(walker.next()))
        if (group->sampleRate == format.sampleRate) return group;
    auto* group = new (std::nothrow) AomSrcg(server, device, format.sampleRate);
    if (!group) return nullptr;
    if (group->status != 0 || !device->groups.pushFront(group)) {
        delete group;
        return nullptr;
    }
    return group;
}

AomSession* QssContext::openAomSession() {
    if (!aomServer) {
        auto* server = new (std::nothrow) AomServer(this);
        if (!server) return nullptr;
        if (!server->init()) {
            delete server;
            return nullptr;
        }
        setAomServer(server, [](AomServer* s) { delete s; });
    }
    auto* session = new (std::nothrow) AomSession(aomServer);
    if (!session) return nullptr;
    if (!session->initAndOpen()) {
        delete session;
        return nullptr;
    }
    return session;
}

// ---------------------------------------------------------------------------------------------
// Sessions

AomSession::~AomSession() {
    close();
}

bool AomSession::initAndOpen() {
    if (!QvBase::init()) return false;
    if (open() != 0) {
        close();
        return false;
    }
    return true;
}

int AomSession::open() {
    if (!server) return QV_ERROR;
    MyAomBufferGuardLockScoped guard(server);
    if (client) return 0;
    client = new (std::nothrow) AOMClient(server->context());
    if (!client) return QV_NO_MEMORY;
    auto* session = new (std::nothrow) AomCSession(server);
    if (session && session->status != 0) {
        delete session;
        session = nullptr;
    }
    if (session) {
        client->session = session;
        qvCopyBounded(client->recordName, session->recordName, sizeof(client->recordName));
        client->record = session->record;
    }
    return 0;
}

int AomSession::close() {
    if (!server) return QV_ERROR;
    MyAomBufferGuardLockScoped guard(server);
    if (!client) return QV_ERROR;
    const bool open = client->session != nullptr;
    delete client->session;
    delete client;
    client = nullptr;
    return open ? 0 : QV_ERROR;
}

AOMAudioBuffer* AomSession::openBuffer(AomBufferDesc* desc) {
    if (!desc || !client || !server) return qvErrorPtr<AOMAudioBuffer>(QV_ERROR);
    MyAomBufferGuardLockScoped guard(server);
    if (!client->session) return qvErrorPtr<AOMAudioBuffer>(QV_ERROR);
    auto* handle = new (std::nothrow) AOMAudioBuffer;
    if (!handle) return qvErrorPtr<AOMAudioBuffer>(QV_NO_MEMORY);
    AomCBuffer* buffer = client->session->openBuffer(desc);
    if (!buffer || qvIsErrorResult(buffer)) {
        delete handle;
        return buffer ? reinterpret_cast<AOMAudioBuffer*>(buffer) : qvErrorPtr<AOMAudioBuffer>(QV_NO_MEMORY);
    }
    handle->buffer = buffer;
    handle->client = client;
    qvCopyBounded(handle->recordName, buffer->recordName, sizeof(handle->recordName));
    handle->record = buffer->record;
    handle->tag = desc->tag;
    return handle;
}

int AomSession::closeBuffer(AOMAudioBuffer* handle) {
    if (!client || !handle || !server) return QV_ERROR;
    MyAomBufferGuardLockScoped guard(server);
    if (client->session) client->session->closeBuffer(handle->buffer);
    delete handle;
    return 0;
}

int AomSession::play(AOMAudioBuffer* handle, const AomPlayParams* params) {
    if (!server) return 0;
    MyAomBufferGuardLockScoped guard(server);
    if (client && client->session && handle && handle->buffer) {
        handle->buffer->play(params ? params->volume : 127, params ? params->pan : 64);
    }
    return 0;
}

int AomSession::stop(AOMAudioBuffer* handle) {
    if (!handle) return QV_ERROR;
    if (!server) return 0;
    MyAomBufferGuardLockScoped guard(server);
    if (client && client->session && handle->buffer) handle->buffer->stop();
    return 0;
}

AomDeviceFormat* AomSession::getFormats(int* count) {
    if (count) *count = 1;
    if (!server) return nullptr;
    MyAomBufferGuardLockScoped guard(server);
    DsfxDevice* device = server->deviceSide();
    if (!device) return nullptr;
    auto* copy = static_cast<AomDeviceFormat*>(qvMalloc(sizeof(AomDeviceFormat)));
    if (!copy) return nullptr;
    *copy = device->format;
    copy->kind = 1;
    return copy;
}

AOMAudioBuffer* aomOpenBuffer(AomSession* session, AomBufferDesc* desc) {
    return session ? session->openBuffer(desc) : qvErrorPtr<AOMAudioBuffer>(QV_ERROR);
}
int aomCloseBuffer(AomSession* session, AOMAudioBuffer* handle) {
    return session ? session->closeBuffer(handle) : QV_ERROR;
}
int aomPlay(AomSession* session, AOMAudioBuffer* handle, const AomPlayParams* params) {
    return session ? session->play(handle, params) : QV_ERROR;
}
int aomStop(AomSession* session, AOMAudioBuffer* handle) {
    return session ? session->stop(handle) : QV_ERROR;
}
AomDeviceFormat* aomGetFormats(AomSession* session, int* count) {
    if (!session) {
        if (count) *count = 0;
        return nullptr;
    }
    return session->getFormats(count);
}
