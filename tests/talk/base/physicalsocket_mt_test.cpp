// Sockets on the loopback interface, driven by a physical socket server's
// waits on this thread: TCP listen, accept, connect, send, receive and the
// peer's close; refused connections; UDP with empty datagrams; descriptors
// above 1,024; options and the path MTU; connecting by host name through the
// resolver (a worker thread), the system's "localhost" and a stand-in for
// failures.
#include "talk/base/physicalsocket.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "talk/base/asyncfile.h"
#include "talk/base/asyncsocketadapter.h"
#include "talk/base/physicalsocketserver.h"
#include "talk/base/socketdispatcher.h"
#include "talk/base/thread.h"
#include "tests/talk/base/host_lookup_stand_in.h"
#include "tests/talk/base/log_capture.h"
#include "tests/talk/base/process_probe.h"

using namespace talk_base;
using testsupport::HostLookupStandIn;
using testsupport::ScriptedHost;

namespace {

using SocketPtr = std::unique_ptr<AsyncSocket>;

const SocketAddress kLoopbackAnyPort("127.0.0.1", 0);

struct Seen {
    int readable = 0, writable = 0, connected = 0, closed = 0;
    int close_error = -1;
};

class Sockets : public ::testing::Test, public sigslot::has_slots<> {
protected:
    // This thread's queue waits in the test's server, so that messages (the
    // resolver's report) and socket events are both served by RunUntil.
    void SetUp() override { Thread::Current()->UseServer(&server_); }
    void TearDown() override { Thread::Current()->UseServer(nullptr); }

    SocketPtr Make(int type) {
        AsyncSocket* socket = server_.MakeAsyncSocket(type);
        EXPECT_NE(nullptr, socket);
        Watch(socket);
        return SocketPtr(socket);
    }

    void Watch(AsyncSocket* socket) {
        socket->ReadableSignal.Connect(this, &Sockets::OnReadable);
        socket->WritableSignal.Connect(this, &Sockets::OnWritable);
        socket->ConnectedSignal.Connect(this, &Sockets::OnConnected);
        socket->ClosedSignal.Connect(this, &Sockets::OnClosed);
    }

    // A listening TCP socket on a free loopback port.
    SocketPtr Listener() {
        SocketPtr listener = Make(SOCK_STREAM);
        EXPECT_EQ(0, listener->Bind(kLoopbackAnyPort));
        EXPECT_EQ(0, listener->Listen(5));
        return listener;
    }

    // Serves socket events and this thread's messages until `done` holds,
    // for ten seconds at most. Every signal ends the current wait.
    template <class Pred>
    bool RunUntil(Pred done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done()) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return done();
            server_.WaitForEvents(static_cast<int32_t>(left.count()), true);
            DeliverQueued();
        }
        return true;
    }

    static void DeliverQueued() {
        QueuedMessage message;
        while (Thread::Current()->Get(&message, 0)) Thread::Current()->Deliver(&message);
    }

    // A client connected to `listener`, and the accepted end.
    std::pair<SocketPtr, SocketPtr> Pair(AsyncSocket* listener) {
        SocketPtr client = Make(SOCK_STREAM);
        EXPECT_EQ(0, client->Connect(listener->GetLocalAddress()));
        EXPECT_TRUE(RunUntil([&] { return seen_[listener].readable > 0; }));
        SocketPtr accepted(listener->Accept(nullptr));
        EXPECT_NE(nullptr, accepted);
        if (accepted) Watch(accepted.get());
        EXPECT_TRUE(RunUntil([&] { return client->State() == SOCKET_CONNECTED; }));
        return {std::move(client), std::move(accepted)};
    }

    static uint32_t Wanted(AsyncSocket* socket) {
        return static_cast<SocketDispatcher*>(socket)->WantedEvents();
    }
    static int DescriptorOf(AsyncSocket* socket) {
        return static_cast<SocketDispatcher*>(socket)->Descriptor();
    }

    void OnReadable(AsyncSocket* s) { ++seen_[s].readable, server_.Interrupt(); }
    void OnWritable(AsyncSocket* s) { ++seen_[s].writable, server_.Interrupt(); }
    void OnConnected(AsyncSocket* s) { ++seen_[s].connected, server_.Interrupt(); }
    void OnClosed(AsyncSocket* s, int error) {
        ++seen_[s].closed;
        seen_[s].close_error = error;
        server_.Interrupt();
    }

    PhysicalSocketServer server_;
    std::map<AsyncSocket*, Seen> seen_;
};

