// Stream delivery of the test host: each stream advances one step per turn
// of the main loop, so the plug-in's own main-thread work interleaves with
// the data as it would in a browser.
#include "PluginAuto/X11/host/host_internals.h"

#include <fstream>

namespace nphost {
namespace {

using namespace rawnp;

// Looks up a plug-in entry point by its offset in the plug-in's function table; every caller
// treats a null result as an absent entry and either skips the call or substitutes an error code.
template <typename Fn>
Fn pluginEntry(TestHost& host, size_t offset) {
    return getEntry<Fn>(host.pluginTable(), offset);
}

// s.record is the index this stream's StreamRecord had when startStream pushed it, so the records
// vector must keep its order while streams can still record.
void record(TestHost& host, HostStream& s, const std::string& event) {
    host.internals().records[s.record].events.push_back(event);
}

void schedule(TestHost& host, HostStream& s);

// NPP_DestroyStream is sent only when asked for and when NPP_NewStream had accepted the stream;
// NPP_URLNotify is sent whenever finish runs, and the record is then marked finished.
void finish(TestHost& host, HostStream& s, bool destroy, NPReason reason) {
    NPP npp = &s.instance->npp;
    if (destroy && s.opened) {
        auto fn = pluginEntry<NPP_DestroyStreamFn>(host, npp::destroystream);
        const NPError r = fn ? fn(npp, &s.np, reason) : GENERIC_ERROR;
        record(host, s, "DestroyStream " + std::to_string(reason) + " -> " + std::to_string(r));
    }
    // Marked Done before NPP_URLNotify, so an NPN_DestroyStream the plug-in makes from inside that
    // callback finds no open stream and is reported as a problem rather than rescheduling this
    // one.
    s.state = HostStream::State::Done;
    auto notify = pluginEntry<NPP_URLNotifyFn>(host, npp::urlnotify);
    if (notify) notify(npp, s.url.c_str(), reason, s.notifyData);
    record(host, s, "URLNotify " + std::to_string(reason));
    host.internals().records[s.record].finished = true;
}

// For ASFILE and ASFILEONLY the whole body goes to a file named by the record index, e.g. record 2
// gives cacheDir + "/stream2.cache", and NPP_StreamAsFile gets that path before the usual destroy
// and notify with RES_DONE.
void complete(TestHost& host, HostStream& s) {
    if (s.streamType == ASFILE || s.streamType == ASFILEONLY) {
        const std::string path =
            host.internals().cacheDir + "/stream" + std::to_string(s.record) + ".cache";
        std::ofstream(path, std::ios::binary) << s.plan.body;
        auto fn = pluginEntry<NPP_StreamAsFileFn>(host, npp::asfile);
        if (fn) fn(&s.instance->npp, &s.np, path.c_str());
        record(host, s, "AsFile " + path);
    }
    finish(host, s, true, RES_DONE);
}

// First step of a stream: a plan marked notFound fails with RES_NETWORK_ERR without any
// NPP_NewStream; np.end is 0 unless reportLength, so the plug-in sees an unknown length.
void open(TestHost& host, HostStream& s) {
    if (s.plan.notFound) {
        finish(host, s, false, RES_NETWORK_ERR);
        return;
    }
    s.headers = "HTTP/1.1 200 OK\nContent-Type: " + s.plan.mimeType + "\n";
    if (s.plan.reportLength) s.headers += "Content-Length: " + std::to_string(s.plan.body.size()) + "\n";
    s.headers += "\n";
    // The NPStream points into s.url and s.headers, so those strings must stay unchanged while the
    // plug-in may still read them.
    s.np.url = s.url.c_str();
    s.np.end = s.plan.reportLength ? static_cast<uint32_t>(s.plan.body.size()) : 0;
    s.np.notifyData = s.notifyData;
    s.np.headers = s.headers.c_str();
    s.np.ndata = &s;
    // NPP_NewStream takes a non-const char*, so the MIME type is handed over as a local copy.
    std::string mime = s.plan.mimeType;
    uint16_t type = NORMAL;
    auto fn = pluginEntry<NPP_NewStreamFn>(host, npp::newstream);
    const NPError r = fn ? fn(&s.instance->npp, &mime[0], &s.np, s.plan.seekable, &type) : GENERIC_ERROR;
    record(host, s, "NewStream -> " + std::to_string(r) + " type=" + std::to_string(type));
    if (r != NO_ERROR) {
        // A refused stream is not destroyed; the request ends as failed.
        finish(host, s, false, RES_NETWORK_ERR);
        return;
    }
    s.opened = true;
    s.streamType = type;
    s.state = HostStream::State::Data;
    schedule(host, s);
}

// The checks run in order: a pending cancel wins, then the cut point, then the end of the body;
// with cutAfter 100000 the stream ends with RES_NETWORK_ERR once offset reaches 100000 and never
// completes.
void deliver(TestHost& host, HostStream& s) {
    NPP npp = &s.instance->npp;
    if (s.cancelled) {
        finish(host, s, true, s.cancelReason);
        return;
    }
    const size_t size = s.plan.body.size();
    if (s.plan.cutAfter >= 0 && s.offset >= static_cast<size_t>(s.plan.cutAfter)) {
        finish(host, s, true, RES_NETWORK_ERR);
        return;
    }
    if (s.offset >= size) {
        complete(host, s);
        return;
    }
    auto writeReady = pluginEntry<NPP_WriteReadyFn>(host, npp::writeready);
    auto write = pluginEntry<NPP_WriteFn>(host, npp::write);
    const int32_t ready = writeReady ? writeReady(npp, &s.np) : -1;
    record(host, s, "WriteReady -> " + std::to_string(ready));
    if (ready <= 0) {
        // Not ready: ask again later, as browsers do, but not for ever.
        if (++s.idleReadies > 1000) {
            host.internals().problems.push_back("plug-in never became ready for " + s.url);
            finish(host, s, true, RES_NETWORK_ERR);
            return;
        }
        schedule(host, s);
        return;
    }
    // The piece is the smallest of the rest of the body, the current chunk (the last chunk size
    // repeats once chunkIndex passes the list), the room before the cut and the ready value;
    // chunks {1000, 7, 65536} with cut 100000 give 1000, 7, 65536, then 33457.
    size_t len = size - s.offset;
    if (!s.plan.chunks.empty()) {
        len = std::min(len, s.plan.chunks[std::min(s.chunkIndex, s.plan.chunks.size() - 1)]);
        ++s.chunkIndex;
    }
    if (s.plan.cutAfter >= 0) len = std::min(len, static_cast<size_t>(s.plan.cutAfter) - s.offset);
    len = std::min(len, static_cast<size_t>(ready));
    // A buffer of exactly this length: a read past it is the plug-in's fault
    // and the sanitizer sees it.
    std::vector<char> piece(s.plan.body.begin() + static_cast<long>(s.offset),
                            s.plan.body.begin() + static_cast<long>(s.offset + len));
    const int32_t written = write ? write(npp, &s.np, static_cast<int32_t>(s.offset), static_cast<int32_t>(len),
                                          piece.data())
                                  : -1;
    record(host, s, "Write " + std::to_string(s.offset) + "+" + std::to_string(len) + " -> " + std::to_string(written));
    if (written < 0) {
        finish(host, s, true, RES_USER_BREAK);
        return;
    }
    // A write of 0 advances nothing, so the same bytes are offered again on the next step; a count
    // above len is capped at len.
    s.offset += std::min(static_cast<size_t>(written), len);
    schedule(host, s);
}

// Clears source first so the step itself may schedule the next one; the source is always removed,
// giving one step per scheduling.
gboolean stepStream(gpointer data) {
    auto* s = static_cast<HostStream*>(data);
    s->source = 0;
    TestHost* host = TestHost::current();
    if (!host || s->state == HostStream::State::Done) return G_SOURCE_REMOVE;
    if (s->state == HostStream::State::Start)
        open(*host, *s);
    else
        deliver(*host, *s);
    return G_SOURCE_REMOVE;
}

// At most one pending idle source per stream, so scheduling again, as cancelStream does, never
// makes two steps run.
void schedule(TestHost&, HostStream& s) {
    if (!s.source) s.source = g_idle_add(&stepStream, &s);
}

}  // namespace

// An unserved URL still starts, with a notFound plan that later fails through NPP_URLNotify; a
// refused plan returns GENERIC_ERROR before any record is made.
NPError startStream(TestHost& host, HostInstance& inst, const std::string& url, void* notifyData) {
    auto& in = host.internals();
    auto plan = in.plans.find(url);
    StreamPlan p;
    if (plan == in.plans.end())
        p.notFound = true;
    else
        p = plan->second;
    if (p.refuse) return GENERIC_ERROR;
    auto s = std::make_unique<HostStream>();
    s->instance = &inst;
    s->url = url;
    s->plan = p;
    s->notifyData = notifyData;
    s->record = in.records.size();
    in.records.push_back(StreamRecord{url, {}, false});
    schedule(host, *s);  // delivery starts after NPN_GetURLNotify has returned
    in.streams.push_back(std::move(s));
    return NO_ERROR;
}

// Only marks the stream and schedules it; the destroy and notify happen on a later step, where
// deliver checks cancelled before anything else.
void cancelStream(TestHost& host, NPStream* np, NPReason reason) {
    for (auto& s : host.internals().streams) {
        if (&s->np == np && s->state != HostStream::State::Done) {
            s->cancelled = true;
            s->cancelReason = reason;
            record(host, *s, "NPN_DestroyStream " + std::to_string(reason));
            schedule(host, *s);
            return;
        }
    }
    host.internals().problems.push_back("NPN_DestroyStream of a stream that is not open");
}

// Pending steps are removed first; ended streams stay in the list as Done, and with tellPlugin
// NPP_DestroyStream is sent only to streams NPP_NewStream accepted.
void endInstanceStreams(TestHost& host, HostInstance& inst, bool tellPlugin) {
    for (auto& s : host.internals().streams) {
        if (s->instance != &inst || s->state == HostStream::State::Done) continue;
        if (s->source) g_source_remove(s->source);
        s->source = 0;
        if (tellPlugin) {
            finish(host, *s, s->opened, RES_USER_BREAK);
        } else {
            s->state = HostStream::State::Done;
            record(host, *s, "dropped");
        }
    }
}

}  // namespace nphost
