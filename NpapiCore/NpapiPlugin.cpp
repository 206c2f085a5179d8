/*
 * Carries one NPAPI instance's browser callbacks to its plug-in core and to NpapiStream objects.
 * initInstance hands the page's parameters to the core, asks the browser for windowless,
 * transparent drawing when windowed mode is not wanted, and signals readiness. Each stream
 * callback finds its NpapiStream through the NPStream's pdata. For streams the host requested,
 * pdata is copied from notifyData; for streams the browser started, openUnsolicitedStream fills
 * it. NewStream, Write, DestroyStream and URLNotify then move the stream from opened, through
 * data, to completed. GetValue answers the name, the description and a scriptable NPObject, which
 * is built on first request from the core's root script object.
 */
#include "NpapiCore/NpapiPlugin.h"

#include "NpapiCore/NPJavascriptObject.h"
#include "NpapiCore/NpapiBrowserHost.h"
#include "NpapiCore/NpapiStream.h"
#include "PluginCore/BrowserStreamRequest.h"
#include "PluginCore/FactoryBase.h"
#include "PluginCore/PluginInfo.h"
#include "PluginCore/SimpleStreamHelper.h"
#include "ScriptingCore/Logging.h"

#include <exception>

namespace FB {
namespace Npapi {

namespace {

// A null NPStream gives null. Otherwise pdata is cast without a check, so it must hold an
// NpapiStream or null, and the callbacks below only ever store one of these.
NpapiStream* streamOf(NPStream* stream) { return stream ? static_cast<NpapiStream*>(stream->pdata) : nullptr; }

void trace(const char* message) { logTrace("PluginCore", message, __FILE__, __LINE__, __PRETTY_FUNCTION__); }

}  // namespace

// Name and description are fetched from the factory once, because GetValue hands out their c_str
// pointers. Those pointers stay valid for as long as this plug-in lives.
NpapiPlugin::NpapiPlugin(const boost::shared_ptr<NpapiBrowserHost>& host, const std::string& mimeType)
    : BrowserPlugin(mimeType),
      m_host(host),
      m_mimeType(mimeType),
      m_pluginName(getPluginFactory()->nameForMimeType(mimeType)),
      m_pluginDescription(getPluginFactory()->describeMimeType(mimeType)) {
    pluginCore->bindHost(host);
}

// Drops the reference the plug-in has held since creation. References retained in
// scriptableNPObject for callers are theirs to release.
NpapiPlugin::~NpapiPlugin() {
    if (m_scriptable) m_host->npnReleaseObject(m_scriptable);
}

void NpapiPlugin::stopInstance() {
    pluginCore->ClearWindow();
    pluginCore->onInstanceStop();
}

void NpapiPlugin::initInstance(const char*, int count, char** names, char** values) {
    VariantMap params;
    for (int i = 0; i < count; ++i) {
        // Browsers give a name for every value; one that does not is skipped
        // rather than read.
        if (!names[i] || !values[i]) continue;
        // Every value is stored as a string. For example, names {"src","autoplay"} with values
        // {"a.swf","1"} give src→"a.swf" and autoplay→"1".
        params[names[i]] = variant(std::string(values[i]));
    }
    pluginCore->setParams(params);
    if (!windowedModeAllowed() || pluginCore->windowlessRequested()) {
        NPBool windowed = false;
        // For these boolean variables NPN_SetValue takes the value cast into the pointer itself,
        // not a pointer to it. Results of both calls are ignored.
        m_host->npnSetValue(NPPVpluginWindowBool, reinterpret_cast<void*>(static_cast<intptr_t>(windowed)));
        NPBool transparent = true;
        m_host->npnSetValue(NPPVpluginTransparentBool, reinterpret_cast<void*>(static_cast<intptr_t>(transparent)));
    }
    // If setReady answers false, m_readySignalled stays false and a later signalReady call tries
    // again.
    signalReady();
}

bool NpapiPlugin::signalReady() {
    if (m_readySignalled) return false;
    m_readySignalled = pluginCore->setReady();
    return m_readySignalled;
}

// Answers success without touching the window. The method is virtual so that a platform form can
// act on it.
NPError NpapiPlugin::SetWindow(NPWindow*) { return NPERR_NO_ERROR; }

NPError NpapiPlugin::NewStream(const char* mimeType, NPStream* ns, NPBool seekable, uint16_t* streamType) {
    // makeStream passes the NpapiStream's address as notifyData. Copying it into pdata lets every
    // later callback find the stream through streamOf.
    if (ns->notifyData && !ns->pdata) ns->pdata = ns->notifyData;
    if (!ns->pdata) {
        // Started by the browser (the element's own data, say): a stream
        // object exists only when the core takes it up.
        const NPError refused = openUnsolicitedStream(ns, seekable);
        // When the core declines, pdata stays null and success is still returned. WriteReady and
        // Write then answer -1 for this stream, and DestroyStream ignores it.
        if (refused != NPERR_NO_ERROR || !ns->pdata) return refused;
    }
    NpapiStream* s = streamOf(ns);

    s->setContentType(mimeType ? mimeType : "");
    s->attachNPStream(ns);
    s->setTotalLength(ns->end);
    s->setUrlText(ns->url ? ns->url : "");
    if (ns->headers) s->setHeaderText(ns->headers);
    s->setBrowserSeekable(seekable != 0);
    // A seek the browser cannot honour fails the stream and unlinks it before refusing. Otherwise
    // the type is NP_SEEK when seekMode is set, else NP_ASFILE when delivering as a file, else
    // NP_NORMAL, so both flags set give NP_SEEK.
    if (s->seekRequested() && !s->browserSeekable()) {
        s->reportOpenFailed();
        s->attachNPStream(nullptr);
        return NPERR_STREAM_NOT_SEEKABLE;
    }
    *streamType = s->seekMode() ? NP_SEEK : s->deliverAsFile() ? NP_ASFILE : NP_NORMAL;
    markStreamOpened(s);
    return NPERR_NO_ERROR;
}

NPError NpapiPlugin::openUnsolicitedStream(NPStream* ns, NPBool seekable) {
    URI uri;
    try {
        uri = URI::parse(ns->url ? ns->url : "");
    } catch (const std::exception&) {
        // An address the URL type cannot hold ("about:blank", "data:...").
        return NPERR_INVALID_URL;
    }
    BrowserStreamRequest request(uri, "GET", false);
    // The browser's lastmodified is narrowed to 32 bits.
    request.lastModifiedTime = static_cast<int32_t>(ns->lastmodified);
    if (ns->headers) request.extraHeaders = parseHeaderText(ns->headers);
    request.seekRequested = seekable != 0;
    pluginCore->offerUnsolicitedStream(request);
    if (!request.acceptedByPlugin) return NPERR_NO_ERROR;

    // If no stream comes back, or it is not an NpapiStream, the dynamic_cast below leaves pdata
    // null, and the browser stream is ignored like a declined one.
    const BrowserStreamPtr stream = m_host->openUnsolicitedStream(request);
    if (stream) {
        // A sink is preferred over a result callback. With neither, the stream still opens, but
        // only a warning is logged.
        if (request.eventSink) {
            stream->addSink(request.eventSink);
        } else if (request.resultCallback) {
            SimpleStreamHelper::AttachAsync(m_host, stream, request);
        } else {
            logWarning("NpapiPlugin", "Unsolicited request accepted but no callback or sink provided", __FILE__,
                       __LINE__, __PRETTY_FUNCTION__);
        }
    }
    ns->pdata = dynamic_cast<NpapiStream*>(stream.get());
    return NPERR_NO_ERROR;
}

void NpapiPlugin::markStreamOpened(BrowserStream* stream) {
    NpapiStream* s = dynamic_cast<NpapiStream*>(stream);
    if (s && !s->hasCompleted()) s->reportOpened();
}

NPError NpapiPlugin::DestroyStream(NPStream* ns, NPReason reason) {
    NpapiStream* s = streamOf(ns);
    if (!s) return NPERR_NO_ERROR;
    // Both fields are cleared first, so any later callback for this NPStream finds no stream.
    ns->pdata = nullptr;
    ns->notifyData = nullptr;
    // A stream the plug-in already closed is unlinked, yet the browser's
    // end of it still counts towards letting it go.
    if (s->npStream()) {
        s->attachNPStream(nullptr);
        if (!s->hasCompleted()) s->reportCompleted(reason == NPRES_DONE);
    }
    // This is reached whether or not the plug-in had already unlinked the stream. Only the reason
    // NPRES_DONE counts as success.
    s->markBrowserDestroyed();
    return NPERR_NO_ERROR;
}

int32_t NpapiPlugin::WriteReady(NPStream* ns) {
    NpapiStream* s = streamOf(ns);
    // The stream's buffer size is offered as the number of bytes the next Write may bring.
    return s ? static_cast<int32_t>(s->bufferSize()) : -1;
}

int32_t NpapiPlugin::Write(NPStream* ns, int32_t offset, int32_t length, void* buffer) {
    NpapiStream* s = streamOf(ns);
    // Returns deliverData's count of consumed bytes.
    return s ? s->deliverData(buffer, length, offset) : -1;
}

void NpapiPlugin::StreamAsFile(NPStream* ns, const char* fileName) {
    NpapiStream* s = streamOf(ns);
    if (!s || !fileName) return;
    // Byte by byte, each sign-extended: the browser's file name is not
    // decoded.
    const std::string bytes(fileName);
    s->reportCacheFile(std::wstring(bytes.begin(), bytes.end()));
}

void NpapiPlugin::Print(NPPrint*) {}

// Returns 0 for every event.
int16_t NpapiPlugin::HandleEvent(void*) { return 0; }

void NpapiPlugin::URLNotify(const char*, NPReason reason, void* notifyData) {
    // Only makeStream passes notifyData, so streams the browser started never arrive here.
    if (!notifyData) return;
    NpapiStream* s = static_cast<NpapiStream*>(notifyData);
    // The notification comes last: a stream that is not linked to a browser
    // stream now (never opened, refused, or closed by the plug-in) will get
    // no NPP_DestroyStream after it.
    const bool unlinked = !s->npStream();
    s->reportCompleted(reason == NPRES_DONE);
    if (unlinked) s->markBrowserDestroyed();
    s->markUrlNotified();
}

// The strings handed out are members, so their pointers outlive the call.
NPError NpapiPlugin::GetValue(NPPVariable variable, void* value) {
    switch (variable) {
        case NPPVpluginNameString:
            trace("GetValue(NPPVpluginNameString)");
            *static_cast<const char**>(value) = m_pluginName.c_str();
            return NPERR_NO_ERROR;
        case NPPVpluginDescriptionString:
            trace("GetValue(NPPVpluginDescriptionString)");
            *static_cast<const char**>(value) = m_pluginDescription.c_str();
            return NPERR_NO_ERROR;
        // A null object from scriptableNPObject is still answered with NPERR_NO_ERROR.
        case NPPVpluginScriptableNPObject:
            trace("GetValue(NPPVpluginScriptableNPObject)");
            *static_cast<NPObject**>(value) = scriptableNPObject();
            return NPERR_NO_ERROR;
        default:
            trace("GetValue(Unknown)");
            return NPERR_GENERIC_ERROR;
    }
}

// Every variable is accepted and ignored.
NPError NpapiPlugin::SetValue(NPNVariable, void*) { return NPERR_NO_ERROR; }

NPObject* NpapiPlugin::scriptableNPObject() {
    // The object is made at most once while it succeeds. Each hand-out retains it again, so three
    // GetValue calls give one creation and three retains, plus the creation reference released in
    // the destructor.
    if (!m_scriptable)
        m_scriptable = NPJavascriptObject::createForJSAPI(m_host, JSAPIWeakPtr(pluginCore->rootScriptObject()), false);
    if (m_scriptable && m_retainOnHandOut) m_host->npnRetainObject(m_scriptable);
    return m_scriptable;
}

}  // namespace Npapi
}  // namespace FB