TEST_F(Sockets, TcpConnectionCarriesDataAndReportsThePeersClose) {
    SocketPtr listener = Listener();
    EXPECT_EQ(SOCKET_CONNECTING, listener->State());
    const SocketAddress address = listener->GetLocalAddress();
    ASSERT_NE(0, address.PortNumber());

    SocketPtr client = Make(SOCK_STREAM);
    ASSERT_EQ(0, client->Connect(address));
    ASSERT_TRUE(RunUntil([&] { return seen_[listener.get()].readable > 0; }));
    SocketAddress from;
    SocketPtr accepted(listener->Accept(&from));
    ASSERT_NE(nullptr, accepted);
    Watch(accepted.get());
    // Registered, non-blocking, connected, waiting to read and write.
    EXPECT_EQ(SOCKET_CONNECTED, accepted->State());
    EXPECT_EQ(uint32_t{EVENT_READ | EVENT_WRITE}, Wanted(accepted.get()));
    EXPECT_NE(0, fcntl(DescriptorOf(accepted.get()), F_GETFL) & O_NONBLOCK);
    EXPECT_NE(0, fcntl(DescriptorOf(accepted.get()), F_GETFD) & FD_CLOEXEC);

    ASSERT_TRUE(RunUntil([&] { return seen_[client.get()].connected > 0; }));
    EXPECT_EQ(SOCKET_CONNECTED, client->State());
    EXPECT_EQ(client->GetLocalAddress(), from);
    EXPECT_EQ(address, client->GetRemoteAddress());

    ASSERT_EQ(5, client->Send("hello", 5));
    ASSERT_TRUE(RunUntil([&] { return seen_[accepted.get()].readable > 0; }));
    char buffer[16];
    ASSERT_EQ(5, accepted->Recv(buffer, sizeof buffer));
    EXPECT_EQ("hello", std::string(buffer, 5));
    EXPECT_EQ(-1, accepted->Recv(buffer, sizeof buffer));  // nothing more yet
    EXPECT_EQ(EWOULDBLOCK, accepted->LastError());

    // The peer's last words, then its close: the data is read first, and
    // the read that meets the end defers the close to the next wait.
    testsupport::LogCapture capture(LS_WARNING);
    ASSERT_EQ(3, client->Send("bye", 3));
    client->Close();
    EXPECT_EQ(SOCKET_CLOSED, client->State());
    ASSERT_TRUE(RunUntil([&] { return seen_[accepted.get()].readable > 1; }));
    ASSERT_EQ(3, accepted->Recv(buffer, sizeof buffer));
    EXPECT_EQ(-1, accepted->Recv(buffer, sizeof buffer));
    EXPECT_EQ(EWOULDBLOCK, accepted->LastError());
    EXPECT_NE(std::string::npos, capture.text().find("EOF from socket; deferring close event"));
    ASSERT_TRUE(RunUntil([&] { return seen_[accepted.get()].closed > 0; }));
    EXPECT_EQ(0, seen_[accepted.get()].close_error);
    EXPECT_EQ(SOCKET_CLOSED, accepted->State());
    EXPECT_EQ(0u, Wanted(accepted.get()));
}

TEST_F(Sockets, ConnectingToAClosedPortReportsTheRefusal) {
    SocketAddress closed;
    {
        SocketPtr probe = Listener();
        closed = probe->GetLocalAddress();
    }
    SocketPtr client = Make(SOCK_STREAM);
    if (client->Connect(closed) == 0) {
        ASSERT_TRUE(RunUntil([&] { return seen_[client.get()].closed > 0; }));
        EXPECT_EQ(ECONNREFUSED, seen_[client.get()].close_error);
        EXPECT_EQ(0, seen_[client.get()].connected);
        EXPECT_EQ(0u, Wanted(client.get()));
    } else {
        EXPECT_EQ(ECONNREFUSED, client->LastError());  // refused at once
    }
    EXPECT_EQ(SOCKET_CLOSED, client->State());
}

