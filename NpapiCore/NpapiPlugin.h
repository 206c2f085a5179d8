#pragma once
// FB::Npapi::NpapiPlugin: the NPAPI side of one plug-in instance. It gives
// the page's <param> values to the plug-in core and makes it ready, turns the
// browser's stream callbacks into operations on NpapiStreams (an NPStream's
// pdata holds its NpapiStream; for a stream the host asked for, the browser
// brings the address back as notifyData), and answers the browser's value
// queries, the page's scriptable object among them.
//
// Made by the factory (the X11 form, NpapiPluginX11) in NPP_New and owned by
// the instance data; owns the core through BrowserPlugin. Main thread only.
// Failures of the core and the streams pass on to the NPP callbacks, which
// let nothing through to the browser.
#include "NpapiCore/BrowserPlugin.h"
#include "npapi/Npapi.h"

#include <string>

#include <boost/shared_ptr.hpp>

namespace FB {

class BrowserStream;

namespace Npapi {

class NpapiBrowserHost;
class NPJavascriptObject;

class NpapiPlugin : public BrowserPlugin {
public:
    NpapiPlugin(const boost::shared_ptr<NpapiBrowserHost>& host, const std::string& mimeType);
    ~NpapiPlugin() override;

    void stopInstance() override;
    // The page's <param> pairs (a pair without a name or value is skipped;
    // the later of two same names wins), then the core is made ready.
    virtual void initInstance(const char* mimeType, int count, char** names, char** values);
    // Makes the core ready once; later calls answer false.
    virtual bool signalReady();

    virtual NPError SetWindow(NPWindow* window);
    virtual NPError NewStream(const char* mimeType, NPStream* stream, NPBool seekable, uint16_t* streamType);
    virtual NPError DestroyStream(NPStream* stream, NPReason reason);
    virtual int32_t WriteReady(NPStream* stream);
    virtual int32_t Write(NPStream* stream, int32_t offset, int32_t length, void* buffer);
    virtual void StreamAsFile(NPStream* stream, const char* fileName);
    virtual void Print(NPPrint* print);
    virtual int16_t HandleEvent(void* event);
    virtual void URLNotify(const char* url, NPReason reason, void* notifyData);
    virtual NPError GetValue(NPPVariable variable, void* value);
    virtual NPError SetValue(NPNVariable variable, void* value);

    // The same NPObject on every call, retained once more for the caller;
    // NULL when none can be made (tried again next time).
    NPObject* scriptableNPObject();
    // The stream is open unless it has already completed.
    static void markStreamOpened(BrowserStream* stream);

protected:
    const boost::shared_ptr<NpapiBrowserHost>& host() const { return m_host; }

private:
    NPError openUnsolicitedStream(NPStream* stream, NPBool seekable);

    NPJavascriptObject* m_scriptable = nullptr;
    boost::shared_ptr<NpapiBrowserHost> m_host;
    bool m_retainOnHandOut = true;
    bool m_readySignalled = false;
    std::string m_mimeType;
    std::string m_pluginName;
    std::string m_pluginDescription;
};

typedef boost::shared_ptr<NpapiPlugin> NpapiPluginPtr;

}  // namespace Npapi
}  // namespace FB
