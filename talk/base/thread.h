#pragma once
// A message queue with an operating-system thread that runs its message
// loop. A thread-specific slot tells each operating-system thread which
// Thread stands for it (Current); the thread that loads the library is
// wrapped in a Thread of its own (see threadregistry.h).
#include <pthread.h>

#include <atomic>
#include <list>
#include <string>

#include "talk/base/messagequeue.h"

namespace talk_base {

class Thread;

enum ThreadPriority {
    PRIORITY_IDLE = -1,
    PRIORITY_REGULAR = 0,
    PRIORITY_RAISED = 1,
    PRIORITY_TOP = 2,
};

// What a launched thread runs instead of its message loop.
class Runnable {
public:
    virtual ~Runnable() = default;
    virtual void Run(Thread* thread) = 0;
};

// A synchronous send waiting for the target thread to handle it.
struct PendingSend {
    Thread* sender;
    QueuedMessage message;
    std::atomic<bool>* done;
};

class Thread : public MessageQueue {
public:
    // With a null server the thread makes its own (one wake-up pipe).
    explicit Thread(SocketServer* server = nullptr);
    // Halts (quit request, join), releases pending senders, deletes every
    // pending payload. A handler may delete the Thread it runs on: the
    // thread cannot join itself, so it is detached instead (and the deletion
    // logged), and its message loop returns without touching the object
    // again. A runnable that deletes its own Thread must not touch it either.
    ~Thread() override;

    static Thread* Current();
    static void SetCurrent(Thread* thread);

    // Both only before the thread starts; false afterwards.
    bool SetSchedPriority(ThreadPriority priority);
    // name, plus " 0x%p" of object (cut to 15 characters) when not null.
    bool SetDisplayName(const std::string& name, const void* object);
    const std::string& DisplayName() const { return name_; }

    // Starts the operating-system thread, which runs the runnable or, without
    // one, Loop. False when already started or wrapping another thread.
    bool Launch(Runnable* runnable = nullptr);

    // RequestQuit, then WaitForExit. Once the thread is known to run no
    // more, synchronous sends still waiting for it are released unhandled.
    virtual void Halt();
    // The message loop without time limit. False once a quit was requested;
    // true when it ended although nobody asked it to (the wait failed): the
    // caller sees that and may loop again.
    virtual bool Loop();
    // Runs handler->HandleMessage on this thread and waits for it, serving
    // sends made to the calling thread meanwhile. A send to a quitting
    // thread is dropped and its payload deleted; one that the thread never
    // got to because it halted is released when it is joined.
    virtual void CallSync(MessageHandler* handler, uint32_t id = 0, MessageData* data = nullptr);

    // Delivers messages for up to ms (-1: until quit or a failed wait).
    // False when quitting, true otherwise.
    bool PumpMessages(int32_t ms);
    // Joins a thread this object started; wrapped threads are never joined.
    // Called on the thread itself it refuses: it logs an error and leaves
    // the thread marked started, since it still runs.
    void WaitForExit();

    // Makes this object stand for the calling thread (not owned).
    bool WrapCurrent();
    void UnwrapCurrent();
    bool IsOwned() const { return owned_; }
    bool IsStarted() const { return started_; }

    static bool PauseMs(int32_t ms);

    void Purge(MessageHandler* handler, uint32_t id = kAnyMessageId,
               std::list<QueuedMessage>* removed = nullptr) override;
    void RunPendingSends() override;

private:
    struct StartRecord {
        Thread* thread;
        Runnable* runnable;
    };
    // One running PumpMessages; a deletion of the Thread on its own thread
    // clears `alive` in each, so that none of them touches it again.
    struct PumpFrame {
        bool alive;
        PumpFrame* outer;
    };
    static void* EntryPoint(void* record);
    bool OnOwnThread() const;
    // Creates the operating-system thread with the scheduling of priority_;
    // the pthread_create result.
    int CreateWithPriority(StartRecord* record);
    // Takes the matching pending sends out, releases their senders, and
    // hands their messages to `into`. Under the queue's lock.
    void ReleaseSends(MessageHandler* handler, uint32_t id, std::list<QueuedMessage>* into);

    std::list<PendingSend> sends_;  // guarded by the queue's lock
    std::atomic<bool> has_sends_{false};
    std::string name_;
    ThreadPriority priority_ = PRIORITY_REGULAR;
    std::atomic<bool> started_{false};
    bool owned_ = true;
    pthread_t handle_{};
    PumpFrame* pump_frames_ = nullptr;  // innermost first; only the thread itself touches it
};

// A Thread that stands for the calling thread while it lives, when that
// thread had none.
class AutoThread : public Thread {
public:
    explicit AutoThread(SocketServer* server = nullptr);
    ~AutoThread() override;
};

}  // namespace talk_base