TEST_F(Sockets, AnEmptyDatagramIsDataAndDoesNotCloseTheSocket) {
    SocketPtr receiver = Make(SOCK_DGRAM);
    ASSERT_EQ(0, receiver->Bind(kLoopbackAnyPort));
    SocketPtr sender = Make(SOCK_DGRAM);
    ASSERT_EQ(0, sender->Bind(kLoopbackAnyPort));
    const SocketAddress to = receiver->GetLocalAddress();

    ASSERT_EQ(0, sender->SendTo("", 0, to));
    ASSERT_TRUE(RunUntil([&] { return seen_[receiver.get()].readable > 0; }));
    char buffer[8];
    SocketAddress from;
    EXPECT_EQ(0, receiver->RecvFrom(buffer, sizeof buffer, &from));
    EXPECT_EQ(sender->GetLocalAddress(), from);

    // Received on a connected datagram socket, it is still no end of stream.
    ASSERT_EQ(0, receiver->Connect(sender->GetLocalAddress()));
    ASSERT_EQ(0, sender->SendTo("", 0, to));
    ASSERT_TRUE(RunUntil([&] { return seen_[receiver.get()].readable > 1; }));
    EXPECT_EQ(0, receiver->Recv(buffer, sizeof buffer));
    ASSERT_EQ(2, sender->SendTo("ok", 2, to));
    ASSERT_TRUE(RunUntil([&] { return seen_[receiver.get()].readable > 2; }));
    EXPECT_EQ(2, receiver->Recv(buffer, sizeof buffer));
    EXPECT_EQ(0, seen_[receiver.get()].closed);
    EXPECT_NE(0u, Wanted(receiver.get()) & EVENT_READ);
}

// Lowers the descriptor limit so that no new descriptor can be made, for
// one scope.
class NoFreeDescriptors {
public:
    NoFreeDescriptors() {
        getrlimit(RLIMIT_NOFILE, &saved_);
        const int lowest_free = dup(0);
        close(lowest_free);
        rlimit tight = saved_;
        tight.rlim_cur = static_cast<rlim_t>(lowest_free);
        setrlimit(RLIMIT_NOFILE, &tight);
    }
    ~NoFreeDescriptors() { setrlimit(RLIMIT_NOFILE, &saved_); }

private:
    rlimit saved_;
};

TEST_F(Sockets, AFailedAcceptLeavesTheListenerListening) {
    SocketPtr listener = Listener();
    SocketPtr client = Make(SOCK_STREAM);
    ASSERT_EQ(0, client->Connect(listener->GetLocalAddress()));
    ASSERT_TRUE(RunUntil([&] { return seen_[listener.get()].readable == 1; }));
    {
        NoFreeDescriptors limit;
        EXPECT_EQ(nullptr, listener->Accept(nullptr));
        EXPECT_EQ(EMFILE, listener->LastError());
    }
    // The connection still waits, and the listener hears of it again.
    ASSERT_TRUE(RunUntil([&] { return seen_[listener.get()].readable == 2; }));
    SocketPtr accepted(listener->Accept(nullptr));
    EXPECT_NE(nullptr, accepted);
}

TEST_F(Sockets, DescriptorsAbove1024CarryConnectionsAndWatchedFiles) {
    rlimit saved;
    ASSERT_EQ(0, getrlimit(RLIMIT_NOFILE, &saved));
    rlimit raised = saved;
    raised.rlim_cur = std::min<rlim_t>(saved.rlim_max, 4096);
    ASSERT_EQ(0, setrlimit(RLIMIT_NOFILE, &raised));
    // Fill every descriptor below 1,100 so that new ones land above it.
    std::vector<int> fillers;
    for (int fd = dup(0); fd >= 0 && fd < 1100; fd = dup(0)) fillers.push_back(fd);
    fillers.push_back(1100);

    {
        SocketPtr listener = Listener();
        EXPECT_GT(DescriptorOf(listener.get()), 1024);
        auto [client, accepted] = Pair(listener.get());
        ASSERT_NE(nullptr, accepted);
        EXPECT_GT(DescriptorOf(accepted.get()), 1024);
        ASSERT_EQ(3, client->Send("far", 3));
        ASSERT_TRUE(RunUntil([&] { return seen_[accepted.get()].readable > 0; }));
        char buffer[4];
        EXPECT_EQ(3, accepted->Recv(buffer, sizeof buffer));

        int fds[2];
        ASSERT_EQ(0, pipe(fds));
        ASSERT_EQ(1500, dup2(fds[0], 1500));
        close(fds[0]);
        struct Reader : sigslot::has_slots<> {
            void OnReadable(AsyncFile*) { ++count, server->Interrupt(); }
            PhysicalSocketServer* server;
            int count = 0;
        } reader;
        reader.server = &server_;
        std::unique_ptr<AsyncFile> watched(server_.WatchFile(1500));
        watched->ReadableSignal.Connect(&reader, &Reader::OnReadable);
        ASSERT_EQ(1, write(fds[1], "x", 1));
        EXPECT_TRUE(RunUntil([&] { return reader.count > 0; }));
        watched.reset();
        close(1500);
        close(fds[1]);
    }
    for (int fd : fillers) close(fd);
    setrlimit(RLIMIT_NOFILE, &saved);
}

