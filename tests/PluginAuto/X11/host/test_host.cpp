/*
 * Implements TestHost. The constructor dlopens the library, fills the browser table and passes
 * both tables to NP_Initialize; after that, each NPP call fetches its entry with getEntry and
 * answers GENERIC_ERROR when the slot is empty or beyond the plug-in table's size. A process-wide
 * atomic pointer lets C callbacks such as timers reach the host, and it also refuses a second
 * host. Script steps call NPClass members directly and then collect whatever was stored in
 * lastException. The destructor tears down in a fixed order: live instances, streams, NP_Shutdown,
 * queued async calls, timers, windows, a last main-loop drain, and finally dlclose and the cache
 * directory.
 */
#include "PluginAuto/X11/host/test_host.h"

#include "PluginAuto/X11/host/host_internals.h"
#include "PluginAuto/X11/host/np_runtime.h"
#include "support/gtk_wait.h"

#include <dlfcn.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <stdlib.h>

#include <atomic>
#include <cstring>
#include <boost/filesystem.hpp>
#include <stdexcept>

namespace nphost {
namespace {

using namespace rawnp;

// Set in the constructor once the cache directory exists, cleared if dlopen fails, and cleared
// again as the destructor's last step.
std::atomic<TestHost*> currentHost{nullptr};

void ensureGtk() {
    // A static local, so gtk_init_check runs once per process; a failure is remembered, and every
    // later host throws too.
    static const bool ok = gtk_init_check(nullptr, nullptr);
    if (!ok) throw std::runtime_error("gtk_init_check failed: the test host needs an X display (run under xvfb-run)");
}

template <typename Fn>
Fn exported(void* library, const char* name) {
    // Looks the symbol up on every call and throws with the export's name when it is absent.
    void* sym = dlsym(library, name);
    if (!sym) throw std::runtime_error(std::string("the plug-in library does not export ") + name);
    return reinterpret_cast<Fn>(sym);
}

// data is the HostInstance registered in setWindow; the flag records that a plug has embedded
// itself in that instance's socket.
void onPlugAdded(GtkSocket*, gpointer data) { static_cast<HostInstance*>(data)->plugAdded = true; }

// The GLib source carries only the map key, so the host is found through current(). The work is
// moved out and erased before it runs, so it may schedule new timers without touching a stale
// iterator. Each timer fires at most once, and nothing runs when the host or the entry is gone.
gboolean runTimer(gpointer key) {
    TestHost* h = TestHost::current();
    if (!h) return G_SOURCE_REMOVE;
    auto& timers = h->internals().timers;
    auto it = timers.find(GPOINTER_TO_UINT(key));
    if (it == timers.end()) return G_SOURCE_REMOVE;
    std::function<void()> work = std::move(it->second);
    timers.erase(it);
    work();
    return G_SOURCE_REMOVE;
}

}  // namespace

TestHost::TestHost(const std::string& libraryPath, HostOptions options) : options_(std::move(options)), in_(new Internals) {
    // Only one host may exist at a time, because of the single currentHost pointer.
    if (currentHost.load()) throw std::runtime_error("one TestHost at a time");
    ensureGtk();
    // note() compares callers against this thread to sort calls into the off-thread list.
    in_->mainThread = pthread_self();
    resetRuntime();
    // mkdtemp rewrites the XXXXXX in this buffer in place, so the buffer then holds the real path.
    char dir[] = "/tmp/nphost-cache-XXXXXX";
    if (!mkdtemp(dir)) throw std::runtime_error("mkdtemp failed");
    in_->cacheDir = dir;
    // Set before NP_Initialize, so anything that reaches the host through current() while the
    // library initialises finds it.
    currentHost = this;

    // As a browser loads a plug-in: its own symbols first, nothing global.
    library_ = dlopen(libraryPath.c_str(), RTLD_NOW | RTLD_LOCAL);
    // Clearing the pointer lets a later host be built after this failure.
    if (!library_) {
        currentHost = nullptr;
        throw std::runtime_error(std::string("dlopen failed: ") + dlerror());
    }
    fillBrowserTable();
    // getEntry bounds every later read of the plug-in table by the size written here.
    setTableHeader(pluginFuncs_, npp::kTableBytes, 27);
    // A missing NP_Initialize export throws; an error it returns is only kept, for
    // initializeResult().
    initResult_ = exported<NP_InitializeFn>(library_, "NP_Initialize")(browserFuncs_, pluginFuncs_);
}

TestHost::~TestHost() {
    // Instances are destroyed first, while the library is loaded and their streams still exist.
    for (auto& inst : instances_)
        if (inst->alive) destroy(*inst);
    // Removing the pending GLib sources stops any stream step from running after this point.
    for (auto& s : in_->streams)
        if (s->source) g_source_remove(s->source);
    in_->streams.clear();
    if (options_.unloadAtEnd && library_) {
        exported<NP_ShutdownFn>(library_, "NP_Shutdown")();
        // Taken under journalMutex because note() reads the flag under the same lock, possibly
        // from another thread.
        std::lock_guard<std::mutex> lock(in_->journalMutex);
        in_->pluginShutDown = true;
    }
    {
        std::lock_guard<std::mutex> lock(in_->asyncMutex);
        // Async calls still queued never run; they are counted in droppedAsyncCalls().
        in_->droppedAsync += in_->asyncQueue.size();
        in_->asyncQueue.clear();
        if (in_->asyncSource) g_source_remove(in_->asyncSource);
        in_->asyncSource = 0;
    }
    for (auto& t : in_->timers) g_source_remove(t.first);
    in_->timers.clear();
    // Widgets go only after NPP_Destroy, so no plug-in still draws into a socket being destroyed.
    for (auto& inst : instances_)
        if (inst->toplevel) gtk_widget_destroy(inst->toplevel);
    instances_.clear();
    // Lets GTK handle whatever the teardown queued while the library is still mapped.
    runPending();
    if (options_.unloadAtEnd && library_) dlclose(library_);
    boost::system::error_code ec;
    // The error_code overload keeps a removal failure from throwing out of the destructor.
    boost::filesystem::remove_all(in_->cacheDir, ec);
    currentHost = nullptr;
}

TestHost* TestHost::current() { return currentHost.load(); }

void TestHost::fillBrowserTable() {
    std::memset(browserFuncs_, 0, sizeof browserFuncs_);
    // Zeroing first leaves every slot that fillBrowserEntries does not set as null.
    fillBrowserEntries(browserFuncs_);
    // A shorter (older) table ends where its size says.
    if (options_.tableSize < sizeof browserFuncs_)
        std::memset(browserFuncs_ + options_.tableSize, 0, sizeof browserFuncs_ - options_.tableSize);
    setTableHeader(browserFuncs_, options_.tableSize, options_.tableVersion);
}

std::string TestHost::mimeDescription() const {
    const char* d = exported<NP_GetMIMEDescriptionFn>(library_, "NP_GetMIMEDescription")();
    // A null description becomes an empty string instead of undefined behaviour in std::string.
    return d ? d : "";
}

std::string TestHost::pluginVersion() const {
    const char* v = exported<NP_GetPluginVersionFn>(library_, "NP_GetPluginVersion")();
    return v ? v : "";
}

NPError TestHost::exportedGetValue(int32_t variable, void* value) const {
    // Called with a null first argument, since no instance exists at library level.
    return exported<NP_GetValueFn>(library_, "NP_GetValue")(nullptr, variable, value);
}

// Every call is journalled, even a reported one. The off-thread list leaves out
// NPN_PluginThreadAsyncCall because that call is allowed from any thread.
void TestHost::note(const std::string& call) {
    std::lock_guard<std::mutex> lock(in_->journalMutex);
    // A library shut down may not call its browser any more, from any thread.
    if (in_->pluginShutDown) reportProblem(call + " after NP_Shutdown");
    in_->journal.push_back(call);
    if (!pthread_equal(pthread_self(), in_->mainThread) && call != "NPN_PluginThreadAsyncCall")
        in_->offThread.push_back(call);
}

// A linear search by address. This works because each HostInstance lives in its own unique_ptr and
// never moves; an NPP not made here gives null.
HostInstance* TestHost::instanceOf(NPP npp) {
    for (auto& inst : instances_)
        if (&inst->npp == npp) return inst.get();
    return nullptr;
}

HostInstance& TestHost::newInstance(const std::string& mime, const std::vector<std::pair<std::string, std::string>>& params,
                                    NPError* result) {
    // The instance is pushed before NPP_New, so browser calls the plug-in makes during NPP_New can
    // already find it through instanceOf.
    auto inst = std::make_unique<HostInstance>();
    HostInstance& ref = *inst;
    instances_.push_back(std::move(inst));
    ref.mime = mime;
    ref.npp.ndata = &ref;
    // Each scheduled job gets a new key; a negative delay becomes 0, and the key is returned as an
    // int.
    ref.page = std::make_unique<Page>(options_.pageUrl, [this](int delay, std::function<void()> work) {
        const guint key = ++in_->nextTimerKey;
        in_->timers[key] = std::move(work);
        g_timeout_add(static_cast<guint>(delay < 0 ? 0 : delay), &runTimer, GUINT_TO_POINTER(key));
        return static_cast<int>(key);
    });
    ref.alive = true;
    // Owned, mutable copies are needed because NPP_New takes char**. Both vectors are filled
    // before any pointer is taken, since push_back may reallocate them and move the strings. An
    // empty value still yields a valid pointer to its terminator.
    std::vector<std::string> names, values;
    for (const auto& p : params) {
        names.push_back(p.first);
        values.push_back(p.second);
    }
    std::vector<char*> argn, argv;
    for (size_t i = 0; i < params.size(); ++i) {
        argn.push_back(&names[i][0]);
        argv.push_back(&values[i][0]);
    }
    // NPP_New takes a non-const char*, so the MIME type is passed from a copy.
    std::string mimeCopy = mime;
    auto fn = getEntry<NPP_NewFn>(pluginFuncs_, npp::newp);
    // The mode is always EMBED and no saved data is passed; argc is narrowed to int16_t.
    const NPError r = fn ? fn(&mimeCopy[0], &ref.npp, EMBED, static_cast<int16_t>(params.size()), argn.data(),
                              argv.data(), nullptr)
                         : GENERIC_ERROR;
    // A failed NPP_New gets no NPP_Destroy from a browser.
    if (r != NO_ERROR) ref.alive = false;
    if (result) *result = r;
    return ref;
}

NPError TestHost::destroy(HostInstance& inst) {
    // An instance already destroyed, or one whose NPP_New failed, is never passed to NPP_Destroy
    // again.
    if (!inst.alive) return INVALID_INSTANCE_ERROR;
    // Whether open streams are ended before NPP_Destroy follows endStreamsBeforeDestroy in
    // HostOptions.
    endInstanceStreams(*this, inst, options_.endStreamsBeforeDestroy);
    auto fn = getEntry<NPP_DestroyFn>(pluginFuncs_, npp::destroy);
    const NPError r = fn ? fn(&inst.npp, nullptr) : GENERIC_ERROR;
    inst.alive = false;
    // Streams the plug-in ended during NPP_Destroy get no callbacks any more.
    endInstanceStreams(*this, inst, false);
    // The page's objects are dropped only after the plug-in has seen NPP_Destroy.
    inst.page.reset();
    return r;
}

NPError TestHost::setWindow(HostInstance& inst, int width, int height) {
    // Only the first call builds the window and socket; later calls reuse them.
    if (!inst.toplevel) {
        inst.toplevel = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        inst.socket = gtk_socket_new();
        g_signal_connect(inst.socket, "plug-added", G_CALLBACK(onPlugAdded), &inst);
        gtk_container_add(GTK_CONTAINER(inst.toplevel), inst.socket);
        gtk_widget_set_size_request(inst.socket, width, height);
        gtk_widget_show_all(inst.toplevel);
        // Realizing gives the socket a GdkWindow, which the visual, colormap and depth reads below
        // depend on.
        gtk_widget_realize(inst.socket);
    }
    GdkWindow* gw = gtk_widget_get_window(inst.socket);
    inst.wsInfo.type = 1;
    inst.wsInfo.display = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
    inst.wsInfo.visual = GDK_VISUAL_XVISUAL(gdk_drawable_get_visual(gw));
    inst.wsInfo.colormap = GDK_COLORMAP_XCOLORMAP(gdk_drawable_get_colormap(gw));
    inst.wsInfo.depth = static_cast<unsigned int>(gdk_drawable_get_depth(gw));
    // The socket's XID is what the plug-in embeds into.
    return setForeignWindow(inst, gtk_socket_get_id(GTK_SOCKET(inst.socket)), width, height);
}

NPError TestHost::setForeignWindow(HostInstance& inst, unsigned long xid, int width, int height) {
    // Each call starts from a zeroed NPWindow, so no field is carried over from an earlier size.
    inst.window = NPWindow{};
    inst.window.window = reinterpret_cast<void*>(xid);
    inst.window.width = static_cast<uint32_t>(width);
    inst.window.height = static_cast<uint32_t>(height);
    inst.window.clipRect = NPRect{0, 0, static_cast<uint16_t>(height), static_cast<uint16_t>(width)};
    // For a window owned elsewhere, only the display is filled in; visual, colormap and depth keep
    // whatever setWindow last set, or zero if it never ran.
    if (!inst.wsInfo.display) {
        inst.wsInfo.type = 1;
        inst.wsInfo.display = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
    }
    // ws_info points into the instance, so it stays valid for as long as the instance does.
    inst.window.ws_info = &inst.wsInfo;
    inst.window.type = 1;  // NPWindowTypeWindow
    auto fn = getEntry<NPP_SetWindowFn>(pluginFuncs_, npp::setwindow);
    return fn ? fn(&inst.npp, &inst.window) : GENERIC_ERROR;
}

NPError TestHost::clearWindow(HostInstance& inst) {
    auto fn = getEntry<NPP_SetWindowFn>(pluginFuncs_, npp::setwindow);
    return fn ? fn(&inst.npp, nullptr) : GENERIC_ERROR;
}

NPError TestHost::getValue(HostInstance& inst, int32_t variable, void* value) {
    auto fn = getEntry<NPP_GetValueFn>(pluginFuncs_, npp::getvalue);
    return fn ? fn(&inst.npp, variable, value) : GENERIC_ERROR;
}

Value TestHost::scriptable(HostInstance& inst, NPError* result) {
    NPObject* obj = nullptr;
    const NPError r = getValue(inst, NPPVpluginScriptableNPObject, &obj);
    if (result) *result = r;
    // On failure or a null object, the error is still reported through result and a null Value is
    // returned.
    if (r != NO_ERROR || !obj) return Value::null();
    NPVariant v;
    v.type = ObjectType;
    v.value.objectValue = obj;
    return Value::adopt(v);  // the reference NPP_GetValue handed over
}

void TestHost::serve(const std::string& url, StreamPlan plan) { in_->plans[url] = std::move(plan); }
std::vector<StreamRecord> TestHost::streams() const { return in_->records; }

StepResult TestHost::call(const Value& target, const std::string& method, const Values& args) {
    StepResult r;
    // Cleared first, so the exception reported belongs to this step alone.
    in_->lastException.clear();
    NPObject* obj = target.asObject();
    if (!obj || !isLiveObject(obj)) {
        r.exception = "not an object";
        return r;
    }
    const NPIdentifier id = stringIdentifier(method);
    // hasMethod is tried first; for example, a getter that returns a function object falls through
    // to the property read followed by invokeDefault.
    if (obj->_class->hasMethod && obj->_class->hasMethod(obj, id)) {
        r.ok = callObject(obj, method, args, r.value);
    } else {
        // A method offered as a function-valued property: read, then call it.
        const StepResult fn = get(target, method);
        r.ok = fn.ok && fn.value.isObject() && callObjectDefault(fn.value.asObject(), args, r.value);
    }
    r.exception = in_->lastException;
    return r;
}

StepResult TestHost::get(const Value& target, const std::string& property) {
    StepResult r;
    in_->lastException.clear();
    NPObject* obj = target.asObject();
    // getProperty is required, while a missing hasProperty counts as yes. The variant is zeroed,
    // so if the call leaves it untouched it adopts as void.
    if (obj && isLiveObject(obj) && obj->_class->getProperty) {
        NPVariant v;
        std::memset(&v, 0, sizeof v);
        const NPIdentifier id = stringIdentifier(property);
        if (!obj->_class->hasProperty || obj->_class->hasProperty(obj, id)) {
            r.ok = obj->_class->getProperty(obj, id, &v);
            r.value = Value::adopt(v);
        }
    }
    r.exception = in_->lastException;
    return r;
}

StepResult TestHost::set(const Value& target, const std::string& property, const Value& value) {
    StepResult r;
    in_->lastException.clear();
    NPObject* obj = target.asObject();
    if (obj && isLiveObject(obj) && obj->_class->setProperty) {
        // borrow lends the variant, so the caller's Value keeps its own reference.
        const NPVariant v = value.borrow();
        r.ok = obj->_class->setProperty(obj, stringIdentifier(property), &v);
    }
    r.exception = in_->lastException;
    return r;
}

StepResult TestHost::invokeDefault(const Value& function, const Values& args) {
    StepResult r;
    in_->lastException.clear();
    // Short-circuiting means a dead or non-object function is never passed to callObjectDefault,
    // and ok stays false.
    r.ok = function.isObject() && isLiveObject(function.asObject()) &&
           callObjectDefault(function.asObject(), args, r.value);
    r.exception = in_->lastException;
    return r;
}

bool TestHost::runUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    return testsupport::runMainLoopUntil(done, timeout);
}

void TestHost::runPending() {
    // Never blocks; the 10000 cap stops a source that keeps rescheduling itself from hanging the
    // test.
    for (int i = 0; i < 10000 && g_main_context_iteration(nullptr, FALSE); ++i) {
    }
}

std::vector<std::string> TestHost::journal() const {
    std::lock_guard<std::mutex> lock(in_->journalMutex);
    // Returns a copy taken under the lock, so it is consistent even while other threads keep
    // journalling.
    return in_->journal;
}

std::vector<std::string> TestHost::offThreadCalls() const {
    std::lock_guard<std::mutex> lock(in_->journalMutex);
    return in_->offThread;
}

size_t TestHost::droppedAsyncCalls() const { return in_->droppedAsync; }

std::vector<std::string> TestHost::problems() const {
    // The runtime's findings come first, followed by those this host recorded itself.
    std::vector<std::string> all = nphost::problems();
    all.insert(all.end(), in_->problems.begin(), in_->problems.end());
    return all;
}

}  // namespace nphost