TEST_F(Sockets, OptionsAndThePathMtu) {
    SocketPtr socket = Make(SOCK_DGRAM);
    int value = 7;
    EXPECT_EQ(-1, socket->ReadOption(static_cast<SocketOption>(4), &value));
    EXPECT_EQ(-1, socket->WriteOption(static_cast<SocketOption>(4), 1));
    EXPECT_EQ(0, socket->WriteOption(OPTION_DONT_FRAGMENT, 5));
    ASSERT_EQ(0, socket->ReadOption(OPTION_DONT_FRAGMENT, &value));
    EXPECT_EQ(1, value);
    EXPECT_EQ(0, socket->WriteOption(OPTION_DONT_FRAGMENT, 0));
    ASSERT_EQ(0, socket->ReadOption(OPTION_DONT_FRAGMENT, &value));
    EXPECT_EQ(0, value);
    EXPECT_EQ(0, socket->WriteOption(OPTION_RECEIVE_BUFFER, 65536));
    ASSERT_EQ(0, socket->ReadOption(OPTION_RECEIVE_BUFFER, &value));
    EXPECT_GE(value, 65536);

    uint16_t mtu = 1;
    EXPECT_EQ(-1, socket->PathMtu(&mtu));
    EXPECT_EQ(ENOTCONN, socket->LastError());
    ASSERT_EQ(0, socket->Connect(SocketAddress("127.0.0.1", 9)));
    ASSERT_EQ(0, socket->PathMtu(&mtu));
    // Loopback's MTU (65,536 on Linux) is reported as the largest 16-bit
    // value rather than wrapping round to 0.
    EXPECT_EQ(65535, mtu);

    SocketPtr stream = Make(SOCK_STREAM);
    EXPECT_EQ(0, stream->WriteOption(OPTION_NO_DELAY, 1));
    ASSERT_EQ(0, stream->ReadOption(OPTION_NO_DELAY, &value));
    EXPECT_NE(0, value);
}

TEST_F(Sockets, ConnectingByNameResolvesOnAWorkerFirst) {
    SocketPtr listener = Listener();
    const int port = listener->GetLocalAddress().PortNumber();
    SocketPtr client = Make(SOCK_STREAM);
    ASSERT_EQ(0, client->Connect(SocketAddress("localhost", port)));
    EXPECT_EQ(SOCKET_CONNECTING, client->State());
    EXPECT_EQ(-1, client->Connect(SocketAddress("localhost", port)));
    EXPECT_EQ(EALREADY, client->LastError());
    ASSERT_TRUE(RunUntil([&] { return seen_[listener.get()].readable > 0; }));
    SocketPtr accepted(listener->Accept(nullptr));
    ASSERT_NE(nullptr, accepted);
    ASSERT_TRUE(RunUntil([&] { return client->State() == SOCKET_CONNECTED; }));
    EXPECT_EQ(SocketAddress("127.0.0.1", port), client->GetRemoteAddress());
}

TEST_F(Sockets, ANameThatCannotBeResolvedClosesTheSocket) {
    HostLookupStandIn::Get().Script("missing.test", {ScriptedHost::kNotFound, {}});
    SocketPtr client = Make(SOCK_STREAM);
    ASSERT_EQ(0, client->Connect(SocketAddress("missing.test", 80)));
    ASSERT_TRUE(RunUntil([&] { return seen_[client.get()].closed > 0; }));
    EXPECT_EQ(HOST_NOT_FOUND, seen_[client.get()].close_error);
    EXPECT_EQ(HOST_NOT_FOUND, client->LastError());
    EXPECT_EQ(SOCKET_CLOSED, client->State());
}

TEST_F(Sockets, ClosingWhileResolvingDropsTheResolverWithoutAReport) {
    // A sanitizer may start a helper thread of its own with the first
    // thread the process makes: let that happen before counting.
    std::thread([] {}).join();
    const size_t threads = testsupport::ThreadCount();
    SocketPtr client = Make(SOCK_STREAM);
    ASSERT_EQ(0, client->Connect(SocketAddress("localhost", 80)));
    client->Close();
    // The resolver goes once its look-up is over: its worker posts its end
    // and exits, and the end, delivered here, frees it and joins the worker.
    // The count may fall between a delivery and the next check, with the
    // end still queued: deliver what is queued once more.
    EXPECT_TRUE(RunUntil([&] { return testsupport::ThreadCount() == threads; }));
    DeliverQueued();
    EXPECT_EQ(0, seen_[client.get()].closed);
    EXPECT_EQ(0, seen_[client.get()].connected);
}

TEST_F(Sockets, AReceiverMayDeleteTheSocketInItsReadableSlot) {
    // A datagram socket wants to read and write, so one wait reports both:
    // the socket is gone before its writable report would be made.
    struct Deleter : sigslot::has_slots<> {
        void OnReadable(AsyncSocket* socket) {
            delete socket;
            ++deleted;
            server->Interrupt();
        }
        PhysicalSocketServer* server;
        int deleted = 0;
    } deleter;
    deleter.server = &server_;
    AsyncSocket* receiver = server_.MakeAsyncSocket(SOCK_DGRAM);
    ASSERT_EQ(0, receiver->Bind(kLoopbackAnyPort));
    receiver->ReadableSignal.Connect(&deleter, &Deleter::OnReadable);
    SocketPtr sender = Make(SOCK_DGRAM);
    ASSERT_EQ(1, sender->SendTo("x", 1, receiver->GetLocalAddress()));
    ASSERT_TRUE(RunUntil([&] { return deleter.deleted == 1; }));
}

TEST_F(Sockets, APlainSocketBlocksAndConnectsAtOnce) {
    EXPECT_EQ(nullptr, server_.MakeSocket(12345));  // no such socket type
    SocketPtr listener = Listener();
    std::unique_ptr<Socket> plain(server_.MakeSocket(SOCK_STREAM));
    ASSERT_NE(nullptr, plain);
    ASSERT_EQ(0, plain->Connect(listener->GetLocalAddress()));
    EXPECT_EQ(SOCKET_CONNECTED, plain->State());
    EXPECT_EQ(0, plain->Close());
    EXPECT_EQ(0, plain->Close());  // nothing left to close
}

TEST_F(Sockets, AnAdapterPassesOperationsAndSignalsThrough) {
    SocketPtr listener = Listener();
    auto* inner = server_.MakeAsyncSocket(SOCK_STREAM);
    SocketPtr adapter(new AsyncSocketAdapter(inner));
    Watch(adapter.get());
    ASSERT_EQ(0, adapter->Connect(listener->GetLocalAddress()));
    ASSERT_TRUE(RunUntil([&] { return seen_[adapter.get()].connected > 0; }));
    EXPECT_EQ(SOCKET_CONNECTED, adapter->State());
    EXPECT_EQ(inner->GetLocalAddress(), adapter->GetLocalAddress());
    ASSERT_TRUE(RunUntil([&] { return seen_[listener.get()].readable > 0; }));
    SocketPtr accepted(listener->Accept(nullptr));
    ASSERT_NE(nullptr, accepted);
    accepted->Close();
    ASSERT_TRUE(RunUntil([&] { return seen_[adapter.get()].closed > 0; }));
    EXPECT_EQ(SOCKET_CLOSED, adapter->State());
    EXPECT_EQ(0, seen_[inner].closed);  // only the adapter was listened to
}

// Made without a socket (one is attached later): every operation fails
// plainly instead of reaching through a null socket.
TEST(AsyncSocketAdapterWithoutSocket, FailsEveryOperationWithNotConnected) {
    AsyncSocketAdapter adapter(nullptr);
    const SocketAddress address("127.0.0.1", 1);
    char byte = 0;
    uint16_t mtu = 0;
    int value = 0;
    const std::pair<const char*, std::function<int()>> operations[] = {
        {"Bind", [&] { return adapter.Bind(address); }},
        {"Connect", [&] { return adapter.Connect(address); }},
        {"Send", [&] { return adapter.Send(&byte, 1); }},
        {"SendTo", [&] { return adapter.SendTo(&byte, 1, address); }},
        {"Recv", [&] { return adapter.Recv(&byte, 1); }},
        {"RecvFrom", [&] { return adapter.RecvFrom(&byte, 1, nullptr); }},
        {"Listen", [&] { return adapter.Listen(1); }},
        {"PathMtu", [&] { return adapter.PathMtu(&mtu); }},
        {"ReadOption", [&] { return adapter.ReadOption(OPTION_NO_DELAY, &value); }},
        {"WriteOption", [&] { return adapter.WriteOption(OPTION_NO_DELAY, 1); }},
    };
    for (const auto& operation : operations) {
        adapter.SetLastError(0);
        EXPECT_EQ(-1, operation.second()) << operation.first;
        EXPECT_EQ(ENOTCONN, adapter.LastError()) << operation.first;
    }
    adapter.SetLastError(0);
    EXPECT_EQ(nullptr, adapter.Accept(nullptr));
    EXPECT_EQ(ENOTCONN, adapter.LastError());
    EXPECT_EQ(0, adapter.Close());
    EXPECT_EQ(SOCKET_CLOSED, adapter.State());
    EXPECT_TRUE(adapter.GetLocalAddress().IsEmpty());
    EXPECT_TRUE(adapter.GetRemoteAddress().IsEmpty());
}

}  // namespace
